// A TCP connection to a port on this machine's loopback address, for a remote
// board and its server (a file per platform). Blocking; Shutdown may be
// called from another thread to wake a reader, and SendAll from one thread at
// a time while another reads.
#pragma once

#include <cstdint>
#include <string>

#include "simulator/board/SimBoardWire.h"

class TLoopbackSocket {
 public:
  // Connects to 127.0.0.1:port; throws std::system_error on failure.
  explicit TLoopbackSocket(int port);
  // Takes over a connected socket, a server's accepted one (POSIX only).
  struct TAccepted {
    std::intptr_t Socket;
  };
  explicit TLoopbackSocket(TAccepted accepted) : FSocket(accepted.Socket) {}
  ~TLoopbackSocket();
  TLoopbackSocket(const TLoopbackSocket&) = delete;
  TLoopbackSocket& operator=(const TLoopbackSocket&) = delete;

  // False once the connection has failed or closed.
  bool SendAll(const std::string& text);
  // The next line without its line end; false at the end of the stream.
  // One reader at a time.
  bool ReadLine(std::string& line) {
    while (!FLines.Next(line)) {
      char chunk[4096];
      const int n = Receive(chunk, int(sizeof chunk));
      if (n <= 0) return false;
      FLines.Take(chunk, std::size_t(n));
    }
    return true;
  }
  // A ReadLine that waits longer than `ms` for data returns false; 0 waits
  // for ever.
  void SetReceiveTimeout(int ms);
  // Ends both directions. The peer then closes its side, which ends a
  // ReadLine blocked in another thread where the shutdown alone does not.
  void Shutdown();

 private:
  int Receive(char* buffer, int size);

  std::intptr_t FSocket = -1;
  SimBoardWire::TLines FLines;
};
