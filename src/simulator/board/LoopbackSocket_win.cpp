/*
 * Implements the loopback connection with Winsock, which must be started in the process before any
 * socket is made; error codes come from WSAGetLastError rather than errno.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <system_error>

#include "simulator/board/LoopbackSocket.h"

namespace {

void StartWinsock() {
  // call_once starts Winsock once across threads; a throwing WSAStartup leaves the flag unset, so
  // the next connection tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    const int error = WSAStartup(MAKEWORD(2, 2), &data);
    if (error != 0) throw std::system_error(error, std::system_category(), "WSAStartup");
  });
}

SOCKET Handle(std::intptr_t s) { return static_cast<SOCKET>(s); }

}  // namespace

TLoopbackSocket::TLoopbackSocket(int port) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::system_error(WSAGetLastError(), std::system_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(u_short(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = WSAGetLastError();
    ::closesocket(s);
    throw std::system_error(error, std::system_category(), "connect to the board server");
  }
  FSocket = static_cast<std::intptr_t>(s);
}

TLoopbackSocket::~TLoopbackSocket() { ::closesocket(Handle(FSocket)); }

bool TLoopbackSocket::SendAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const int n = ::send(Handle(FSocket), text.data() + done, int(text.size() - done), 0);
    // Winsock sends are not retried on interruption; any result of 0 or less ends the send as
    // failed.
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

int TLoopbackSocket::Receive(char* buffer, int size) { return ::recv(Handle(FSocket), buffer, size, 0); }

void TLoopbackSocket::SetReceiveTimeout(int ms) {
  // Winsock takes the timeout as a DWORD of milliseconds, not a timeval; 0 means no limit.
  const DWORD limit = DWORD(ms);
  ::setsockopt(Handle(FSocket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

void TLoopbackSocket::Shutdown() { ::shutdown(Handle(FSocket), SD_BOTH); }
