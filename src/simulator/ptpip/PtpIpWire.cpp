/*
 * Converts between UTF-8 text and the UCS-2 strings PTP carries, and frames and moves packets over
 * a socket. TWriter appends little-endian values to a growing buffer. TReader reads them back;
 * once any read runs past the end it stays failed, jumps to the end and returns zeros, so a caller
 * can decode a whole payload and test Failed() once. Packet puts the 8-byte length and type header
 * in front of a payload. SendAll loops until every byte is written, and PollReadable and
 * ReceiveSome are the single steps that the header's WaitReadable and ReadPacket loop over.
 */
#include "simulator/ptpip/PtpIpWire.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace PtpIp {
namespace {

// UTF-8 to UCS-2 code units; what UCS-2 cannot hold becomes '?'.
std::vector<std::uint16_t> Ucs2(const std::string& text) {
  std::vector<std::uint16_t> units;
  // The lead byte picks the sequence length. For example "é" is C3 A9, which gives ((0xC3 & 0x1F)
  // << 6) | (0xA9 & 0x3F) = 0xE9. A two- or three-byte lead without enough bytes after it falls
  // through to '?'.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      units.push_back(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      units.push_back(std::uint16_t(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      units.push_back(std::uint16_t(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F)));
      i += 3;
    } else {
      units.push_back('?');
      // A four-byte lead is a character above UCS-2, so it becomes one '?' and all four bytes are
      // skipped. Any other stray byte is replaced and skipped on its own.
      i += (c & 0xF8) == 0xF0 ? 4 : 1;
    }
  }
  return units;
}

// The inverse of Ucs2 for one code unit. For example 0x20AC gives E2, 0x80|0x02 = 82, and
// 0x80|0x2C = AC.
void AppendUtf8(std::string& text, std::uint16_t unit) {
  if (unit < 0x80) {
    text += char(unit);
  } else if (unit < 0x800) {
    text += char(0xC0 | (unit >> 6));
    text += char(0x80 | (unit & 0x3F));
  } else {
    text += char(0xE0 | (unit >> 12));
    text += char(0x80 | ((unit >> 6) & 0x3F));
    text += char(0x80 | (unit & 0x3F));
  }
}

}  // namespace

TWriter& TWriter::String(const std::string& text) {
  std::vector<std::uint16_t> units = Ucs2(text);
  // At most 254 characters plus the null, so the count tops out at 255.
  if (units.size() > 254) units.resize(254);  // the count is one byte, null included
  if (units.empty()) return U8(0);
  // For example "AB" becomes 03, 41 00, 42 00, 00 00.
  U8(std::uint8_t(units.size() + 1));
  for (std::uint16_t u : units) U16(u);
  return U16(0);
}

TWriter& TWriter::U16Array(const std::vector<std::uint16_t>& values) {
  U32(std::uint32_t(values.size()));
  for (std::uint16_t v : values) U16(v);
  return *this;
}

TWriter& TWriter::U32Array(const std::vector<std::uint32_t>& values) {
  U32(std::uint32_t(values.size()));
  for (std::uint32_t v : values) U32(v);
  return *this;
}

TWriter& TWriter::Ucs2z(const std::string& text) {
  for (std::uint16_t u : Ucs2(text)) U16(u);
  return U16(0);
}

void TWriter::PutU32At(std::size_t offset, std::uint32_t v) {
  // Bytes are stored low first, matching U32. at() throws std::out_of_range if the four bytes were
  // not all written before.
  for (int i = 0; i < 4; ++i) FData.at(offset + i) = std::uint8_t(v >> (8 * i));
}

// Failure is sticky: after the first short read, every later read also fails, even one that would
// fit.
bool TReader::Need(std::size_t n) {
  if (FFailed || Left() < n) {
    FFailed = true;
    FOffset = FSize;
    return false;
  }
  return true;
}

std::uint8_t TReader::U8() {
  if (!Need(1)) return 0;
  return FData[FOffset++];
}

std::uint16_t TReader::U16() {
  if (!Need(2)) return 0;
  const std::uint16_t v = std::uint16_t(FData[FOffset] | (FData[FOffset + 1] << 8));
  FOffset += 2;
  return v;
}

std::uint32_t TReader::U32() {
  // Built from two U16 reads, so a failure partway leaves zero in both halves.
  const std::uint32_t low = U16();
  return low | (std::uint32_t(U16()) << 16);
}

std::uint64_t TReader::U64() {
  const std::uint64_t low = U32();
  return low | (std::uint64_t(U32()) << 32);
}

void TReader::Skip(std::size_t n) {
  if (Need(n)) FOffset += n;
}

std::string TReader::String() {
  // The count includes the terminating null. That null unit is skipped rather than ending the
  // loop, so exactly count units are consumed.
  const std::uint8_t count = U8();
  std::string text;
  for (std::uint8_t i = 0; i < count; ++i) {
    const std::uint16_t unit = U16();
    if (unit != 0) AppendUtf8(text, unit);
  }
  return text;
}

std::string TReader::Ucs2z() {
  std::string text;
  // Ends on the null, or when the buffer runs out: U16 then fails and returns 0.
  while (!FFailed) {
    const std::uint16_t unit = U16();
    if (unit == 0) break;
    AppendUtf8(text, unit);
  }
  return text;
}

std::vector<std::uint16_t> TReader::U16Array() {
  const std::uint32_t count = U32();
  std::vector<std::uint16_t> values;
  // The count is checked against the bytes left before anything is read, so a bogus count cannot
  // fill a huge vector with zeros. Need(Left() + 1) is bound to fail, which marks the reader
  // failed.
  if (count > Left() / 2) {
    Need(Left() + 1);
    return values;
  }
  for (std::uint32_t i = 0; i < count; ++i) values.push_back(U16());
  return values;
}

std::vector<std::uint32_t> TReader::U32Array() {
  const std::uint32_t count = U32();
  std::vector<std::uint32_t> values;
  // Same check as U16Array, with four bytes per element.
  if (count > Left() / 4) {
    Need(Left() + 1);
    return values;
  }
  for (std::uint32_t i = 0; i < count; ++i) values.push_back(U32());
  return values;
}

TBytes Packet(std::uint32_t type, const TBytes& payload) {
  TWriter w;
  // The length field counts the 8-byte header as well as the payload.
  w.U32(std::uint32_t(payload.size() + 8)).U32(type).Bytes(payload);
  return w.Take();
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer an error return rather than SIGPIPE. A partial send
    // advances the pointer and the loop sends the rest.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that wrote nothing is treated as a failed connection, so the loop cannot spin.
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

namespace Internal {

int PollReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, ms);
  // An interrupted poll is reported as a timeout, so WaitReadable simply polls again.
  if (r < 0) return errno == EINTR ? 0 : -1;
  return r;
}

long ReceiveSome(int fd, std::uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
#ifdef TCP_QUICKACK
    // A client writes a request and its data in small packets, each held
    // back until the last is acknowledged: acknowledge at once (the
    // system goes back to delaying after a while, hence every time).
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    // -1 on failure (errno set), 0 when the peer closed, otherwise the byte count.
    return long(n);
  }
}

}  // namespace Internal
}  // namespace PtpIp
