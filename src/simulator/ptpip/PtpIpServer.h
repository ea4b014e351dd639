// The simulated EOS body on a loopback port, as libgphoto2 reaches a camera
// over PTP/IP ("ptpip:127.0.0.1:PORT"). Listens on 127.0.0.1 only and serves
// one client at a time, one after another, until stopped; the body
// (PtpIpBody.h) and its settings carry over from one connection to the next.
//
// The handshake as libgphoto2's ptpip.c speaks it: the client connects, sends
// its Init Command Request (a GUID, its host name in UCS-2 with a null, the
// version 1.0) and gets the Init Command Ack (the connection number, the
// body's GUID, its name "Canon EOS 5D Mark IV", 1.0). It then connects again
// to the same port and sends the Init Event Request with that number; the
// body answers Init Event Ack, or Init Fail for a number it did not give out.
// The event connection carries no events (the EOS body reports through
// GetEvent) but answers a probe. libgphoto2 ends by closing both connections
// after CloseSession; a closed command connection ends the session, and the
// body drops what was for that computer only (PtpIpBody.h).
//
// libgphoto2 makes its event connection to the standard port 15740 unless the
// path names a second port ("ptpip:127.0.0.1:PORT:EVENTPORT"). So the server
// also keeps 127.0.0.1:15740 when it can, and the connection numbers it gives
// out carry its port in their high 16 bits: an event connection that reaches
// the standard port of another server (several run side by side in tests) is
// passed on to the port its number names. While another program holds the
// standard port, "ptpip:127.0.0.1:PORT:PORT" still works.
//
// Faults, for tests of what drives the body (the program's control channel,
// PtpIpCameraMain.cpp, maps words on its standard input to these):
// - BusyReleases(n): the next n RemoteReleaseOn answer DeviceBusy (0x2019).
// - SetSilent(true): requests are read and never answered, and a new
//   connection gets no Init Command Ack; SetSilent(false) answers again.
// - DropNextTransfer(): the next picture data sent (GetObject,
//   GetPartialObject, EOS GetPartialObject) stops after half of its first
//   packet and the connection is closed.
// - DropConnection(): closes the connection at once; the next one is accepted.
// - SetOffline(true): closes the connection and stops listening (connecting
//   is refused) until SetOffline(false), which listens on the same port again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simulator/ptpip/PtpIpBody.h"
#include "simulator/ptpip/PtpIpSession.h"

namespace PtpIp {

class TServer {
 public:
  static constexpr int StandardPort = 15740;

  // Listens on 127.0.0.1:`port` (0: a free port the system picks) and serves
  // on a thread of its own. Also takes event connections on `eventPort` when
  // it can (above; 0: none). Throws std::system_error when it cannot listen.
  explicit TServer(int port, int eventPort = StandardPort);
  // Stops and closes everything.
  ~TServer();
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  int Port() const { return FPort; }
  TBody& Body() { return FBody; }

  void BusyReleases(int count) { FBusyReleases = count; }
  void SetSilent(bool silent) { FSilent = silent; }
  void DropNextTransfer() { FDropTransfer = true; }
  // Returns once the connection is closed (at most 5 s).
  void DropConnection();
  // Returns once the listener is closed or open again (at most 5 s).
  void SetOffline(bool offline);

  // Sessions that ended so far; whether a client is connected now; the host
  // name the last client gave.
  int SessionsEnded() const { return FSessionsEnded; }
  bool Connected() const { return FConnected; }
  std::string ClientName() const;

 private:
  void Run();
  void KeepEventPort();
  void Relay(int from, int port, const TBytes& request);
  // The next event connection for the handshake under way: its socket and
  // the connection number it asked for; -1 for none yet.
  std::pair<int, std::uint32_t> NextEventConnection();
  bool Listen();
  void Serve(int command);
  void Converse(int command, int event);
  bool Stopping() const { return FQuit || FDrop || FOffline; }

  TBody FBody;
  int FPort = 0;
  int FEventPort = 0;
  int FListener = -1;
  std::uint32_t FNextConnection = 1;
  std::atomic<int> FBusyReleases{0};
  std::atomic<bool> FSilent{false};
  std::atomic<bool> FDropTransfer{false};
  std::atomic<bool> FDrop{false};
  std::atomic<bool> FOffline{false};
  std::atomic<bool> FQuit{false};
  std::atomic<bool> FListening{false};
  std::atomic<bool> FConnected{false};
  std::atomic<int> FSessionsEnded{0};
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::string FClientName;
  std::thread FThread;
  // Event connections that came by the standard port, with their numbers.
  std::deque<std::pair<int, std::uint32_t>> FPendingEvents;
  struct TRelay {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  std::list<TRelay> FRelays;
  std::thread FKeeper;
};

}  // namespace PtpIp
