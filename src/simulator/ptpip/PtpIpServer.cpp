/*
 * Serves simulated-camera PTP/IP connections on a loopback port, one at a time. Run accepts a
 * command connection and hands it to Serve, which answers InitCommandRequest with a connection
 * number (the port in the high 16 bits, a counter in the low 16), waits for the event connection
 * carrying that number, and then lets Converse pass each operation to a TSession and send back its
 * data and response. KeepEventPort, when an event port is given, listens there too: event requests
 * naming this server's port are queued for Serve, and any others are relayed to the port they
 * name. SetOffline and DropConnection set flags that Run and Converse act on, then wait on
 * FChanged, which shares FLock with the client name, the pending events and the listening and
 * connected state.
 */
#include "simulator/ptpip/PtpIpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace PtpIp {
namespace {

// How long the handshake's steps and a packet's parts may keep the body waiting.
constexpr int HandshakeMs = 5000;
constexpr int PacketMs = 5000;
// Data phases go out in packets of at most this many bytes.
constexpr std::size_t DataChunk = 256 * 1024;
// Sent as the responder's GUID in every InitCommandAck.
const std::uint8_t Guid[16] = {'S', 'u', 'l', 'o', '-', 'E', 'O', 'S', '-', 'P', 'T', 'P', '/', 'I', 'P', 1};
constexpr char CameraName[] = "Canon EOS 5D Mark IV";

// Accepts a connection waiting on `listener` within 20 ms; -1 for none.
int AcceptSoon(int listener) {
  // accept4 is called only once the listener is readable, so callers' loops look at their flags
  // again at least every 20 ms.
  if (Internal::PollReadable(listener, 20) != 1) return -1;
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  // A client that stops reading cannot hold the body for ever.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  // Without Nagle's delay, small response packets go out at once.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// A socket listening on 127.0.0.1:`port` (0: any free port, which `port`
// then holds); -1 when that failed.
int ListenOn(int& port) {
  // SO_REUSEADDR lets a port be bound again right after it was closed, as going back on line and
  // taking over the event port both need; getsockname reads back the port the system chose when 0
  // was asked.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // errno is kept across close so the constructor's system_error reports why bind, listen or
    // getsockname failed.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A loopback connection to `port`, for relaying an event connection; -1 when refused or failed.
int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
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

}  // namespace

// Listening comes before any thread starts, so a failure throws with no thread left running; with
// port 0, FPort holds the chosen port afterwards because ListenOn writes it back.
TServer::TServer(int port, int eventPort) : FPort(port), FEventPort(eventPort) {
  if (!Listen()) throw std::system_error(errno, std::generic_category(), "listening on 127.0.0.1");
  FThread = std::thread([this] { Run(); });
  if (FEventPort > 0 && FEventPort != FPort) FKeeper = std::thread([this] { KeepEventPort(); });
}

// The threads are joined before the pending event sockets and the listener are closed, since Run
// and KeepEventPort still use them until FQuit stops their loops.
TServer::~TServer() {
  FQuit = true;
  FThread.join();
  if (FKeeper.joinable()) FKeeper.join();
  for (TRelay& relay : FRelays) relay.Thread.join();
  for (auto& [fd, number] : FPendingEvents) ::close(fd);
  if (FListener >= 0) ::close(FListener);
}

void TServer::KeepEventPort() {
  int listener = -1;
  auto quit = [this] { return bool(FQuit); };
  while (!FQuit) {
    if (listener < 0) {
      // Another server may hold it now and let it go later; libgphoto2
      // tries a refused event connection three times in 200 ms, so the port
      // is taken over well within that.
      int port = FEventPort;
      listener = ListenOn(port);
      if (listener < 0) {
        // While another program holds the event port, a bind is tried again every 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
    }
    const int fd = AcceptSoon(listener);
    if (fd < 0) continue;
    TPacket packet;
    if (ReadPacket(fd, packet, HandshakeMs, PacketMs, quit) != TReadResult::Packet || packet.Type != InitEventRequest ||
        packet.Payload.size() < 4) {
      ::close(fd);
      continue;
    }
    // The high half names the server that issued the number: for a server on port 40000,
    // connection 3 is 0x9C400003, and 0x9C400003 >> 16 is 40000.
    const std::uint32_t number = TReader(packet.Payload).U32();
    if (int(number >> 16) == FPort) {
      std::lock_guard guard(FLock);
      // Serve takes these from NextEventConnection, oldest first.
      FPendingEvents.emplace_back(fd, number);
    } else {
      // Relays that ended are let go here, the only place they are added.
      for (auto it = FRelays.begin(); it != FRelays.end();) {
        if (!it->Done) {
          ++it;
          continue;
        }
        it->Thread.join();
        it = FRelays.erase(it);
      }
      // The thread keeps a reference to its own element, so the container must keep elements in
      // place while others are added or erased.
      TRelay& relay = FRelays.emplace_back();
      // The request is encoded again as a packet so it can be passed on whole to the server that
      // issued the number.
      relay.Thread = std::thread([this, fd, number, &relay, request = Packet(packet.Type, packet.Payload)] {
        Relay(fd, int(number >> 16), request);
        // Marks the relay for joining by the clean-up loop above or by the destructor.
        relay.Done = true;
      });
    }
  }
  if (listener >= 0) ::close(listener);
}

// After the request is passed on, bytes are copied both ways until either side closes or a send
// fails, or FQuit is set; both sockets are closed at the end.
void TServer::Relay(int from, int port, const TBytes& request) {
  const int to = ConnectTo(port);
  if (to >= 0 && SendAll(to, request)) {
    std::uint8_t buffer[4096];
    for (bool going = true; going && !FQuit;) {
      pollfd fds[2] = {{from, POLLIN, 0}, {to, POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      for (int i = 0; i < 2 && going; ++i) {
        if (!fds[i].revents) continue;
        const long n = Internal::ReceiveSome(fds[i].fd, buffer, sizeof buffer);
        // A closed side (0), a receive error or a failed send ends the relay.
        going = n > 0 && SendAll(fds[1 - i].fd, buffer, std::size_t(n));
      }
    }
  }
  if (to >= 0) ::close(to);
  ::close(from);
}

// A connection on this server's own port that fails the handshake read comes back with number 0,
// which no issued number equals (FPort is nonzero once listening), so Serve turns it away;
// otherwise the oldest queued one from KeepEventPort is taken.
std::pair<int, std::uint32_t> TServer::NextEventConnection() {
  if (const int fd = AcceptSoon(FListener); fd >= 0) {
    TPacket packet;
    auto stop = [this] { return Stopping(); };
    if (ReadPacket(fd, packet, HandshakeMs, PacketMs, stop) == TReadResult::Packet && packet.Type == InitEventRequest &&
        packet.Payload.size() >= 4)
      return {fd, TReader(packet.Payload).U32()};
    return {fd, 0};
  }
  std::lock_guard guard(FLock);
  if (FPendingEvents.empty()) return {-1, 0};
  const auto next = FPendingEvents.front();
  FPendingEvents.pop_front();
  return next;
}

// FPort already holds the real port after the first call, so going back on line binds the same
// port.
bool TServer::Listen() {
  const int fd = ListenOn(FPort);
  if (fd < 0) return false;
  FListener = fd;
  FListening = true;
  return true;
}

// Returns once Run has brought FListening in line with the request, once the server quits, or
// after 5 seconds, whichever comes first.
void TServer::SetOffline(bool offline) {
  FOffline = offline;
  std::unique_lock lock(FLock);
  FChanged.wait_for(lock, std::chrono::seconds(5), [&] { return FListening != offline || FQuit; });
}

// With no connection open, FConnected is already false and this returns at once.
void TServer::DropConnection() {
  FDrop = true;
  std::unique_lock lock(FLock);
  FChanged.wait_for(lock, std::chrono::seconds(5), [&] { return !FConnected || FQuit; });
}

std::string TServer::ClientName() const {
  std::lock_guard guard(FLock);
  return FClientName;
}

void TServer::Run() {
  while (!FQuit) {
    if (FOffline) {
      if (FListener >= 0) {
        ::close(FListener);
        FListener = -1;
        std::lock_guard guard(FLock);
        FListening = false;
        // Wakes SetOffline(true).
        FChanged.notify_all();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (FListener < 0) {
      // Back on line: the same port again (another program may hold it a moment).
      if (!Listen()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      std::lock_guard guard(FLock);
      // Wakes SetOffline(false), which waits for FListening to be true again.
      FChanged.notify_all();
    }
    // A drop asked for while no connection is open is forgotten here and does not end the next
    // one.
    FDrop = false;
    const int command = AcceptSoon(FListener);
    // Serve runs on this thread, so a second client waits in the listen backlog until the first is
    // done.
    if (command >= 0) Serve(command);
  }
  // Lets anything waiting on FChanged see FQuit.
  std::lock_guard guard(FLock);
  FChanged.notify_all();
}

void TServer::Serve(int command) {
  auto stop = [this] { return Stopping(); };
  TPacket packet;
  int event = -1;
  auto fail = [&](std::uint32_t reason, int fd) {
    TWriter w;
    w.U32(reason);
    SendAll(fd, Packet(InitFail, w.Data()));
  };
  if (ReadPacket(command, packet, HandshakeMs, PacketMs, stop) == TReadResult::Packet &&
      packet.Type == InitCommandRequest) {
    TReader request(packet.Payload);
    // The client's 16-byte GUID is skipped; its name follows.
    request.Skip(16);
    const std::string name = request.Ucs2z();
    {
      std::lock_guard guard(FLock);
      FClientName = name;
    }
    if (FSilent) {
      // Heard, never answered: wait for the client to give up.
      auto answerAgain = [this] { return Stopping() || !FSilent; };
      // The first part has no time limit; the loop ends when the client closes, the server stops,
      // or answering is switched back on.
      while (ReadPacket(command, packet, -1, PacketMs, answerAgain) == TReadResult::Packet) {
      }
      ::close(command);
      return;
    }
    const std::uint32_t number = (std::uint32_t(FPort) << 16) | (FNextConnection++ & 0xFFFF);
    TWriter ack;
    // The ack carries the connection number, the GUID, the model name and protocol version
    // 0x00010000.
    ack.U32(number).Bytes(Guid, sizeof Guid).Ucs2z(CameraName).U32(0x00010000);
    if (SendAll(command, Packet(InitCommandAck, ack.Data()))) {
      // The event connection follows, on this port or the standard one;
      // one with another number is turned away.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HandshakeMs);
      // Each NextEventConnection waits about 20 ms for a connection, so this looks for a matching
      // one until the 5-second deadline.
      while (event < 0 && !Stopping() && std::chrono::steady_clock::now() < deadline) {
        const auto [fd, asked] = NextEventConnection();
        if (fd < 0) continue;
        if (asked == number) {
          event = fd;
        } else {
          fail(1, fd);
          ::close(fd);
        }
      }
      // Operations are read only after the event connection has been acknowledged.
      if (event >= 0 && SendAll(event, Packet(InitEventAck, {}))) Converse(command, event);
    }
  } else {
    fail(1, command);
  }
  if (event >= 0) ::close(event);
  ::close(command);
}

void TServer::Converse(int command, int event) {
  auto stop = [this] { return Stopping(); };
  FConnected = true;
  // A new session for each connection; FBody, and so the property values, carries over from one
  // session to the next.
  TSession session(FBody, FBusyReleases);
  TPacket packet;
  bool going = true;
  bool listening = true;
  while (going && !Stopping()) {
    // The command connection is the session; an event connection that
    // closes (one passed on by a server that has gone) is only not heard.
    pollfd fds[2] = {{command, POLLIN, 0}, {listening ? event : -1, POLLIN, 0}};
    // The 20 ms poll timeout lets Stopping be checked between packets.
    if (::poll(fds, 2, 20) <= 0) continue;
    if (fds[1].revents) {
      if (ReadPacket(event, packet, PacketMs, PacketMs, stop) == TReadResult::Packet) {
        if (packet.Type == ProbeRequest) SendAll(event, Packet(ProbeResponse, {}));
      } else {
        listening = false;
      }
    }
    if (!fds[0].revents) continue;
    if (ReadPacket(command, packet, PacketMs, PacketMs, stop) != TReadResult::Packet) break;
    if (packet.Type != OperationRequest) continue;  // a cancel or a stray packet: nothing to answer
    std::uint32_t phase = 0;
    const TOperation op = ParseOperationRequest(packet.Payload, phase);
    TBytes data;
    if (phase == DataOut) {
      // Start Data with the total length, then Data and End Data packets.
      if (ReadPacket(command, packet, PacketMs, PacketMs, stop) != TReadResult::Packet || packet.Type != StartData)
        break;
      TReader start(packet.Payload);
      // The transaction ID is skipped; the total length is a 64-bit value.
      start.U32();
      const std::uint64_t total = start.U64();
      while (going && data.size() < total) {
        going = ReadPacket(command, packet, PacketMs, PacketMs, stop) == TReadResult::Packet &&
                (packet.Type == DataPacket || packet.Type == EndData) && packet.Payload.size() >= 4;
        // The first 4 bytes of each Data or End Data payload are the transaction ID, not data.
        if (going) data.insert(data.end(), packet.Payload.begin() + 4, packet.Payload.end());
      }
      if (!going) break;
    }
    // In silent mode the request and its data are read but never answered.
    if (FSilent) continue;
    const TReply reply = session.Handle(op, data);
    if (reply.Data) {
      const TBytes& bytes = *reply.Data;
      TWriter start;
      start.U32(op.Transaction).U64(bytes.size());
      going = SendAll(command, Packet(StartData, start.Data()));
      if (going && reply.ObjectData && FDropTransfer.exchange(false)) {
        // Cut off in the middle of the picture.
        TWriter part;
        // Half of the first chunk goes out, then the connection is closed: for a 1,000,000-byte
        // picture, min(1,000,000, 262,144) / 2 = 131,072 bytes.
        part.U32(op.Transaction).Bytes(bytes.data(), std::min(bytes.size(), DataChunk) / 2);
        SendAll(command, Packet(DataPacket, part.Data()));
        break;
      }
      std::size_t sent = 0;
      // Being a do-while, an empty data phase still sends one End Data; 614,400 bytes go as
      // 262,144 and 262,144 in Data packets, then 90,112 in End Data.
      do {
        const std::size_t n = std::min(DataChunk, bytes.size() - sent);
        TWriter chunk;
        chunk.U32(op.Transaction).Bytes(bytes.data() + sent, n);
        sent += n;
        going = SendAll(command, Packet(sent == bytes.size() ? EndData : DataPacket, chunk.Data()));
      } while (going && sent < bytes.size() && !Stopping());
    }
    TWriter response;
    response.U16(reply.Code).U32(op.Transaction);
    for (std::uint32_t p : reply.Params) response.U32(p);
    // No response follows a data phase that failed or was stopped.
    going = going && !Stopping() && SendAll(command, Packet(OperationResponse, response.Data()));
  }
  // Clearing FConnected under FLock wakes DropConnection.
  FBody.SessionEnded();
  std::lock_guard guard(FLock);
  FConnected = false;
  ++FSessionsEnded;
  FChanged.notify_all();
}

}  // namespace PtpIp
