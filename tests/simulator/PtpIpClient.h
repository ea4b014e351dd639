// A client of the tests' own for the simulated EOS body over PTP/IP, speaking
// as libgphoto2's ptpip.c speaks to a camera (it frames its packets itself),
// and the fixture that serves a body on a loopback port for each test.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "simulator/ptpip/PtpIpServer.h"

namespace PtpIpTesting {

using namespace PtpIp;
using Clock = std::chrono::steady_clock;

// The top byte is widened to 32 bits before its shift so that bit 31 does not land in a signed
// int; the lower three bytes fit an int as they are.
inline std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
inline std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline void Put32(TBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void Put16(TBytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// Each byte becomes one little-endian 16-bit unit, then a zero unit ends the string, so ASCII text
// maps one to one.
inline void PutUcs2z(TBytes& b, const std::string& text) {
  for (char c : text) Put16(b, std::uint16_t(c));
  Put16(b, 0);
}

// Returns the connected descriptor, or -1 when the loopback connection is refused, closing the
// socket first.
inline int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct TImage {
  int Width = 0, Height = 0;
  // Width times Height times 3 bytes, interleaved red, green, blue; Mean averages every sample and
  // gives 0 when empty.
  std::vector<std::uint8_t> Rgb;
  double Mean() const {
    double sum = 0;
    for (std::uint8_t v : Rgb) sum += v;
    return Rgb.empty() ? 0 : sum / double(Rgb.size());
  }
};

struct TJpegError {
  // The manager is the first member, so the jpeg_error_mgr pointer libjpeg keeps in `err` can be
  // cast back to the whole struct to reach Jump.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// Decodes a whole JPEG; false for one libjpeg finds damaged or cut short.
inline bool Decode(const TBytes& bytes, TImage& out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  // libjpeg's default error exit ends the process; this one jumps back to the setjmp below
  // instead, and messages are silenced.
  error.Manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1); };
  error.Manager.output_message = [](j_common_ptr) {};
  // A nonzero return means a fatal libjpeg error jumped here; the decoder is destroyed and the
  // image reported as not decoded.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.Width = int(info.output_width);
  out.Height = int(info.output_height);
  out.Rgb.assign(std::size_t(out.Width) * out.Height * 3, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.Rgb.data() + std::size_t(info.output_scanline) * out.Width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // libjpeg reports recoverable damage, such as data ending early, as warnings while still filling
  // the rows, so a whole image needs zero warnings.
  const bool whole = error.Manager.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return whole;
}

// One record of the EOS event list.
struct TRecord {
  std::uint32_t Type = 0;
  TBytes Bytes;  // the whole record
  // Offsets count from the record's start, its 8-byte size and type included; Name reads up to the
  // first zero byte at `offset`.
  std::uint32_t At(std::size_t offset) const { return Le32(Bytes.data() + offset); }
  std::string Name(std::size_t offset) const { return reinterpret_cast<const char*>(Bytes.data() + offset); }
};

struct TResult {
  bool Answered = false;  // a response came
  std::uint16_t Code = 0;
  std::vector<std::uint32_t> Params;
  TBytes Data;
};

// A client on two connections, as libgphoto2 is.
class TClient {
 public:
  // Connects and shakes hands, waiting `ms` for each answer; the event
  // connection goes to `eventPort`, or to the command port for 0.
  explicit TClient(int port, int eventPort = 0, int ms = 3000) {
    FCommand = Connect(port);
    if (FCommand < 0) return;
    // The handshake: 16 bytes of 0x42, the host name as a zero-ended 16-bit string, then a 32-bit
    // protocol version.
    TBytes request(16, 0x42);
    PutUcs2z(request, "booth-pc");
    Put32(request, 0x00010000);
    Send(FCommand, InitCommandRequest, request);
    std::uint32_t type;
    TBytes ack;
    // The ack carries the connection number at byte 0 and the camera's name from byte 20; any
    // failure leaves Ready false and the event connection unopened.
    if (!Read(FCommand, type, ack, ms) || type != InitCommandAck || ack.size() < 24) return;
    Number = Le32(ack.data());
    // Keeps the low byte of each 16-bit unit up to the first unit whose low byte is zero.
    for (std::size_t i = 20; i + 1 < ack.size() && ack[i]; i += 2) CameraName += char(ack[i]);
    FEvent = Connect(eventPort ? eventPort : port);
    TBytes number;
    // The event connection sends the command connection's number so the server can pair the two.
    Put32(number, Number);
    Send(FEvent, InitEventRequest, number);
    TBytes none;
    Ready = Read(FEvent, type, none, ms) && type == InitEventAck;
  }
  ~TClient() {
    if (FEvent >= 0) ::close(FEvent);
    if (FCommand >= 0) ::close(FCommand);
  }

  bool Ready = false;
  std::uint32_t Number = 0;
  std::string CameraName;

  // One transaction; `out` is sent as the data phase. A response not come
  // within `ms` leaves the result unanswered.
  TResult Transact(std::uint16_t code, std::vector<std::uint32_t> params = {}, const TBytes* out = nullptr,
                   int ms = 5000) {
    // Transaction numbers start at 1 and advance on every call, answered or not.
    const std::uint32_t transaction = FTransaction++;
    TBytes request;
    // The data-phase field: 2 when `out` is sent to the body, 1 otherwise.
    Put32(request, out ? 2 : 1);
    Put16(request, code);
    Put32(request, transaction);
    for (std::uint32_t p : params) Put32(request, p);
    Send(FCommand, OperationRequest, request);
    if (out) {
      TBytes start;
      Put32(start, transaction);
      // The total length as a 64-bit value, the high half zero; the whole data then goes in a
      // single EndData packet.
      Put32(start, std::uint32_t(out->size()));
      Put32(start, 0);
      Send(FCommand, StartData, start);
      TBytes end;
      Put32(end, transaction);
      end.insert(end.end(), out->begin(), out->end());
      Send(FCommand, EndData, end);
    }
    TResult result;
    std::uint32_t type;
    TBytes payload;
    // Data packets are gathered until the response; a timeout or a closed socket ends the loop
    // with Answered still false. Each data payload drops its leading transaction number.
    while (Read(FCommand, type, payload, ms)) {
      if (type == DataPacket || type == EndData) {
        EXPECT_EQ(Le32(payload.data()), transaction);
        result.Data.insert(result.Data.end(), payload.begin() + 4, payload.end());
      } else if (type == OperationResponse) {
        result.Answered = true;
        result.Code = Le16(payload.data());
        EXPECT_EQ(Le32(payload.data() + 2), transaction);
        // Parameters start after the 2-byte code and the 4-byte transaction number.
        for (std::size_t i = 6; i + 4 <= payload.size(); i += 4) result.Params.push_back(Le32(payload.data() + i));
        break;
      }
    }
    return result;
  }

  std::uint16_t Open() { return Transact(Op::OpenSession, {1}).Code; }

  std::uint16_t SetProperty(std::uint16_t code, std::uint32_t value) {
    TBytes data;
    // One property record: its own size (12 bytes), the property code, then the value.
    Put32(data, 12);
    Put32(data, code);
    Put32(data, value);
    return Transact(Op::EosSetDevicePropValueEx, {}, &data).Code;
  }

  // GetEvent's records, the terminator checked and left out.
  std::vector<TRecord> Events() {
    const TResult result = Transact(Op::EosGetEvent);
    EXPECT_EQ(result.Code, Rc::OK);
    std::vector<TRecord> records;
    std::size_t at = 0;
    // Records are size, type, body; an 8-byte record of type 0 ends the list. A size under 8 or
    // one running past the data stops the walk, which is then reported as a list without its
    // terminator.
    while (at + 8 <= result.Data.size()) {
      const std::uint32_t size = Le32(result.Data.data() + at), type = Le32(result.Data.data() + at + 4);
      if (size == 8 && type == 0) {
        EXPECT_EQ(at + 8, result.Data.size()) << "data after the terminator";
        return records;
      }
      if (size < 8 || at + size > result.Data.size()) break;
      records.push_back({type, TBytes(result.Data.begin() + std::ptrdiff_t(at),
                                      result.Data.begin() + std::ptrdiff_t(at + size))});
      at += size;
    }
    ADD_FAILURE() << "event list without its terminator";
    return records;
  }

  // Polls the event list until a record of `type` comes (30 s at most).
  std::optional<TRecord> WaitFor(std::uint32_t type) {
    // Records of other types in each list are passed over; a 20 ms pause between polls keeps the
    // loop from spinning.
    for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
      for (const TRecord& r : Events())
        if (r.Type == type) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // A picture in 1 MiB parts, as libgphoto2 brings it.
  TBytes Download(std::uint32_t handle, std::uint32_t size) {
    TBytes bytes;
    while (bytes.size() < size) {
      const TResult part =
          Transact(Op::GetPartialObject, {handle, std::uint32_t(bytes.size()), std::min(1u << 20, size)});
      EXPECT_EQ(part.Code, Rc::OK);
      EXPECT_EQ(part.Params, std::vector<std::uint32_t>{std::uint32_t(part.Data.size())});
      if (part.Code != Rc::OK || part.Data.empty()) break;
      bytes.insert(bytes.end(), part.Data.begin(), part.Data.end());
    }
    return bytes;
  }

  // True when the body closed the command connection within `ms`.
  bool ClosedWithin(int ms) {
    std::uint32_t type;
    TBytes payload;
    for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
      pollfd p{FCommand, POLLIN, 0};
      // A readable socket whose read fails means the peer closed it; any packet that does arrive
      // is read and thrown away.
      if (::poll(&p, 1, 20) == 1 && !Read(FCommand, type, payload, 1000)) return true;
    }
    return false;
  }

  int CommandSocket() const { return FCommand; }

 private:
  static void Send(int fd, std::uint32_t type, const TBytes& payload) {
    TBytes packet;
    // The length field counts the 8-byte header too. MSG_NOSIGNAL turns a write to a closed peer
    // into an error return instead of SIGPIPE.
    Put32(packet, std::uint32_t(payload.size() + 8));
    Put32(packet, type);
    packet.insert(packet.end(), payload.begin(), payload.end());
    ASSERT_EQ(::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL), ssize_t(packet.size()));
  }
  // recv may return fewer bytes than asked, so this loops; each wait may last `ms`, so the whole
  // read can take longer than `ms`.
  static bool ReadExactly(int fd, std::uint8_t* into, std::size_t size, int ms) {
    while (size > 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, ms) != 1) return false;
      const ssize_t n = ::recv(fd, into, size, 0);
      if (n <= 0) return false;
      into += n;
      size -= std::size_t(n);
    }
    return true;
  }
  static bool Read(int fd, std::uint32_t& type, TBytes& payload, int ms) {
    std::uint8_t header[8];
    if (!ReadExactly(fd, header, 8, ms)) return false;
    type = Le32(header + 4);
    // The payload is the stated length less the 8-byte header.
    payload.assign(Le32(header) - 8, 0);
    return ReadExactly(fd, payload.data(), payload.size(), ms);
  }

  int FCommand = -1;
  int FEvent = -1;
  std::uint32_t FTransaction = 1;
};

// Mean absolute difference of two images' samples.
inline double Difference(const TImage& a, const TImage& b) {
  // Images of different sizes, or empty ones, give 0.
  if (a.Rgb.size() != b.Rgb.size() || a.Rgb.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.Rgb.size(); ++i) sum += std::abs(int(a.Rgb[i]) - int(b.Rgb[i]));
  return sum / double(a.Rgb.size());
}

inline bool Supports(const TBytes& deviceInfo, std::uint16_t operation) {
  // Standard version, vendor extension, its version, its description (a PTP
  // string), functional mode, then the operations.
  std::size_t at = 8;
  // The vendor extension description is a PTP string: a count byte, then that many 16-bit units.
  at += 1 + 2 * deviceInfo[at];
  at += 2;
  // The operations array: a 32-bit count, then 16-bit codes.
  const std::uint32_t count = Le32(deviceInfo.data() + at);
  for (std::uint32_t i = 0; i < count; ++i)
    if (Le16(deviceInfo.data() + at + 4 + 2 * i) == operation) return true;
  return false;
}

// The PTP strings of a device information dataset, in order.
inline std::vector<std::string> Strings(const TBytes& deviceInfo) {
  std::vector<std::string> strings;
  auto string = [&](std::size_t& at) {
    std::string text;
    const std::uint8_t count = deviceInfo[at++];
    for (std::uint8_t i = 0; i < count; ++i, at += 2)
      if (deviceInfo[at]) text += char(deviceInfo[at]);
    strings.push_back(text);
  };
  std::size_t at = 8;
  string(at);
  at += 2;
  // Five code arrays lie between the functional mode and the remaining strings; each is a 32-bit
  // count of 16-bit codes.
  for (int array = 0; array < 5; ++array) at += 4 + 2 * Le32(deviceInfo.data() + at);
  while (at < deviceInfo.size()) string(at);
  return strings;
}

class PtpIpTest : public ::testing::Test {
 protected:
  // A new server for each test; clients reach it through Port().
  TServer Server{0, 0};

  // A client with its session open.
  std::unique_ptr<TClient> Session() {
    auto client = std::make_unique<TClient>(Server.Port());
    EXPECT_TRUE(client->Ready);
    EXPECT_EQ(client->Open(), Rc::OK);
    return client;
  }

  // Live view on the computer, and a frame decoded.
  static TImage Frame(TClient& client) {
    const TResult frame = client.Transact(Op::EosGetViewFinderData, {0x00200000, 0, 0});
    EXPECT_EQ(frame.Code, Rc::OK);
    TImage image;
    if (frame.Data.size() < 8) return image;
    // The frame data starts with its own total length and a type word; the JPEG follows from byte
    // 8.
    EXPECT_EQ(Le32(frame.Data.data()), frame.Data.size());
    EXPECT_EQ(Le32(frame.Data.data() + 4), 1u);  // JPEG
    EXPECT_TRUE(Decode(TBytes(frame.Data.begin() + 8, frame.Data.end()), image));
    return image;
  }
};

}  // namespace PtpIpTesting
