// The simulated board on a pseudo-terminal of this process.
#include "simulator/board/SimBoard.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "logging/Log.h"
#include "simulator/lights/SimLights.h"

namespace {

using TBytes = std::array<std::uint8_t, 7>;

// Low byte of the sum of bytes 0 to 4: for the acknowledgement 0xAA + 0xAC = 0x156 gives 0x56, its
// byte 5; for the probe 0xAA + 0xC0 + 0x78 = 0x1E2 gives 0xE2.
std::uint8_t Sum(const TBytes& p) { return std::uint8_t((p[0] + p[1] + p[2] + p[3] + p[4]) & 0xFF); }

// Trace form with spaces between bytes; cell holds a space, two digits and the terminator.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char cell[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
    text += cell;
  }
  return text;
}

const char* MotorName(TSimMotor motor) {
  switch (motor) {
    case TSimMotor::Up: return "up";
    case TSimMotor::Down: return "down";
    case TSimMotor::Timed: return "timed move";
    case TSimMotor::Stopped: break;
  }
  return "stopped";
}

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

const TBytes Probe = {0xAA, 0xC0, 0x78, 0x00, 0x00, 0xE2, 0xBB};
const TBytes Ack = {0xAA, 0xAC, 0x00, 0x00, 0x00, 0x56, 0xBB};

}  // namespace

// FLock guards every field from FReply on. The serving thread reads the master side, cuts the
// bytes into packets, answers and fires deadlines; the public methods run on other threads.
class TSimBoard::TImpl {
 public:
  TImpl(std::string name, TSimBoardReply reply);
  ~TImpl();

  void SetReply(TSimBoardReply reply);
  std::vector<TSimBoardPacket> Packets() const;
  bool WaitForPackets(std::size_t count, int timeoutMs) const;
  std::size_t GarbageBytes() const;
  TSimBoardState State() const;
  termios LineSettings() const;
  void Send(const std::vector<std::uint8_t>& bytes);
  void Vanish();
  void Stall(bool stalled);

  std::string FName;
  std::string FDevicePath;

 private:
  void Serve();
  void Take(const std::uint8_t* bytes, std::size_t count);
  void Handle(const std::array<std::uint8_t, 7>& packet);
  void Answer(const std::vector<std::uint8_t>& bytes);
  void SetMotor(TSimMotor motor, std::uint8_t speed, const char* why);

  using Clock = std::chrono::steady_clock;
  int FMaster = -1;
  int FSlave = -1;  // held open so the far side never sees a hang-up between openers
  // A byte written to FWake[1] wakes the serving thread's poll for quitting or vanishing.
  int FWake[2] = {-1, -1};

  mutable std::mutex FLock;
  mutable std::condition_variable FArrived;
  TSimBoardReply FReply;
  std::vector<TSimBoardPacket> FPackets;
  std::vector<std::uint8_t> FPending;  // bytes not yet making a whole packet
  std::size_t FGarbage = 0;
  TSimBoardState FState;
  // Only meaningful while the motor is Timed.
  Clock::time_point FTimedEnd{};
  // The acknowledgement waiting for FLateDue; empty when nothing is pending.
  std::vector<std::uint8_t> FLateReply;
  Clock::time_point FLateDue{};
  bool FQuit = false;
  bool FVanish = false;
  std::uint64_t FLights = 0;  // the token it speaks for the lights with
  std::thread FThread;
};

TSimBoard::TSimBoard(std::string name, TSimBoardReply reply) : F(std::make_unique<TImpl>(std::move(name), reply)) {}
TSimBoard::~TSimBoard() = default;
const std::string& TSimBoard::Name() const { return F->FName; }
const std::string& TSimBoard::DevicePath() const { return F->FDevicePath; }
void TSimBoard::SetReply(TSimBoardReply reply) { F->SetReply(reply); }
std::vector<TSimBoardPacket> TSimBoard::Packets() const { return F->Packets(); }
bool TSimBoard::WaitForPackets(std::size_t count, int timeoutMs) const { return F->WaitForPackets(count, timeoutMs); }
std::size_t TSimBoard::GarbageBytes() const { return F->GarbageBytes(); }
TSimBoardState TSimBoard::State() const { return F->State(); }
termios TSimBoard::LineSettings() const { return F->LineSettings(); }
void TSimBoard::Send(const std::vector<std::uint8_t>& bytes) { F->Send(bytes); }
void TSimBoard::Vanish() { F->Vanish(); }
void TSimBoard::Stall(bool stalled) { F->Stall(stalled); }

TSimBoard::TImpl::TImpl(std::string name, TSimBoardReply reply) : FName(std::move(name)), FReply(reply) {
  FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (FMaster < 0) Fail("posix_openpt");
  // ptsname_r fails when the name does not fit in these 128 bytes.
  char path[128];
  if (::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0 || ::ptsname_r(FMaster, path, sizeof path) != 0) {
    ::close(FMaster);
    Fail("pseudo-terminal");
  }
  FDevicePath = path;
  FSlave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // When pipe2 fails both terminal descriptors are closed; errno is saved across the closes for
  // Fail.
  if (FSlave < 0 || ::pipe2(FWake, O_CLOEXEC) != 0) {
    const int error = errno;
    if (FSlave >= 0) ::close(FSlave);
    ::close(FMaster);
    errno = error;
    Fail("pseudo-terminal slave");
  }
  // Raw until the program sets its own line settings.
  termios tio{};
  ::tcgetattr(FSlave, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(FSlave, TCSANOW, &tio);
  Trace("SimBoard " + FName + " on " + FDevicePath);
  // Claimed before the thread starts, so Handle always has a token to set the lights with.
  FLights = SimLights::Claim();
  FThread = std::thread([this] { Serve(); });
}

// The thread is joined before the lights are released and the descriptors closed, so Serve never
// uses either once it is gone. After Vanish the thread is already joined and both terminal
// descriptors are -1.
TSimBoard::TImpl::~TImpl() {
  {
    std::lock_guard guard(FLock);
    FQuit = true;
  }
  const char wake = 1;
  (void)!::write(FWake[1], &wake, 1);
  if (FThread.joinable()) FThread.join();
  SimLights::Release(FLights);
  if (FMaster >= 0) ::close(FMaster);
  if (FSlave >= 0) ::close(FSlave);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

void TSimBoard::TImpl::SetReply(TSimBoardReply reply) {
  std::lock_guard guard(FLock);
  FReply = reply;
}

std::vector<TSimBoardPacket> TSimBoard::TImpl::Packets() const {
  std::lock_guard guard(FLock);
  return FPackets;
}

// The predicate is checked before waiting, so a count already reached returns true at once; Handle
// notifies on each packet.
bool TSimBoard::TImpl::WaitForPackets(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(FLock);
  return FArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FPackets.size() >= count; });
}

std::size_t TSimBoard::TImpl::GarbageBytes() const {
  std::lock_guard guard(FLock);
  return FGarbage;
}

TSimBoardState TSimBoard::TImpl::State() const {
  std::lock_guard guard(FLock);
  return FState;
}

termios TSimBoard::TImpl::LineSettings() const {
  termios tio{};
  std::lock_guard guard(FLock);
  // After Vanish the slave is closed and the zeroed settings are returned.
  if (FSlave >= 0) ::tcgetattr(FSlave, &tio);
  return tio;
}

void TSimBoard::TImpl::Send(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard guard(FLock);
  // After Vanish the master is closed and the bytes are dropped.
  if (FMaster >= 0) Answer(bytes);
}

void TSimBoard::TImpl::Vanish() {
  {
    std::lock_guard guard(FLock);
    // A second call returns at once, so the thread is joined and the descriptors closed only once.
    if (FVanish) return;
    FVanish = true;
  }
  const char wake = 1;
  (void)!::write(FWake[1], &wake, 1);
  // Joined without FLock held, because Serve takes FLock on every pass.
  if (FThread.joinable()) FThread.join();
  std::lock_guard guard(FLock);
  ::close(FMaster);
  ::close(FSlave);
  FMaster = FSlave = -1;
  Trace("SimBoard " + FName + " vanished");
}

void TSimBoard::TImpl::Stall(bool stalled) {
  std::lock_guard guard(FLock);
  // Does nothing once the board has vanished.
  if (FSlave < 0) return;
  // Output stopped on the terminal holds whatever the program writes to it.
  ::tcflow(FSlave, stalled ? TCOOFF : TCOON);
  Trace("SimBoard " + FName + (stalled ? " stalled" : " taking bytes again"));
}

// Each pass works out the poll time-out from pending deadlines under the lock, polls the master
// and the wake pipe, reads, then fires the deadlines that are due. A timed move ending in 120.3 ms
// and a late reply due in 2000 ms give a time-out of 121; with neither pending it waits without
// limit.
void TSimBoard::TImpl::Serve() {
  TLog::SetThreadName("sim-board");
  std::uint8_t buffer[256];
  bool deaf = false;  // the line failed: only the owner's signal is awaited
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard guard(FLock);
      if (FQuit || FVanish) return;
      const auto now = Clock::now();
      auto until = [&](Clock::time_point due) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        // A deadline already passed gives 0, so poll returns at once and the deadline fires below.
        const int wait = int(std::max<std::int64_t>(0, ms));
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
      };
      if (FState.Motor == TSimMotor::Timed) until(FTimedEnd);
      if (!FLateReply.empty()) until(FLateDue);
    }
    // poll ignores a negative descriptor, so a deaf board still wakes for deadlines and the
    // owner's signal.
    pollfd fds[2] = {{deaf ? -1 : FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;  // quit or vanish; the owner cleans up
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
      if (n > 0) Take(buffer, std::size_t(n));
      if (n < 0 && errno != EINTR && errno != EAGAIN) deaf = true;
    } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      deaf = true;
    }
    std::lock_guard guard(FLock);
    const auto now = Clock::now();
    // Checked after every wake-up, so a timed move stops within the rounding of the ceiling above.
    if (FState.Motor == TSimMotor::Timed && now >= FTimedEnd) SetMotor(TSimMotor::Stopped, 0, "timed move ended");
    if (!FLateReply.empty() && now >= FLateDue) {
      Answer(FLateReply);
      FLateReply.clear();
    }
  }
}

// Takes FLock itself, and Handle runs under it. Receiving 00 AA AC 00 00 00 56 BB AA C1 counts one
// garbage byte, handles one packet and keeps AA C1 pending.
void TSimBoard::TImpl::Take(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard guard(FLock);
  FPending.insert(FPending.end(), bytes, bytes + count);
  const std::size_t garbageBefore = FGarbage;
  std::size_t start = 0;
  while (start < FPending.size()) {
    if (FPending[start] != 0xAA) {
      ++start;
      ++FGarbage;
      continue;
    }
    // An incomplete packet stays in FPending for the next read.
    if (FPending.size() - start < 7) break;  // the rest of the packet is still on its way
    TBytes packet;
    std::copy_n(FPending.begin() + std::ptrdiff_t(start), 7, packet.begin());
    // Only the header is skipped, so a real header inside the rejected seven bytes is still found.
    if (packet[6] != 0xBB || packet[5] != Sum(packet)) {
      ++start;  // a stray 0xAA: look for the next header
      ++FGarbage;
      continue;
    }
    start += 7;
    Handle(packet);
  }
  if (FGarbage != garbageBefore)
    Trace("SimBoard " + FName + " skipped bytes : " + std::to_string(FGarbage - garbageBefore));
  // Only the examined prefix is erased; a partial packet stays at the front.
  FPending.erase(FPending.begin(), FPending.begin() + std::ptrdiff_t(start));
}

// Runs with FLock held. The packet is recorded and waiters are woken before the command is acted
// on.
void TSimBoard::TImpl::Handle(const TBytes& packet) {
  FPackets.push_back({packet, Clock::now()});
  FArrived.notify_all();
  Trace("SimBoard " + FName + " <- " + Hex(packet.data(), packet.size()));
  switch (packet[1]) {
    case 0xC0:
      // A command 0xC0 packet that is not exactly the probe is recorded but gets no answer.
      if (packet != Probe) break;
      switch (FReply) {
        case TSimBoardReply::Ack: Answer({Ack.begin(), Ack.end()}); break;
        case TSimBoardReply::Silent: break;
        case TSimBoardReply::WrongChecksum: {
          TBytes bad = Ack;
          // Flipping the lowest bit turns the checksum 0x56 into 0x57.
          bad[5] ^= 0x01;
          Answer({bad.begin(), bad.end()});
          break;
        }
        case TSimBoardReply::ShortAck: Answer({Ack.begin(), Ack.begin() + 6}); break;
        case TSimBoardReply::LateAck:
          FLateReply.assign(Ack.begin(), Ack.end());
          // Serve's time-out picks this deadline up; a second probe before it is due replaces the
          // pending reply and restarts the wait.
          FLateDue = Clock::now() + std::chrono::milliseconds(LateReplyMs);
          break;
        case TSimBoardReply::AckWithExtra: {
          std::vector<std::uint8_t> reply(Ack.begin(), Ack.end());
          for (std::uint8_t extra : {0xAA, 0xAC, 0x00, 0x55, 0x13}) reply.push_back(extra);
          Answer(reply);
          break;
        }
      }
      break;
    case 0xC1:
      FState.WarmWhite = packet[2];
      FState.White = packet[3];
      FState.UV = packet[4];
      SimLights::Set(FLights, {packet[2], packet[3], packet[4]});
      Trace("SimBoard " + FName + " lights : warm white " + std::to_string(packet[2]) + ", white " +
            std::to_string(packet[3]) + ", UV " + std::to_string(packet[4]));
      break;
    case 0xC2:
      FState.Duration = packet[2];
      // Duration counts hundredths, 10 ms each: 150 gives 1500 ms, and the largest, 255, gives
      // 2550 ms.
      FTimedEnd = Clock::now() + std::chrono::milliseconds(10 * packet[2]);
      SetMotor(TSimMotor::Timed, packet[3], "timed move");
      break;
    case 0xC3:
      // Speed 0 stops the motor whatever the direction byte says; otherwise a nonzero byte 2 means
      // up.
      if (packet[3] == 0)
        SetMotor(TSimMotor::Stopped, 0, "stop");
      else
        SetMotor(packet[2] ? TSimMotor::Up : TSimMotor::Down, packet[3], "run");
      break;
    default: Trace("SimBoard " + FName + " unknown command"); break;
  }
}

// Callers hold FLock. The result of write is ignored, so a short or failed write is not retried.
void TSimBoard::TImpl::Answer(const std::vector<std::uint8_t>& bytes) {
  Trace("SimBoard " + FName + " -> " + Hex(bytes.data(), bytes.size()));
  (void)!::write(FMaster, bytes.data(), bytes.size());
}

// Callers hold FLock; a stop sets the speed to 0 so the state matches a stopped board.
void TSimBoard::TImpl::SetMotor(TSimMotor motor, std::uint8_t speed, const char* why) {
  FState.Motor = motor;
  FState.SpeedCode = speed;
  Trace("SimBoard " + FName + " motor : " + MotorName(motor) + ", speed " + std::to_string(speed) + " (" + why + ")");
}
