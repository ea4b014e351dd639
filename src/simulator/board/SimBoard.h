// A simulated controller board.
//
// Where the system has pseudo-terminals the board opens a pair and serves the
// far side on a thread of its own: the program opens DevicePath() as its
// serial port. On Windows the board is served by a board server outside the
// process (sulo_sim_boards --control, started by scripts/windows-check.sh), on
// a pseudo-terminal that the Wine prefix maps to a COM port; the object here
// then mirrors that board, so a test reads and steers it the same way.
//
// Incoming bytes are cut into 7-byte packets (header 0xAA, trailer 0xBB,
// checksum of bytes 0 to 4), skipping garbage and joining packets split across
// reads. The probe is acknowledged (or not, see TSimBoardReply); light and
// motor packets change the state a real board would have. Every packet is
// recorded with a time stamp of this process's steady clock (on Windows the
// server's, placed on it to within half a loopback round trip), and packets
// and state changes are traced. The board speaks for the booth's lights in its
// process (SimLights.h): the simulated camera's pictures show what its light
// packets switched on.
//
// Typical use:
//   TSimBoard board("COM3");
//   ports->Add(board.Name(), board.DevicePath());   // TListedPortDirectory
//   ... board.WaitForPackets(1, 5000); board.State().White ...
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <termios.h>
#endif

// How the board answers the probe.
enum class TSimBoardReply {
  Ack,            // AA AC 00 00 00 56 BB at once
  Silent,         // no answer
  WrongChecksum,  // the acknowledgement with a bad checksum byte
  ShortAck,       // only the first 6 bytes of the acknowledgement
  LateAck,        // the acknowledgement, LateReplyMs after the probe
  AckWithExtra,   // the acknowledgement followed by more bytes
};

enum class TSimMotor { Stopped, Up, Down, Timed };

struct TSimBoardState {
  std::uint8_t WarmWhite = 0;
  std::uint8_t White = 0;
  std::uint8_t UV = 0;
  TSimMotor Motor = TSimMotor::Stopped;
  std::uint8_t SpeedCode = 0;  // of the running move; 0 when stopped
  std::uint8_t Duration = 0;   // of the last timed move, hundredths of a second
  friend bool operator==(const TSimBoardState&, const TSimBoardState&) = default;
};

struct TSimBoardPacket {
  std::array<std::uint8_t, 7> Bytes;
  std::chrono::steady_clock::time_point Time;
};

class TSimBoard {
 public:
  static constexpr int LateReplyMs = 2500;

  // Throws std::system_error when no board can be made (no pseudo-terminal;
  // on Windows no board server to reach) and std::runtime_error when the
  // board server refuses one or gives no answer. On Windows an order below
  // throws std::runtime_error when the server refuses it.
  explicit TSimBoard(std::string name = "SIM", TSimBoardReply reply = TSimBoardReply::Ack);
  ~TSimBoard();
  TSimBoard(const TSimBoard&) = delete;
  TSimBoard& operator=(const TSimBoard&) = delete;

  const std::string& Name() const;
  // The serial device the program opens.
  const std::string& DevicePath() const;

  void SetReply(TSimBoardReply reply);

  // Every well-formed packet received so far, in order.
  std::vector<TSimBoardPacket> Packets() const;
  // Waits until at least `count` packets have arrived; false on time-out.
  bool WaitForPackets(std::size_t count, int timeoutMs) const;
  // Bytes skipped while looking for the next packet.
  std::size_t GarbageBytes() const;
  TSimBoardState State() const;
#ifndef _WIN32
  // The line settings the program left on the port.
  termios LineSettings() const;
#endif

  // Sends raw bytes to the program, as if the board had spoken unasked.
  void Send(const std::vector<std::uint8_t>& bytes);

  // Unplugs the board: the far side closes, so the program's next write fails.
  void Vanish();
  // The board stops taking bytes (or takes them again): while stalled the
  // line is held, so the program's writes wait and then time out with nothing
  // sent, as on a board that has hung with its input full.
  void Stall(bool stalled);

  class TImpl;

 private:
  std::unique_ptr<TImpl> F;
};
