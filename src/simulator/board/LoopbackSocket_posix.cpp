/*
 * Implements the loopback connection with POSIX sockets; sends and receives are retried when a
 * signal interrupts them, and the socket is closed only by the destructor.
 */
#include "simulator/board/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

TLoopbackSocket::TLoopbackSocket(int port) {
  // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(std::uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(s);
    throw std::system_error(error, std::generic_category(), "connect to the board server");
  }
  FSocket = s;
}

TLoopbackSocket::~TLoopbackSocket() { ::close(int(FSocket)); }

bool TLoopbackSocket::SendAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure, so SendAll returns false
    // instead of the process getting SIGPIPE.
    const ssize_t n = ::send(int(FSocket), text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

int TLoopbackSocket::Receive(char* buffer, int size) {
  for (;;) {
    const ssize_t n = ::recv(int(FSocket), buffer, std::size_t(size), 0);
    if (n < 0 && errno == EINTR) continue;
    return int(n);
  }
}

void TLoopbackSocket::SetReceiveTimeout(int ms) {
  // 2500 ms gives 2 s and 500000 us; 0 gives a zero timeval, which means no limit.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(int(FSocket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void TLoopbackSocket::Shutdown() { ::shutdown(int(FSocket), SHUT_RDWR); }
