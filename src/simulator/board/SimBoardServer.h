// Serves simulated boards to programs that cannot have a pseudo-terminal of
// their own: the Windows build's tests under Wine. Each connection on the
// loopback port asks for one board (SimBoardWire.h): the server makes it on a
// pseudo-terminal, maps it to a free COM port of the Wine prefix (a link in
// the prefix's dosdevices folder, which Wine reads when a port is opened),
// answers the port's device path, and from then on reports every packet and
// state change and carries out the client's orders. A closed connection
// unplugs the board and removes its port.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TSimBoardServer {
 public:
  // Listens on 127.0.0.1 at a port of the system's choice; `dosdevices` is
  // the Wine prefix's folder of device links. Throws std::system_error.
  explicit TSimBoardServer(std::string dosdevices);
  ~TSimBoardServer();
  TSimBoardServer(const TSimBoardServer&) = delete;
  TSimBoardServer& operator=(const TSimBoardServer&) = delete;

  int Port() const { return FPort; }

  // The first COM port number handed out; ports above it follow, skipping
  // any the prefix maps already.
  static constexpr int FirstPort = 20;
  static constexpr int LastPort = 250;

 private:
  struct TConnection;
  void Accept();
  void Serve(TConnection& connection);
  // A free COM port mapped to `device`, as "\\.\COMn"; empty when none is free.
  std::string MapPort(const std::string& device, std::string& link);

  std::string FDosDevices;
  int FListener = -1;
  int FPort = 0;
  int FWake[2] = {-1, -1};
  std::mutex FLock;
  int FNextPort = FirstPort;
  std::vector<std::unique_ptr<TConnection>> FConnections;
  std::atomic<bool> FQuit{false};
  std::thread FAcceptor;
};
