// The simulated EOS body over PTP/IP, spoken to as libgphoto2's ptpip.c speaks
// to a camera: the handshake on two connections, the session, the EOS event
// list, pictures to the card and to the computer, live view, and the faults
// offered to the programs that drive it. The client here frames its packets
// itself; the gphoto2 check (ptpip_gphoto2_check.sh) drives the body with
// libgphoto2.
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

namespace {

using namespace PtpIp;
using Clock = std::chrono::steady_clock;

// Assembles four little-endian bytes, for example 01 00 00 80 into 0x80000001. p[3] is widened to
// 32 bits before the 24-bit shift, so a top byte of 0x80 or more is not shifted into the sign bit
// of int. The caller must make sure four bytes are there.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Appends low byte first, for example 0x00010000 as 00 00 01 00, matching how Le32 reads.
void Put32(TBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void Put16(TBytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// Each char becomes one 16-bit unit, followed by a 16-bit zero. "booth-pc" thus takes 8 × 2 + 2 =
// 18 bytes. Only characters below 0x80 keep their meaning.
void PutUcs2z(TBytes& b, const std::string& text) {
  for (char c : text) Put16(b, std::uint16_t(c));
  Put16(b, 0);
}

// A TCP connection to this machine's loopback address. The caller owns and closes the descriptor
// it returns. On a failed connect the socket is closed and −1 returned, which the tests use to see
// a refused port.
int Connect(int port) {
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
  // Three samples per pixel, rows one after another, as Decode fills them.
  std::vector<std::uint8_t> Rgb;
  double Mean() const {
    double sum = 0;
    for (std::uint8_t v : Rgb) sum += v;
    // The average of all samples, or 0 for an empty image, so a frame that failed to decode
    // compares as black.
    return Rgb.empty() ? 0 : sum / double(Rgb.size());
  }
};

// Manager must stay the first member. libjpeg hands the error callback a pointer to Manager, and
// the callback casts it back to the whole TJpegError to reach Jump.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// Decodes a whole JPEG; false for one libjpeg finds damaged or cut short.
bool Decode(const TBytes& bytes, TImage& out) {
  jpeg_decompress_struct info;
  TJpegError error;
  info.err = jpeg_std_error(&error.Manager);
  // libjpeg's default error_exit ends the process. Jumping back to the setjmp below turns a
  // damaged stream into a false return instead.
  error.Manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1); };
  // Messages are silenced but still counted in num_warnings, which is checked at the end.
  error.Manager.output_message = [](j_common_ptr) {};
  // setjmp returns nonzero only when error_exit has jumped back here. The decompressor is then
  // destroyed so its memory is not leaked.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Asks libjpeg for RGB output whatever the stream holds, so Rgb gets three samples per pixel as
  // sized below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.Width = int(info.output_width);
  out.Height = int(info.output_height);
  out.Rgb.assign(std::size_t(out.Width) * out.Height * 3, 0);
  while (info.output_scanline < info.output_height) {
    // Points libjpeg at the row of Rgb for the current scanline; each call writes one row and
    // advances output_scanline.
    JSAMPROW row = out.Rgb.data() + std::size_t(info.output_scanline) * out.Width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // libjpeg handles a stream that ends early with a warning, not an error, so any warning also
  // makes the picture count as not whole.
  const bool whole = error.Manager.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return whole;
}

// One record of the EOS event list.
struct TRecord {
  std::uint32_t Type = 0;
  TBytes Bytes;  // the whole record
  // Offsets count from the start of the record, header included: At(8) is the first word after the
  // record's size and type.
  std::uint32_t At(std::size_t offset) const { return Le32(Bytes.data() + offset); }
  // Reads up to the first NUL from `offset`, so the record must hold a terminator after the text.
  std::string Name(std::size_t offset) const { return reinterpret_cast<const char*>(Bytes.data() + offset); }
};

struct TResult {
  bool Answered = false;  // a response came
  std::uint16_t Code = 0;
  // The response's parameters after its code and transaction number.
  std::vector<std::uint32_t> Params;
  // All data packets of the transaction, each with its transaction number stripped, in arrival
  // order.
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
    // Sixteen filler bytes, then the client name in UCS-2 with its terminator, then a 32-bit word
    // of 0x00010000. This is the request the server answers with its ack.
    TBytes request(16, 0x42);
    PutUcs2z(request, "booth-pc");
    Put32(request, 0x00010000);
    Send(FCommand, InitCommandRequest, request);
    std::uint32_t type;
    TBytes ack;
    // An ack shorter than 24 bytes, of the wrong type, or missing in time leaves Ready false and
    // no event connection opened.
    if (!Read(FCommand, type, ack, ms) || type != InitCommandAck || ack.size() < 24) return;
    Number = Le32(ack.data());
    // The camera name starts at byte 20 of the ack, two bytes per character. Only the low byte is
    // kept, and reading stops at a zero or at the end of the ack.
    for (std::size_t i = 20; i + 1 < ack.size() && ack[i]; i += 2) CameraName += char(ack[i]);
    // The event connection carries the number from the ack, which is how the server pairs it with
    // this command connection.
    FEvent = Connect(eventPort ? eventPort : port);
    TBytes number;
    Put32(number, Number);
    Send(FEvent, InitEventRequest, number);
    TBytes none;
    // Ready only once the event connection has been accepted as well.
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
    // Numbers start at 1 and go up by one per call, even when a call fails, and both the data and
    // the response are checked against them.
    const std::uint32_t transaction = FTransaction++;
    TBytes request;
    // The first word is 2 when a data phase follows and 1 when none does. Then come the 16-bit
    // code, the transaction number and each 32-bit parameter.
    Put32(request, out ? 2 : 1);
    Put16(request, code);
    Put32(request, transaction);
    for (std::uint32_t p : params) Put32(request, p);
    Send(FCommand, OperationRequest, request);
    if (out) {
      TBytes start;
      Put32(start, transaction);
      // The data length as two 32-bit words, the high one zero, so a payload must stay under 4
      // GiB.
      Put32(start, std::uint32_t(out->size()));
      Put32(start, 0);
      Send(FCommand, StartData, start);
      TBytes end;
      // The whole payload goes in a single EndData packet after the transaction number.
      Put32(end, transaction);
      end.insert(end.end(), out->begin(), out->end());
      Send(FCommand, EndData, end);
    }
    TResult result;
    std::uint32_t type;
    TBytes payload;
    // Reads until the response. A timeout or a closed socket ends the loop with Answered false but
    // keeps the data already received, which the cut-transfer test relies on.
    while (Read(FCommand, type, payload, ms)) {
      if (type == DataPacket || type == EndData) {
        EXPECT_EQ(Le32(payload.data()), transaction);
        result.Data.insert(result.Data.end(), payload.begin() + 4, payload.end());
      } else if (type == OperationResponse) {
        result.Answered = true;
        result.Code = Le16(payload.data());
        EXPECT_EQ(Le32(payload.data() + 2), transaction);
        // The parameters follow the 2-byte code and the 4-byte transaction number, four bytes
        // each. A trailing part shorter than four bytes is ignored.
        for (std::size_t i = 6; i + 4 <= payload.size(); i += 4) result.Params.push_back(Le32(payload.data() + i));
        break;
      }
    }
    return result;
  }

  std::uint16_t Open() { return Transact(Op::OpenSession, {1}).Code; }

  std::uint16_t SetProperty(std::uint16_t code, std::uint32_t value) {
    TBytes data;
    // Twelve bytes in all: this length word, the property code and one 32-bit value.
    Put32(data, 12);
    Put32(data, code);
    Put32(data, value);
    return Transact(Op::EosSetDevicePropValueEx, {}, &data).Code;
  }

  // GetEvent's records, the terminator checked and left out.
  std::vector<TRecord> Events() {
    // Each call empties the body's pending list, so records read here cannot be read again.
    const TResult result = Transact(Op::EosGetEvent);
    EXPECT_EQ(result.Code, Rc::OK);
    std::vector<TRecord> records;
    std::size_t at = 0;
    // Each record starts with its size and type. A record of size 8 and type 0 ends the list and
    // must be the last thing in the data.
    while (at + 8 <= result.Data.size()) {
      const std::uint32_t size = Le32(result.Data.data() + at), type = Le32(result.Data.data() + at + 4);
      if (size == 8 && type == 0) {
        EXPECT_EQ(at + 8, result.Data.size()) << "data after the terminator";
        return records;
      }
      // A size under 8 would not advance `at`, and one past the end would read outside the data,
      // so both stop parsing and count as a missing terminator.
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
    // Polls every 20 ms for up to 30 s. Records of other types read while waiting are dropped,
    // since each Events call takes them from the body.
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
      // Each part starts where the bytes so far end. A 2.5 MiB picture takes three requests: two
      // full parts and a last shorter one.
      const TResult part =
          Transact(Op::GetPartialObject, {handle, std::uint32_t(bytes.size()), std::min(1u << 20, size)});
      EXPECT_EQ(part.Code, Rc::OK);
      // The response's only parameter must give the length actually sent.
      EXPECT_EQ(part.Params, std::vector<std::uint32_t>{std::uint32_t(part.Data.size())});
      // A failed or empty part stops the loop, so a body that sends nothing cannot keep it
      // spinning.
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
      // A readable socket whose next packet cannot be read counts as closed. A packet that does
      // arrive is consumed and the wait goes on until `ms` runs out.
      if (::poll(&p, 1, 20) == 1 && !Read(FCommand, type, payload, 1000)) return true;
    }
    return false;
  }

  int CommandSocket() const { return FCommand; }

 private:
  static void Send(int fd, std::uint32_t type, const TBytes& payload) {
    TBytes packet;
    Put32(packet, std::uint32_t(payload.size() + 8));
    Put32(packet, type);
    packet.insert(packet.end(), payload.begin(), payload.end());
    // A failed ASSERT here returns only from Send; the caller goes on and fails later on the
    // missing answer.
    ASSERT_EQ(::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL), ssize_t(packet.size()));
  }
  // recv may return fewer bytes than asked, so the loop keeps reading. Each wait may take up to
  // `ms`, so the whole read can take longer than that.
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
    // The header's length counts the 8 header bytes, so the payload is the rest.
    payload.assign(Le32(header) - 8, 0);
    return ReadExactly(fd, payload.data(), payload.size(), ms);
  }

  int FCommand = -1;
  // −1 while not connected; the destructor closes only descriptors that were opened.
  int FEvent = -1;
  std::uint32_t FTransaction = 1;
};

// Mean absolute difference of two images' samples.
double Difference(const TImage& a, const TImage& b) {
  // Images of different sizes, or empty ones, give 0, which fails the `> 10.0` check rather than
  // reading past the end of the smaller one.
  if (a.Rgb.size() != b.Rgb.size() || a.Rgb.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.Rgb.size(); ++i) sum += std::abs(int(a.Rgb[i]) - int(b.Rgb[i]));
  return sum / double(a.Rgb.size());
}

bool Supports(const TBytes& deviceInfo, std::uint16_t operation) {
  // Standard version, vendor extension, its version, its description (a PTP
  // string), functional mode, then the operations.
  std::size_t at = 8;
  // Byte 8 follows the 2-byte standard version, the 4-byte vendor extension and its 2-byte
  // version. The description is one count byte plus two bytes per character: a count of 6 moves
  // `at` from 8 to 21, and the functional mode brings it to 23.
  at += 1 + 2 * deviceInfo[at];
  at += 2;
  const std::uint32_t count = Le32(deviceInfo.data() + at);
  // The operations array is a 32-bit count followed by 16-bit codes.
  for (std::uint32_t i = 0; i < count; ++i)
    if (Le16(deviceInfo.data() + at + 4 + 2 * i) == operation) return true;
  return false;
}

// The PTP strings of a device information dataset, in order.
std::vector<std::string> Strings(const TBytes& deviceInfo) {
  std::vector<std::string> strings;
  auto string = [&](std::size_t& at) {
    std::string text;
    // A PTP string is a count byte, then that many 16-bit characters. Only the low bytes are kept
    // and zeros are dropped, so the terminator adds nothing.
    const std::uint8_t count = deviceInfo[at++];
    for (std::uint8_t i = 0; i < count; ++i, at += 2)
      if (deviceInfo[at]) text += char(deviceInfo[at]);
    strings.push_back(text);
  };
  std::size_t at = 8;
  string(at);
  at += 2;
  // Steps over the five code arrays, each a 32-bit count and 16-bit entries. What is left is read
  // as strings to the end, so strings[0] is the extension description and the manufacturer and
  // model follow it.
  for (int array = 0; array < 5; ++array) at += 4 + 2 * Le32(deviceInfo.data() + at);
  while (at < deviceInfo.size()) string(at);
  return strings;
}

class PtpIpTest : public ::testing::Test {
 protected:
  // Every test gets a new server, so no state carries over from one test to the next.
  TServer Server{0, 0};

  // A client with its session open.
  std::unique_ptr<TClient> Session() {
    // Failures are EXPECTs, so the client is returned even when its handshake failed, and the test
    // goes on to fail at its own checks.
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
    // A failed request leaves fewer than 8 bytes, and the empty image then fails the caller's size
    // checks.
    if (frame.Data.size() < 8) return image;
    // The frame data starts with its own total length and a type word, and the JPEG follows from
    // byte 8.
    EXPECT_EQ(Le32(frame.Data.data()), frame.Data.size());
    EXPECT_EQ(Le32(frame.Data.data() + 4), 1u);  // JPEG
    EXPECT_TRUE(Decode(TBytes(frame.Data.begin() + 8, frame.Data.end()), image));
    return image;
  }
};

TEST_F(PtpIpTest, HandshakeGivesTheNumberNameAndSessionAndRefusesAnotherNumber) {
  TClient client(Server.Port());
  ASSERT_TRUE(client.Ready);
  EXPECT_EQ(client.CameraName, "Canon EOS 5D Mark IV");
  // The test expects the top 16 bits of the connection number to be the server's port.
  EXPECT_EQ(client.Number >> 16, std::uint32_t(Server.Port()));
  EXPECT_EQ(Server.ClientName(), "booth-pc");

  // Only the device information is there before the session.
  EXPECT_EQ(client.Transact(Op::GetStorageIDs).Code, Rc::SessionNotOpen);
  // Event polling also needs a session, while GetDeviceInfo below does not.
  EXPECT_EQ(client.Transact(Op::EosGetEvent).Code, Rc::SessionNotOpen);
  const TResult info = client.Transact(Op::GetDeviceInfo);
  ASSERT_EQ(info.Code, Rc::OK);
  const std::vector<std::string> strings = Strings(info.Data);
  ASSERT_GE(strings.size(), 4u);
  EXPECT_EQ(strings[1], "Canon Inc.");
  EXPECT_EQ(strings[2], "Canon EOS 5D Mark IV");
  for (std::uint16_t op : {Op::EosSetRemoteMode, Op::EosGetEvent, Op::EosRemoteReleaseOn, Op::EosGetViewFinderData,
                           Op::EosSetDevicePropValueEx, Op::GetPartialObject})
    EXPECT_TRUE(Supports(info.Data, op)) << std::hex << op;
  EXPECT_EQ(client.Open(), Rc::OK);
  // A second OpenSession on the same connection is refused.
  EXPECT_EQ(client.Open(), Rc::SessionAlreadyOpen);
  EXPECT_EQ(client.Transact(0x9999).Code, Rc::OperationNotSupported);
}

// The handshake is framed by hand here so the event connection can carry a number the server did
// not hand out.
TEST_F(PtpIpTest, EventConnectionWithAnotherNumberGetsInitFail) {
  const int command = Connect(Server.Port());
  TBytes request(16, 1);
  PutUcs2z(request, "x");
  Put32(request, 0x00010000);
  TBytes packet;
  Put32(packet, std::uint32_t(request.size() + 8));
  Put32(packet, InitCommandRequest);
  packet.insert(packet.end(), request.begin(), request.end());
  ASSERT_EQ(::send(command, packet.data(), packet.size(), MSG_NOSIGNAL), ssize_t(packet.size()));
  std::uint8_t ack[8];
  // MSG_WAITALL blocks until all 8 header bytes are in; the header's length then sizes the rest of
  // the ack.
  ASSERT_EQ(::recv(command, ack, 8, MSG_WAITALL), 8);
  std::vector<std::uint8_t> rest(Le32(ack) - 8);
  ASSERT_EQ(::recv(command, rest.data(), rest.size(), MSG_WAITALL), ssize_t(rest.size()));
  const std::uint32_t number = Le32(rest.data());

  const int event = Connect(Server.Port());
  TBytes wrong;
  Put32(wrong, 12);
  Put32(wrong, InitEventRequest);
  // One more than the number handed out, so no command connection matches it.
  Put32(wrong, number + 1);
  ASSERT_EQ(::send(event, wrong.data(), wrong.size(), MSG_NOSIGNAL), 12);
  std::uint8_t answer[8];
  ASSERT_EQ(::recv(event, answer, 8, MSG_WAITALL), 8);
  // The answer's type word sits at byte 4 of its header.
  EXPECT_EQ(Le32(answer + 4), std::uint32_t(InitFail));
  ::close(event);
  ::close(command);
}

// libgphoto2 makes its event connection to the standard port whatever the
// command port: the server holding it passes the connection on to the one
// whose number it carries.
TEST(PtpIpEventPort, EventConnectionToAnotherServersEventPortIsPassedOn) {
  // A free port stands for the standard one.
  int eventPort = 0;
  {
    // The probe server exists only to obtain a port. Its scope ends so the two servers below can
    // try to bind that port as their shared event port.
    TServer probe(0, 0);
    eventPort = probe.Port();
  }
  TServer holder(0, eventPort);
  TServer other(0, eventPort);
  // One of them takes the port.
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    const int probe = Connect(eventPort);
    if (probe >= 0) {
      ::close(probe);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Each client opens its command connection to its own server and its event connection to the
  // shared port; both must finish the handshake.
  for (TServer* server : {&holder, &other}) {
    TClient client(server->Port(), eventPort);
    ASSERT_TRUE(client.Ready) << server->Port();
    EXPECT_EQ(client.Open(), Rc::OK);
    EXPECT_TRUE(server->Connected());
  }
}

TEST_F(PtpIpTest, EventListGivesValuesThenAllowedListsThenOnlyChanges) {
  auto client = Session();
  const std::vector<TRecord> first = client->Events();
  std::map<std::uint32_t, TRecord> values, lists;
  bool listSeen = false;
  for (const TRecord& r : first) {
    if (r.Type == Ev::PropValueChanged) {
      // Every value record must come before the first allowed-values list.
      EXPECT_FALSE(listSeen) << "a value after the allowed lists: libgphoto2 drops a list it has no value for";
      // Keyed by the property code at byte 8. A later record for the same code replaces the
      // earlier one.
      values[r.At(8)] = r;
    } else if (r.Type == Ev::AvailListChanged) {
      listSeen = true;
      lists[r.At(8)] = r;
    }
  }
  // The booth's exposure, as libgphoto2 shows it: f/5.6, 1/125, ISO 100.
  EXPECT_EQ(values.at(Prop::Aperture).At(12), 0x30u);
  EXPECT_EQ(values.at(Prop::ShutterSpeed).At(12), 0x70u);
  EXPECT_EQ(values.at(Prop::ISOSpeed).At(12), 0x48u);
  EXPECT_EQ(values.at(Prop::CaptureDestination).At(12), DestinationCard);
  EXPECT_GT(values.at(Prop::AvailableShots).At(12), 0u);  // libgphoto2 waits for it before a capture
  EXPECT_EQ(values.at(Prop::LensName).Name(12), "EF100mm f/2.8L MACRO IS USM");
  // Large fine JPEG: one file, JPEG, large, fine.
  const TRecord& format = values.at(Prop::ImageFormat);
  EXPECT_EQ(format.At(12), 1u);
  EXPECT_EQ(format.At(16), 0x10u);
  EXPECT_EQ(format.At(20), 1u);
  EXPECT_EQ(format.At(24), 0u);
  EXPECT_EQ(format.At(28), 3u);
  // The ISO list: type 3, its count, the values in four bytes each.
  const TRecord& iso = lists.at(Prop::ISOSpeed);
  EXPECT_EQ(iso.At(12), 3u);
  // Eight header bytes, the code, the list type and the count make 20, and each value adds 4.
  ASSERT_EQ(iso.Bytes.size(), 20 + 4 * iso.At(16));
  EXPECT_EQ(iso.At(20), 0x48u);
  // The eleventh value in the list.
  EXPECT_EQ(iso.At(20 + 4 * 10), 0x63u);  // ISO 1000
  EXPECT_EQ(lists.count(Prop::FocusMode), 0u);
  EXPECT_GT(lists.at(Prop::ImageFormat).At(16), 1u);

  // Nothing changed since.
  EXPECT_TRUE(client->Events().empty());

  // A change is listed once; a request lists a value again.
  ASSERT_EQ(client->SetProperty(Prop::ISOSpeed, 0x58), Rc::OK);
  std::vector<TRecord> changes = client->Events();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].At(8), Prop::ISOSpeed);
  EXPECT_EQ(changes[0].At(12), 0x58u);
  EXPECT_TRUE(client->Events().empty());
  // Asking for a property lists its value again even though it has not changed.
  EXPECT_EQ(client->Transact(Op::EosRequestDevicePropValue, {Prop::SerialNumber}).Code, Rc::OK);
  changes = client->Events();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Name(12), "083021000001");
  // A property code the body does not have is refused as a general error.
  EXPECT_EQ(client->Transact(Op::EosRequestDevicePropValue, {0xD1FF}).Code, Rc::GeneralError);

  // A new connection is told everything again, with the value set before.
  client.reset();
  auto next = Session();
  bool isoSeen = false;
  // Only the last ISO record counts, and it must carry the value set on the earlier connection.
  for (const TRecord& r : next->Events())
    if (r.Type == Ev::PropValueChanged && r.At(8) == Prop::ISOSpeed) isoSeen = r.At(12) == 0x58;
  EXPECT_TRUE(isoSeen);
}

TEST_F(PtpIpTest, SetDevicePropValueExRefusesWhatTheBodyCannotTake) {
  auto client = Session();
  struct TCase {
    std::uint16_t Code;
    std::uint32_t Value;
    std::uint16_t Expected;
  } cases[] = {
      {Prop::Aperture, 0x38, Rc::OK},                        // f/8
      {Prop::Aperture, 0x31, Rc::InvalidDevicePropValue},    // no such stop
      {Prop::ShutterSpeed, 0x0C, Rc::OK},                    // Bulb
      {Prop::ISOSpeed, 0xA0, Rc::InvalidDevicePropValue},    // beyond the list
      {Prop::WhiteBalance, 9, Rc::OK},                       // colour temperature
      {Prop::ColorTemperature, 3150, Rc::InvalidDevicePropValue},
      {Prop::WhiteBalanceAdjustA, std::uint32_t(-9), Rc::OK},
      {Prop::FocusMode, 0, Rc::AccessDenied},                // the lens switch
      {Prop::AvailableShots, 5, Rc::AccessDenied},
      {0xD1FF, 1, Rc::DevicePropNotSupported},
  };
  for (const TCase& c : cases) {
    const std::uint32_t before = Server.Body().Value(c.Code);
    EXPECT_EQ(client->SetProperty(c.Code, c.Value), c.Expected) << std::hex << c.Code << " " << c.Value;
    // A refused value must leave the body's value as it was before the attempt.
    EXPECT_EQ(Server.Body().Value(c.Code), c.Expected == Rc::OK ? c.Value : before) << std::hex << c.Code;
  }

  // Strings and image formats in their own layouts.
  TBytes artist;
  // Eight bytes of length and code, then "Sulo" and two NUL bytes. The body keeps only the text up
  // to the first NUL.
  Put32(artist, 8 + 6);
  Put32(artist, Prop::Artist);
  for (char c : std::string("Sulo\0\0", 6)) artist.push_back(std::uint8_t(c));
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &artist).Code, Rc::OK);
  EXPECT_EQ(Server.Body().Property(Prop::Artist)->Text, "Sulo");
  TBytes format;
  // The set layout is the event record's without the type word, so each value sits 4 bytes
  // earlier. Byte 20 holds the value that is 0 for large, and 2 here gives SmallFineJpeg.
  for (std::uint32_t v : {8u + 20u, std::uint32_t(Prop::ImageFormat), 1u, 0x10u, 1u, 2u, 3u}) Put32(format, v);
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::OK);
  EXPECT_EQ(Server.Body().Value(Prop::ImageFormat), SmallFineJpeg);
  format[20] = 7;  // a size the body does not offer
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::InvalidDevicePropValue);
  // The size word is put back first, so the next request is wrong in one field only.
  format[20] = 2;
  format[16] = 7;  // neither JPEG nor RAW
  EXPECT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::InvalidDevicePropValue);
  // Neither refused request changed the format set before them.
  EXPECT_EQ(Server.Body().Value(Prop::ImageFormat), SmallFineJpeg);
}

// The computer as destination, as in the picture tests: a half press brings nothing, a press and
// release bring a request to fetch the picture, and EosTransferComplete ends its handle.
TEST_F(PtpIpTest, PictureForTheComputerIsAskedForTransferredWholeAndThenGone) {
  auto client = Session();
  ASSERT_EQ(client->SetProperty(Prop::CaptureDestination, DestinationComputer), Rc::OK);
  client->Events();
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {1, 0}).Code, Rc::OK);  // half press: no picture
  EXPECT_TRUE(Server.Body().WaitForPictures(5000));
  for (const TRecord& r : client->Events()) EXPECT_NE(r.Type, Ev::RequestObjectTransfer);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {2, 0}).Code, Rc::OK);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOff, {2}).Code, Rc::OK);

  const std::optional<TRecord> request = client->WaitFor(Ev::RequestObjectTransfer);
  ASSERT_TRUE(request);
  // The request record gives the handle at byte 8 and the size at 0x14; the format is a 16-bit
  // value at 0x0C.
  const std::uint32_t handle = request->At(8), size = request->At(0x14);
  EXPECT_EQ(Le16(request->Bytes.data() + 0x0C), FormatExifJpeg);
  EXPECT_EQ(request->Name(0x1C), "IMG_0001.JPG");
  const TBytes picture = client->Download(handle, size);
  ASSERT_EQ(picture.size(), size);
  TImage image;
  ASSERT_TRUE(Decode(picture, image));
  EXPECT_EQ(image.Width, 5184);  // the sensor's landscape picture
  EXPECT_EQ(image.Height, 3456);
  // The card did not get it.
  EXPECT_EQ(Server.Body().Children(TBody::PictureFolder).size(), 0u);
  EXPECT_EQ(Server.Body().Value(Prop::ShutterCounter), 1u);

  EXPECT_EQ(client->Transact(Op::EosTransferComplete, {handle}).Code, Rc::OK);
  // The same handle is refused once the transfer is marked complete.
  EXPECT_EQ(client->Transact(Op::GetPartialObject, {handle, 0, 1024}).Code, Rc::InvalidObjectHandle);
}

TEST_F(PtpIpTest, PictureOnTheCardIsAddedToItsFolderAndCanBeReadAndDeleted) {
  auto client = Session();
  // The list is emptied before the destination is set, so the records waited on below come from
  // the release.
  client->Events();
  ASSERT_EQ(client->SetProperty(Prop::CaptureDestination, DestinationCard), Rc::OK);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);  // full press with focusing
  const std::optional<TRecord> added = client->WaitFor(Ev::ObjectAddedEx);
  ASSERT_TRUE(added);
  const std::uint32_t handle = added->At(8);
  EXPECT_EQ(added->At(0x0C), TBody::CardStorage);
  EXPECT_EQ(added->At(0x20), TBody::PictureFolder);
  EXPECT_EQ(added->Name(0x28), "IMG_0001.JPG");

  // The folder listing libgphoto2 uses on EOS bodies: DCIM at the root,
  // 100CANON in it, the picture in that.
  auto listing = [&](std::uint32_t parent) {
    const TResult r = client->Transact(Op::EosGetObjectInfoEx, {TBody::CardStorage, parent, 0x100000});
    EXPECT_EQ(r.Code, Rc::OK);
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    // A count, then entries that each give their own length, a handle at +4 and a name at +36.
    for (std::size_t at = 4, i = 0; i < Le32(r.Data.data()); ++i, at += Le32(r.Data.data() + at))
      entries.emplace_back(Le32(r.Data.data() + at + 4), reinterpret_cast<const char*>(r.Data.data() + at + 36));
    return entries;
  };
  using TEntries = std::vector<std::pair<std::uint32_t, std::string>>;
  EXPECT_EQ(listing(0xFFFFFFFF), (TEntries{{TBody::DcimFolder, "DCIM"}}));
  EXPECT_EQ(listing(TBody::DcimFolder), (TEntries{{TBody::PictureFolder, "100CANON"}}));
  EXPECT_EQ(listing(TBody::PictureFolder), (TEntries{{handle, "IMG_0001.JPG"}}));
  // A count word and one handle: one object in the folder.
  EXPECT_EQ(client->Transact(Op::GetObjectHandles, {0xFFFFFFFF, 0, TBody::PictureFolder}).Data.size(), 8u);

  const TResult info = client->Transact(Op::GetObjectInfo, {handle});
  ASSERT_EQ(info.Code, Rc::OK);
  EXPECT_EQ(Le32(info.Data.data()), TBody::CardStorage);
  EXPECT_EQ(Le16(info.Data.data() + 4), FormatExifJpeg);
  // Byte 38 of the dataset holds the parent folder, byte 8 the size checked below.
  EXPECT_EQ(Le32(info.Data.data() + 38), TBody::PictureFolder);  // the parent
  const TResult whole = client->Transact(Op::GetObject, {handle});
  ASSERT_EQ(whole.Code, Rc::OK);
  EXPECT_EQ(Le32(info.Data.data() + 8), whole.Data.size());
  EXPECT_EQ(client->Download(handle, std::uint32_t(whole.Data.size())), whole.Data);
  TImage image;
  ASSERT_TRUE(Decode(whole.Data, image));
  EXPECT_EQ(image.Width, 5184);

  const std::uint32_t shots = Server.Body().Value(Prop::AvailableShots);
  EXPECT_EQ(client->Transact(Op::DeleteObject, {handle, 0}).Code, Rc::OK);
  EXPECT_TRUE(listing(TBody::PictureFolder).empty());
  // Deleting gives back one available shot.
  EXPECT_EQ(Server.Body().Value(Prop::AvailableShots), shots + 1);
  EXPECT_EQ(client->Transact(Op::DeleteObject, {TBody::DcimFolder, 0}).Code, Rc::InvalidObjectHandle);
}

TEST_F(PtpIpTest, ImageFormatSetsThePictureSize) {
  auto client = Session();
  ASSERT_EQ(client->SetProperty(Prop::CaptureDestination, DestinationComputer), Rc::OK);
  TBytes format;
  // The small-size format: the fifth value 2 is where the large format has 0.
  for (std::uint32_t v : {8u + 20u, std::uint32_t(Prop::ImageFormat), 1u, 0x10u, 1u, 2u, 3u}) Put32(format, v);
  ASSERT_EQ(client->Transact(Op::EosSetDevicePropValueEx, {}, &format).Code, Rc::OK);
  client->Events();
  ASSERT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);
  const std::optional<TRecord> request = client->WaitFor(Ev::RequestObjectTransfer);
  ASSERT_TRUE(request);
  TImage image;
  ASSERT_TRUE(Decode(client->Download(request->At(8), request->At(0x14)), image));
  // Half the full 5184 by 3456 picture in each direction.
  EXPECT_EQ(image.Width, 2592);
  EXPECT_EQ(image.Height, 1728);
}

TEST_F(PtpIpTest, LiveViewNeedsTheComputerOutputAndFollowsExposureZoomAndFocus) {
  auto client = Session();
  // Live view and the lens stay unavailable until the computer is among the output devices.
  EXPECT_EQ(client->Transact(Op::EosGetViewFinderData, {0x00200000, 0, 0}).Code, Rc::CanonNotReady);
  EXPECT_EQ(client->Transact(Op::EosDriveLens, {1}).Code, Rc::CanonNotReady);
  ASSERT_EQ(client->SetProperty(Prop::EVFOutputDevice, OutputTft | OutputPc), Rc::OK);

  const TImage fit = Frame(*client);
  EXPECT_EQ(fit.Width, TBody::FrameWidth);
  EXPECT_EQ(fit.Height, TBody::FrameHeight);
  // Two stops more sensitivity: a brighter frame.
  ASSERT_EQ(client->SetProperty(Prop::ISOSpeed, 0x58), Rc::OK);
  const TImage brighter = Frame(*client);
  EXPECT_GT(brighter.Mean(), fit.Mean() * 1.3);
  ASSERT_EQ(client->SetProperty(Prop::ISOSpeed, 0x48), Rc::OK);

  // Five times at the checkerboard corner: a different view of the scene.
  EXPECT_EQ(client->Transact(Op::EosZoom, {5}).Code, Rc::OK);
  EXPECT_EQ(client->Transact(Op::EosZoomPosition, {9999, 9999}).Code, Rc::OK);
  // The far corner asked for with 9999, 9999 must land at the sensor size less a tenth of it,
  // truncated.
  EXPECT_EQ(Server.Body().ZoomPoint(), std::make_pair(5184 - 518, 3456 - 345));
  const TImage zoomed = Frame(*client);
  EXPECT_GT(Difference(zoomed, fit), 10.0);
  // Only some zoom factors are accepted; 3 is refused and 5 stays.
  EXPECT_EQ(client->Transact(Op::EosZoom, {3}).Code, Rc::InvalidParameter);
  EXPECT_EQ(Server.Body().ZoomFactor(), 5);

  struct TStep {
    std::uint32_t Param;
    int Steps;
  } steps[] = {{1, -1}, {2, -3}, {3, -9}, {0x8001, 1}, {0x8002, 3}, {0x8003, 9}};
  for (const TStep& s : steps) {
    const int before = Server.Body().Focus();
    EXPECT_EQ(client->Transact(Op::EosDriveLens, {s.Param}).Code, Rc::OK);
    EXPECT_EQ(Server.Body().Focus(), before + s.Steps) << std::hex << s.Param;
  }
  EXPECT_EQ(client->Transact(Op::EosDriveLens, {4}).Code, Rc::InvalidParameter);
  for (int i = 0; i < 5; ++i) client->Transact(Op::EosDriveLens, {0x8003});
  // 45 steps asked for, but the focus must stop at 30.
  EXPECT_EQ(Server.Body().Focus(), 30);  // the end of the lens' travel

  // The computer's live view ends with its connection.
  client.reset();
  auto next = Session();
  EXPECT_EQ(next->Transact(Op::EosGetViewFinderData, {0x00200000, 0, 0}).Code, Rc::CanonNotReady);
  // The new session finds the output reduced to the body's screen.
  EXPECT_EQ(Server.Body().Value(Prop::EVFOutputDevice), OutputTft);
}

TEST_F(PtpIpTest, BusyReleasesAreRefusedAsManyTimesAsAskedThenTheShutterWorks) {
  auto client = Session();
  // The next two releases answer DeviceBusy without firing the shutter.
  Server.BusyReleases(2);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::DeviceBusy);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::DeviceBusy);
  EXPECT_EQ(Server.Body().Value(Prop::ShutterCounter), 0u);
  EXPECT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);
  EXPECT_EQ(Server.Body().Value(Prop::ShutterCounter), 1u);
  EXPECT_TRUE(Server.Body().WaitForPictures(30000));
}

TEST_F(PtpIpTest, SilentBodyAnswersNothingUntilToldToAnswerAgain) {
  auto client = Session();
  Server.SetSilent(true);
  // Unanswered within 300 ms.
  EXPECT_FALSE(client->Transact(Op::EosKeepDeviceOn, {}, nullptr, 300).Answered);
  client.reset();
  // Not even a handshake for a new client.
  EXPECT_FALSE(TClient(Server.Port(), 0, 500).Ready);
  Server.SetSilent(false);
  auto again = Session();
  const TResult after = again->Transact(Op::EosKeepDeviceOn);
  EXPECT_TRUE(after.Answered);
  EXPECT_EQ(after.Code, Rc::OK);
}

TEST_F(PtpIpTest, TransferCutOffClosesTheConnectionAndTheBodyComesBack) {
  auto client = Session();
  client->Events();
  ASSERT_EQ(client->Transact(Op::EosRemoteReleaseOn, {3, 0}).Code, Rc::OK);
  const std::optional<TRecord> added = client->WaitFor(Ev::ObjectAddedEx);
  ASSERT_TRUE(added);
  // The size from byte 0x1C of ObjectAddedEx is the full picture's length.
  const std::uint32_t handle = added->At(8), size = added->At(0x1C);

  Server.DropNextTransfer();
  const TResult cut = client->Transact(Op::GetPartialObject, {handle, 0, 1u << 20}, nullptr, 3000);
  EXPECT_FALSE(cut.Answered);
  EXPECT_GT(cut.Data.size(), 0u);
  // Less than the smaller of the picture and the part asked for.
  EXPECT_LT(cut.Data.size(), std::min(size, 1u << 20));
  EXPECT_TRUE(client->ClosedWithin(3000));

  // The next connection finds the picture on the card, whole.
  client.reset();
  auto next = Session();
  const TResult whole = next->Transact(Op::GetObject, {handle});
  ASSERT_EQ(whole.Code, Rc::OK);
  EXPECT_EQ(whole.Data.size(), size);
  // The bytes received before the cut must match the start of the full picture.
  EXPECT_TRUE(std::equal(cut.Data.begin(), cut.Data.end(), whole.Data.begin()));
}

TEST_F(PtpIpTest, DroppedAndOfflineBodyRefusesThenComesBackOnTheSamePort) {
  auto client = Session();
  ASSERT_EQ(client->SetProperty(Prop::Aperture, 0x38), Rc::OK);
  Server.DropConnection();
  EXPECT_TRUE(client->ClosedWithin(3000));
  EXPECT_FALSE(Server.Connected());
  // One session counted as ended.
  EXPECT_EQ(Server.SessionsEnded(), 1);

  const int port = Server.Port();
  Server.SetOffline(true);
  const int refused = Connect(port);
  EXPECT_LT(refused, 0);
  // Closes the socket only if it connected despite the offline setting, so no descriptor is left
  // open.
  if (refused >= 0) ::close(refused);
  Server.SetOffline(false);
  auto back = Session();
  // The server must accept the new session on the port it had before going offline.
  EXPECT_EQ(Server.Port(), port);
  EXPECT_EQ(Server.Body().Value(Prop::Aperture), 0x38u);  // the body kept its settings
}

}  // namespace
