// A TCP connection to a port on this machine's loopback address, for a remote
// board and its server (a file per platform). Blocking; Shutdown may be
// called from another thread to wake a reader.
#pragma once

#include <cstdint>
#include <string>

class TLoopbackSocket {
 public:
  // Connects to 127.0.0.1:port; throws std::system_error on failure.
  explicit TLoopbackSocket(int port);
  ~TLoopbackSocket();
  TLoopbackSocket(const TLoopbackSocket&) = delete;
  TLoopbackSocket& operator=(const TLoopbackSocket&) = delete;

  // False once the connection has failed or closed.
  bool SendAll(const std::string& text);
  // The next line without its line end; false at the end of the stream.
  // One reader at a time.
  bool ReadLine(std::string& line) {
    for (;;) {
      const auto end = FBuffer.find('\n');
      if (end != std::string::npos) {
        line.assign(FBuffer, 0, end);
        FBuffer.erase(0, end + 1);
        return true;
      }
      char chunk[4096];
      const int n = Receive(chunk, int(sizeof chunk));
      if (n <= 0) return false;
      FBuffer.append(chunk, std::size_t(n));
    }
  }
  // Ends both directions: a blocked ReadLine returns false.
  void Shutdown();

 private:
  int Receive(char* buffer, int size);

  std::intptr_t FSocket = -1;
  std::string FBuffer;
};
