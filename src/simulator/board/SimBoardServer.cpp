/*
 * Listens on a loopback TCP port and gives each accepted connection its own serving thread, which
 * answers clock questions, makes one TSimBoard from the open line and links its pseudo-terminal
 * into the dosdevices folder as a COM port. From then on that thread carries out numbered orders
 * while a reporter thread streams packets and state. FLock guards the connection list, each
 * connection's socket pointer and the next port number. The destructor wakes the acceptor through
 * the pipe, shuts down every socket still open so blocked reads return, then joins all serving
 * threads.
 */
#include "simulator/board/SimBoardServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <system_error>

#include "logging/Log.h"
#include "simulator/board/LoopbackSocket.h"
#include "simulator/board/SimBoard.h"
#include "simulator/board/SimBoardWire.h"

namespace {

// Reports the current errno, so a caller that makes other calls first must put the failing call's
// errno back before calling this.
[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

// Owned by FConnections; its thread sets Done as its very last step, under FLock, so the acceptor
// can join it without waiting long.
struct TSimBoardServer::TConnection {
  // Null once closed (never shut down later under a number reused since);
  // changed under the server's lock.
  std::unique_ptr<TLoopbackSocket> Socket;
  std::atomic<bool> Done{false};
  std::thread Thread;
};

TSimBoardServer::TSimBoardServer(std::string dosdevices) : FDosDevices(std::move(dosdevices)) {
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListener < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so the system picks a free port; getsockname then writes
  // the chosen port back into address, which needs size.
  socklen_t size = sizeof address;
  if (::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(FWake, O_CLOEXEC) != 0) {
    // close may change errno, so the failing call's error is kept and restored for Fail.
    const int error = errno;
    ::close(FListener);
    errno = error;
    Fail("board server");
  }
  FPort = ntohs(address.sin_port);
  // Started last, once the listener, the port and the wake pipe all exist.
  FAcceptor = std::thread([this] { Accept(); });
}

TSimBoardServer::~TSimBoardServer() {
  // Set before the wake byte is written, so the acceptor stops whether it is polling or about to
  // loop.
  FQuit = true;
  const char wake = 1;
  (void)!::write(FWake[1], &wake, 1);
  // The acceptor is joined first so no connection is added while the list is walked below; the
  // second walk runs without the lock.
  if (FAcceptor.joinable()) FAcceptor.join();
  {
    // Serving threads reset their socket under this lock, so no socket is shut down while it is
    // being destroyed.
    std::lock_guard guard(FLock);
    for (auto& c : FConnections)
      if (c->Socket) c->Socket->Shutdown();
  }
  // Joined outside the lock, because each serving thread takes FLock as it finishes and would
  // otherwise wait forever.
  for (auto& c : FConnections)
    if (c->Thread.joinable()) c->Thread.join();
  ::close(FListener);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

void TSimBoardServer::Accept() {
  TLog::SetThreadName("board-server");
  while (!FQuit) {
    pollfd fds[2] = {{FListener, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    // Any poll error other than an interruption ends accepting for good.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // The wake byte is never read; the acceptor only needs to see that one arrived.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int socket = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      // Out of descriptors, say: try again in a while rather than spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    std::lock_guard guard(FLock);
    // Connections that have ended are joined here, so a long run of tests
    // does not gather threads.
    for (auto it = FConnections.begin(); it != FConnections.end();) {
      if ((*it)->Done) {
        (*it)->Thread.join();
        it = FConnections.erase(it);
      } else {
        ++it;
      }
    }
    auto connection = std::make_unique<TConnection>();
    connection->Socket = std::make_unique<TLoopbackSocket>(TLoopbackSocket::TAccepted{socket});
    // The reference stays valid after the move: the vector owns a pointer, so growing it does not
    // move the TConnection.
    TConnection& c = *connection;
    FConnections.push_back(std::move(connection));
    c.Thread = std::thread([this, &c] {
      Serve(c);
      std::lock_guard guard(FLock);
      // Resetting under FLock matches the destructor, which only shuts down sockets that are not
      // null.
      c.Socket.reset();
      c.Done = true;
    });
  }
}

// Tries each number from FNextPort round the range FirstPort..LastPort at most once, 231 tries.
// lstat also counts a dangling link as taken. After 250 the next try is 20. A failed symlink just
// moves on to the next number.
std::string TSimBoardServer::MapPort(const std::string& device, std::string& link) {
  std::lock_guard guard(FLock);
  for (int tries = 0; tries <= LastPort - FirstPort; ++tries) {
    const int number = FNextPort;
    FNextPort = FNextPort == LastPort ? FirstPort : FNextPort + 1;
    link = FDosDevices + "/com" + std::to_string(number);
    struct stat existing;
    if (::lstat(link.c_str(), &existing) == 0) continue;
    if (::symlink(device.c_str(), link.c_str()) == 0) return "\\\\.\\COM" + std::to_string(number);
  }
  link.clear();
  return {};
}

void TSimBoardServer::Serve(TConnection& c) {
  TLog::SetThreadName("board-server");
  // Stays valid for the whole call, because the socket is only reset after Serve returns.
  TLoopbackSocket& socket = *c.Socket;
  std::string line, verb, name, replyName;
  // The client's clock questions, then the board it wants.
  for (;;) {
    // Any number of clock lines are answered with this process's time; the first other line must
    // be the open line.
    if (!socket.ReadLine(line)) return;
    if (line != "clock") break;
    if (!socket.SendAll("clock " + std::to_string(SimBoardWire::Now()) + "\n")) return;
  }
  std::istringstream open(line);
  open >> verb >> name >> replyName;
  const auto reply = SimBoardWire::ReplyOf(replyName);
  // The reply name must be one of ReplyNames; any words after it are ignored.
  if (verb != "open" || name.empty() || !reply) {
    socket.SendAll("error expected: open NAME REPLY\n");
    return;
  }
  std::unique_ptr<TSimBoard> board;
  std::string port, link;
  try {
    // Making the board may throw; the error text goes to the client and returning destroys any
    // board already made.
    board = std::make_unique<TSimBoard>(name, *reply);
    port = MapPort(board->DevicePath(), link);
  } catch (const std::exception& e) {
    socket.SendAll(std::string("error ") + e.what() + "\n");
    return;
  }
  // Returning here destroys the board, so its pseudo-terminal closes with it.
  if (port.empty()) {
    socket.SendAll("error no free COM port\n");
    return;
  }
  Trace("board server : " + name + " on " + port + " (" + board->DevicePath() + ")");

  // The reporter and the order loop both write to the socket; this keeps their lines from
  // interleaving.
  std::mutex writing;
  bool ok = socket.SendAll("device " + port + "\n");
  // When the device line could not be sent, neither the reporter loop nor the order loop runs.
  std::atomic<bool> reading{ok};
  // Reports packets and changes as they come, each packet with the time it
  // arrived on this process's clock. The state is read after the packets, so
  // it is never older than the last packet sent with it.
  std::thread reporter([&] {
    std::size_t sent = 0, garbage = 0;
    TSimBoardState state;
    bool first = true;
    while (reading) {
      board->WaitForPackets(sent + 1, 5);
      const auto packets = board->Packets();
      const auto nowState = board->State();
      const auto nowGarbage = board->GarbageBytes();
      if (!first && packets.size() == sent && nowState == state && nowGarbage == garbage) continue;
      first = false;
      std::string text;
      for (; sent < packets.size(); ++sent) {
        const auto& p = packets[sent];
        text += "packet " + SimBoardWire::Hex(p.Bytes.data(), p.Bytes.size()) + " " +
                std::to_string(SimBoardWire::Micros(p.Time)) + "\n";
      }
      text += SimBoardWire::BoardLine(nowGarbage, nowState);
      state = nowState;
      garbage = nowGarbage;
      std::lock_guard guard(writing);
      // A failed send ends the reporter; the order loop finds the closed connection through its
      // own read.
      if (!socket.SendAll(text)) break;
    }
  });
  while (ok && socket.ReadLine(line)) {
    std::istringstream words(line);
    std::string number, order, argument;
    // Missing words stay empty, so "stall" without 0 or 1 is refused as an unknown order.
    words >> number >> order >> argument;
    std::string refusal;
    if (order == "reply") {
      if (const auto r = SimBoardWire::ReplyOf(argument))
        board->SetReply(*r);
      else
        refusal = "no such reply: " + argument;
    } else if (order == "send") {
      if (const auto bytes = SimBoardWire::Bytes(argument))
        board->Send(*bytes);
      else
        refusal = "not hexadecimal bytes: " + argument;
    } else if (order == "vanish") {
      board->Vanish();
      // Gone as an unplugged adapter goes: the port is no longer there.
      if (!link.empty()) ::unlink(link.c_str());
      link.clear();
    } else if (order == "stall" && (argument == "0" || argument == "1")) {
      board->Stall(argument == "1");
    } else {
      refusal = "unknown order: " + line;
    }
    std::lock_guard guard(writing);
    // ok turns false when the answer cannot be sent, which ends the loop.
    ok = socket.SendAll((refusal.empty() ? "ok " + number : "error " + number + " " + refusal) + "\n");
  }
  // The reporter sees this within about 5 ms; it must be joined before the board is destroyed on
  // return, because it reads the board.
  reading = false;
  reporter.join();
  if (!link.empty()) ::unlink(link.c_str());
  Trace("board server : " + name + " gone from " + port);
}
