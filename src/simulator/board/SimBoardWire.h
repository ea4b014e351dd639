// The text a board server and its remote boards speak over a loopback socket
// (RemoteSimBoard.h, SimBoardServer.h). One message a line, words separated by
// single spaces; times are microseconds of the writer's steady clock.
//
//   client: clock                  (any number of times, first) the server's time
//   server: clock T
//   client: open NAME REPLY        make a board
//   server: device PATH            its serial device as the program opens it
//           error TEXT             (or why there is none; the server closes)
//   client: N reply REPLY | N send HEX | N vanish | N stall 0|1
//                                  an order, numbered by the client
//   server: ok N                   once order N has been carried out
//           error N TEXT           or why it was refused
//   server: packet HEX T           a packet the board received at T
//   server: board GARBAGE WW W UV MOTOR SPEED DURATION
//                                  the board's state, read after the packets
//                                  before it, so never older than they are
//
// The client places the server's times on its own clock by the offset that
// the clock exchange with the shortest round trip gave. Closing the
// connection unplugs and frees the board.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/board/SimBoard.h"

namespace SimBoardWire {

struct TReplyName {
  TSimBoardReply Reply;
  const char* Name;
};
inline constexpr TReplyName ReplyNames[] = {
    {TSimBoardReply::Ack, "ack"},
    {TSimBoardReply::Silent, "silent"},
    {TSimBoardReply::WrongChecksum, "wrongchecksum"},
    {TSimBoardReply::ShortAck, "shortack"},
    {TSimBoardReply::LateAck, "lateack"},
    {TSimBoardReply::AckWithExtra, "ackwithextra"},
};

inline const char* NameOf(TSimBoardReply reply) {
  for (const auto& r : ReplyNames)
    if (r.Reply == reply) return r.Name;
  return "ack";
}

inline std::optional<TSimBoardReply> ReplyOf(const std::string& name) {
  for (const auto& r : ReplyNames)
    if (name == r.Name) return r.Reply;
  return std::nullopt;
}

// "AAC1007F00EABB"
inline std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char cell[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
    text += cell;
  }
  return text;
}

inline std::optional<std::vector<std::uint8_t>> Bytes(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(std::uint8_t(high * 16 + low));
  }
  return bytes;
}

// A steady clock's time point in microseconds since the clock's epoch.
inline long long Micros(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}
inline long long Now() { return Micros(std::chrono::steady_clock::now()); }

inline std::string BoardLine(std::size_t garbage, const TSimBoardState& s) {
  std::ostringstream line;
  line << "board " << garbage << ' ' << int(s.WarmWhite) << ' ' << int(s.White) << ' ' << int(s.UV) << ' '
       << int(s.Motor) << ' ' << int(s.SpeedCode) << ' ' << int(s.Duration) << '\n';
  return line.str();
}

// The words after "board".
inline bool ParseBoard(std::istream& words, std::size_t& garbage, TSimBoardState& s) {
  long long skipped = 0, warm = 0, white = 0, uv = 0, motor = 0, speed = 0, duration = 0;
  if (!(words >> skipped >> warm >> white >> uv >> motor >> speed >> duration)) return false;
  auto byte = [](long long v) { return v >= 0 && v <= 255; };
  if (skipped < 0 || !byte(warm) || !byte(white) || !byte(uv) || motor < 0 || motor > int(TSimMotor::Timed) ||
      !byte(speed) || !byte(duration))
    return false;
  garbage = std::size_t(skipped);
  s = {std::uint8_t(warm), std::uint8_t(white), std::uint8_t(uv), TSimMotor(motor), std::uint8_t(speed),
       std::uint8_t(duration)};
  return true;
}

// Lines out of a byte stream: Take what arrived, then Next while it has one.
// A line longer than MaxLine is dropped whole, so that a peer that never ends
// its line cannot make the buffer grow without bound.
class TLines {
 public:
  static constexpr std::size_t MaxLine = 4096;

  void Take(const char* bytes, std::size_t count) {
    const char* const end = bytes + count;
    while (bytes < end) {
      const char* newline = std::find(bytes, end, '\n');
      const char* next = newline == end ? end : newline + 1;
      if (!FDropping) {
        // Where the unfinished line at the end of the buffer starts.
        const std::size_t start = FBuffer.rfind('\n') + 1;
        if (FBuffer.size() - start + std::size_t(newline - bytes) > MaxLine) {
          FBuffer.resize(start);
          FDropping = true;
        } else {
          FBuffer.append(bytes, next);
        }
      }
      if (newline != end) FDropping = false;
      bytes = next;
    }
  }
  // Bytes held: whole lines not yet taken and the start of the next one.
  std::size_t Held() const { return FBuffer.size(); }
  // The next whole line without its line end; false until one has arrived.
  bool Next(std::string& line) {
    const auto end = FBuffer.find('\n');
    if (end == std::string::npos) return false;
    line.assign(FBuffer, 0, end);
    FBuffer.erase(0, end + 1);
    return true;
  }

 private:
  std::string FBuffer;
  bool FDropping = false;  // inside a line too long to keep
};

}  // namespace SimBoardWire
