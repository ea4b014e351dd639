/*
 * Drives a board simulated by a board server, through numbered text orders on a loopback
 * connection. The constructor measures the offset between the two clocks and opens the board. A
 * reader thread then stores packets, board state and order answers under FLock and signals
 * FChanged. Orders go out one at a time and wait on FChanged for the answer carrying their own
 * number.
 */
#include "simulator/board/RemoteSimBoard.h"

#include <sstream>
#include <stdexcept>

#include "logging/Log.h"
#include "simulator/board/LoopbackSocket.h"
#include "simulator/board/SimBoardWire.h"
#include "simulator/lights/SimLights.h"

namespace {

// How long the server may take to answer the opening, and an order: an
// unplug joins the board's thread.
constexpr int OpeningLimitMs = 5000;
constexpr int OrderLimitMs = 10000;
// Clock questions asked at the start; the quickest answer sets the offset.
constexpr int ClockQuestions = 8;
// Times further than this from the server's clock are not believed.
constexpr long long MaxMicros = 1LL << 60;

}  // namespace

TRemoteSimBoard::TRemoteSimBoard(std::string name, TSimBoardReply reply, int port)
    : FName(std::move(name)), FSocket(std::make_unique<TLoopbackSocket>(port)) {
  // The name goes into a space-separated line, so a space or line end in it would split the open
  // order.
  if (FName.empty() || FName.find_first_of(" \n") != std::string::npos)
    throw std::runtime_error("a board's name is one word: '" + FName + "'");
  // The opening is bounded so that a silent server fails the constructor instead of hanging it;
  // the limit is lifted once the board is open.
  FSocket->SetReceiveTimeout(OpeningLimitMs);
  auto answer = [&](std::string& line) {
    if (!FSocket->ReadLine(line)) throw std::runtime_error("the board server did not answer for " + FName);
  };
  std::string line;
  long long bestRoundTrip = -1;
  for (int i = 0; i < ClockQuestions; ++i) {
    const long long asked = SimBoardWire::Now();
    if (!FSocket->SendAll("clock\n")) throw std::runtime_error("the board server closed the connection");
    answer(line);
    const long long answered = SimBoardWire::Now();
    long long server = 0;
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb >> server) || verb != "clock" || server < 0 || server > MaxMicros)
      throw std::runtime_error("the board server answered the clock with: " + line);
    // The offset comes from the question with the shortest round trip, taking the server's clock
    // as read at the midpoint: asked at 1000 us, answered at 1400 us, server 51200 gives an offset
    // of 50000 us.
    if (bestRoundTrip < 0 || answered - asked < bestRoundTrip) {
      bestRoundTrip = answered - asked;
      FOffsetUs = server - (asked + answered) / 2;
    }
  }
  if (!FSocket->SendAll("open " + FName + " " + SimBoardWire::NameOf(reply) + "\n"))
    throw std::runtime_error("the board server closed the connection");
  answer(line);
  // "device " is 7 characters, so the rest is the device path.
  if (line.rfind("device ", 0) != 0) throw std::runtime_error("the board server refused " + FName + ": " + line);
  FDevicePath = line.substr(7);
  // From here reads block with no limit: the reader thread ends only when the stream ends.
  FSocket->SetReceiveTimeout(0);
  Trace("SimBoard " + FName + " on " + FDevicePath + " (board server, clock known to " +
        std::to_string(bestRoundTrip / 2) + " us)");
  FLights = SimLights::Claim();
  FReader = std::thread([this] { Read(); });
}

TRemoteSimBoard::~TRemoteSimBoard() {
  // The shutdown leads to the end of the reader's stream, so the join returns; the socket itself
  // is closed only when FSocket is destroyed after this body.
  FSocket->Shutdown();
  if (FReader.joinable()) FReader.join();
  SimLights::Release(FLights);
}

void TRemoteSimBoard::Read() {
  TLog::SetThreadName("sim-board-remote");
  std::vector<TSimBoardPacket> incoming;
  std::string line;
  while (FSocket->ReadLine(line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "packet") {
      std::string hex;
      long long at = -1;
      words >> hex >> at;
      const auto bytes = SimBoardWire::Bytes(hex);
      // A packet is seven bytes; one with a bad hex string or time is dropped without notice.
      if (!bytes || bytes->size() != 7 || at < 0 || at > MaxMicros) continue;
      TSimBoardPacket packet;
      std::copy(bytes->begin(), bytes->end(), packet.Bytes.begin());
      packet.Time = std::chrono::steady_clock::time_point(std::chrono::microseconds(at - FOffsetUs));
      incoming.push_back(packet);
    } else if (verb == "board") {
      std::size_t garbage = 0;
      TSimBoardState state;
      if (!SimBoardWire::ParseBoard(words, garbage, state)) continue;
      for (const auto& p : incoming) {
        Trace("SimBoard " + FName + " <- " + SimBoardWire::Hex(p.Bytes.data(), p.Bytes.size()));
        // A packet whose second byte is 0xC1 sets the simulated lights from its next three bytes.
        if (p.Bytes[1] == 0xC1) SimLights::Set(FLights, {p.Bytes[2], p.Bytes[3], p.Bytes[4]});
      }
      std::lock_guard guard(FLock);
      FPackets.insert(FPackets.end(), incoming.begin(), incoming.end());
      incoming.clear();
      FGarbage = garbage;
      FState = state;
      FChanged.notify_all();
    } else if (verb == "ok" || verb == "error") {
      std::uint64_t number = 0;
      if (!(words >> number)) continue;
      std::string reason;
      std::getline(words >> std::ws, reason);
      std::lock_guard guard(FLock);
      // Only the latest answer is kept, so an order waiting for another number keeps waiting.
      FAnswered = number;
      FRefusal = verb == "error" ? reason : std::string();
      FChanged.notify_all();
    }
  }
  std::lock_guard guard(FLock);
  FClosed = true;
  FChanged.notify_all();
}

void TRemoteSimBoard::Order(const std::string& order) {
  // FOrderLock serialises orders, which keeps SendAll to one thread at a time as the socket
  // requires.
  std::lock_guard one(FOrderLock);
  std::unique_lock lock(FLock);
  const std::uint64_t number = ++FOrders;
  lock.unlock();
  if (!FSocket->SendAll(std::to_string(number) + " " + order + "\n")) return;
  lock.lock();
  // An answer to an earlier order that timed out is not this one's.
  if (!FChanged.wait_for(lock, std::chrono::milliseconds(OrderLimitMs),
                         [&] { return FAnswered == number || FClosed; })) {
    Trace("SimBoard " + FName + " : no answer from the board server to " + order);
    return;
  }
  // A closed connection without this order's answer returns quietly; only an error answer to this
  // order raises.
  if (FAnswered == number && !FRefusal.empty())
    throw std::runtime_error("the board server refused " + order + ": " + FRefusal);
}

void TRemoteSimBoard::SetReply(TSimBoardReply reply) { Order(std::string("reply ") + SimBoardWire::NameOf(reply)); }

std::vector<TSimBoardPacket> TRemoteSimBoard::Packets() const {
  std::lock_guard guard(FLock);
  return FPackets;
}

bool TRemoteSimBoard::WaitForPackets(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(FLock);
  // count is cumulative: FPackets is never cleared, so it is compared with all packets received so
  // far.
  return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FPackets.size() >= count; });
}

std::size_t TRemoteSimBoard::GarbageBytes() const {
  std::lock_guard guard(FLock);
  return FGarbage;
}

TSimBoardState TRemoteSimBoard::State() const {
  std::lock_guard guard(FLock);
  return FState;
}

void TRemoteSimBoard::Send(const std::vector<std::uint8_t>& bytes) {
  // The order must fit in one line of the wire, with its number.
  if (bytes.size() * 2 + 32 > SimBoardWire::TLines::MaxLine)
    throw std::runtime_error("Too many bytes for the simulated board in one order");
  Order("send " + SimBoardWire::Hex(bytes.data(), bytes.size()));
}

void TRemoteSimBoard::Vanish() { Order("vanish"); }

void TRemoteSimBoard::Stall(bool stalled) { Order(stalled ? "stall 1" : "stall 0"); }
