// A simulated board served by a board server in another process
// (SimBoardServer.h), mirrored here: the packets the board receives, with
// their times placed on this process's clock (to within half the shortest
// round trip of the clock exchange at the start), its state and its skipped
// bytes reach this object as they happen; an order (reply, send, vanish,
// stall) returns once the server has carried it out, and throws when the
// server refuses it. The board speaks for this process's lights
// (SimLights.h), as a board of the process would.
//
// Thread-safe. A server that does not answer the opening within a few
// seconds is an error; one lost later is a board whose packets stop coming:
// orders then return at once, and waits time out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulator/board/SimBoard.h"

class TLoopbackSocket;

class TRemoteSimBoard {
 public:
  // Asks the server on the loopback port `port` for a board; throws
  // std::system_error when it cannot be reached, std::runtime_error when it
  // refuses.
  TRemoteSimBoard(std::string name, TSimBoardReply reply, int port);
  ~TRemoteSimBoard();
  TRemoteSimBoard(const TRemoteSimBoard&) = delete;
  TRemoteSimBoard& operator=(const TRemoteSimBoard&) = delete;

  const std::string& Name() const { return FName; }
  const std::string& DevicePath() const { return FDevicePath; }

  void SetReply(TSimBoardReply reply);
  std::vector<TSimBoardPacket> Packets() const;
  bool WaitForPackets(std::size_t count, int timeoutMs) const;
  std::size_t GarbageBytes() const;
  TSimBoardState State() const;
  void Send(const std::vector<std::uint8_t>& bytes);
  void Vanish();
  void Stall(bool stalled);

 private:
  void Read();
  void Order(const std::string& order);

  std::string FName;
  std::string FDevicePath;
  std::unique_ptr<TLoopbackSocket> FSocket;
  std::mutex FOrderLock;  // one order at a time

  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::vector<TSimBoardPacket> FPackets;
  std::size_t FGarbage = 0;
  TSimBoardState FState;
  long long FOffsetUs = 0;   // the server's clock minus this process's
  std::uint64_t FOrders = 0;  // numbers given to orders so far
  std::uint64_t FAnswered = 0;  // the number of the last order answered
  std::string FRefusal;       // the server's reason, when it refused that one
  bool FClosed = false;

  std::uint64_t FLights = 0;
  std::thread FReader;
};
