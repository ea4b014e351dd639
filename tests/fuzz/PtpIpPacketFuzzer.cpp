// What a client sends the simulated EOS body on its command connection, as a
// stream of PTP/IP packets read the way the server reads them: packet framing
// from a socket (ReadPacket), the Init Command Request's name, each Operation
// Request's parameters, a data phase's Start Data / Data / End Data packets,
// and the operation answered by a session on the body (SetDevicePropValueEx
// parses its data there). Nothing may read or write out of bounds, and a
// reply's data is a whole buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "simulator/ptpip/PtpIpBody.h"
#include "simulator/ptpip/PtpIpSession.h"
#include "simulator/ptpip/PtpIpWire.h"

using namespace PtpIp;

namespace {

// The server's own limit on a packet would have every input allocate up to
// 64 MB; a smaller one keeps the run quick and reads the same way.
constexpr std::uint32_t MaxPacket = 1u << 20;

bool Next(int fd, TPacket& packet) {
  auto never = [] { return false; };
  return ReadPacket(fd, packet, 10, 10, never, MaxPacket) == TReadResult::Packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TBody body;
  static std::atomic<int> busy{0};
  if (size > 256 * 1024) return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  int buffer = 512 * 1024;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (size && !SendAll(fds[0], data, size)) std::abort();
  ::shutdown(fds[0], SHUT_WR);

  TSession session(body, busy);
  TPacket packet;
  while (Next(fds[1], packet)) {
    if (packet.Type == InitCommandRequest) {
      TReader request(packet.Payload);
      request.Skip(16);
      volatile std::size_t length = request.Ucs2z().size();
      (void)length;
      continue;
    }
    if (packet.Type != OperationRequest) continue;
    std::uint32_t phase = 0;
    const TOperation op = ParseOperationRequest(packet.Payload, phase);
    TBytes payload;
    if (phase == DataOut) {
      if (!Next(fds[1], packet) || packet.Type != StartData) break;
      TReader start(packet.Payload);
      start.U32();
      const std::uint64_t total = start.U64();
      bool going = true;
      while (going && payload.size() < total) {
        going = Next(fds[1], packet) && (packet.Type == DataPacket || packet.Type == EndData) &&
                packet.Payload.size() >= 4;
        if (going) payload.insert(payload.end(), packet.Payload.begin() + 4, packet.Payload.end());
      }
      if (!going) break;
    }
    const TReply reply = session.Handle(op, payload);
    if (reply.Data && !reply.Data->empty()) {
      // Touch both ends of the reply's data.
      volatile std::uint8_t ends = reply.Data->front() ^ reply.Data->back();
      (void)ends;
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}
