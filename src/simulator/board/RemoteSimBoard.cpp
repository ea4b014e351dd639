#include "simulator/board/RemoteSimBoard.h"

#include <sstream>
#include <stdexcept>

#include "logging/Log.h"
#include "simulator/board/LoopbackSocket.h"
#include "simulator/board/SimBoardWire.h"
#include "simulator/lights/SimLights.h"

namespace {

// How long an order may take the server: an unplug joins the board's thread.
constexpr int OrderLimitMs = 10000;

}  // namespace

TRemoteSimBoard::TRemoteSimBoard(std::string name, TSimBoardReply reply, int port)
    : FName(std::move(name)), FSocket(std::make_unique<TLoopbackSocket>(port)) {
  if (FName.empty() || FName.find_first_of(" \n") != std::string::npos)
    throw std::runtime_error("a board's name is one word: '" + FName + "'");
  std::string line;
  if (!FSocket->SendAll("open " + FName + " " + SimBoardWire::NameOf(reply) + "\n") || !FSocket->ReadLine(line))
    throw std::runtime_error("the board server closed the connection");
  if (line.rfind("device ", 0) != 0) throw std::runtime_error("the board server refused " + FName + ": " + line);
  FDevicePath = line.substr(7);
  Trace("SimBoard " + FName + " on " + FDevicePath + " (board server)");
  FLights = SimLights::Claim();
  FReader = std::thread([this] { Read(); });
}

TRemoteSimBoard::~TRemoteSimBoard() {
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
    const auto now = std::chrono::steady_clock::now();
    if (verb == "packet") {
      std::string hex;
      long long ageUs = 0;
      words >> hex >> ageUs;
      const auto bytes = SimBoardWire::Bytes(hex);
      if (!bytes || bytes->size() != 7) continue;
      TSimBoardPacket packet;
      std::copy(bytes->begin(), bytes->end(), packet.Bytes.begin());
      packet.Time = now - std::chrono::microseconds(ageUs);
      incoming.push_back(packet);
    } else if (verb == "board") {
      std::size_t garbage = 0;
      TSimBoardState state;
      if (!SimBoardWire::ParseBoard(words, garbage, state)) continue;
      for (const auto& p : incoming) {
        Trace("SimBoard " + FName + " <- " + SimBoardWire::Hex(p.Bytes.data(), p.Bytes.size()));
        if (p.Bytes[1] == 0xC1) SimLights::Set(FLights, {p.Bytes[2], p.Bytes[3], p.Bytes[4]});
      }
      std::lock_guard guard(FLock);
      FPackets.insert(FPackets.end(), incoming.begin(), incoming.end());
      incoming.clear();
      FGarbage = garbage;
      FState = state;
      FChanged.notify_all();
    } else if (verb == "ok") {
      std::lock_guard guard(FLock);
      ++FAnswers;
      FChanged.notify_all();
    }
  }
  std::lock_guard guard(FLock);
  FClosed = true;
  FChanged.notify_all();
}

void TRemoteSimBoard::Order(const std::string& line) {
  std::lock_guard order(FOrderLock);
  std::unique_lock lock(FLock);
  const std::uint64_t before = FAnswers;
  lock.unlock();
  if (!FSocket->SendAll(line + "\n")) return;
  lock.lock();
  if (!FChanged.wait_for(lock, std::chrono::milliseconds(OrderLimitMs), [&] { return FAnswers > before || FClosed; }))
    Trace("SimBoard " + FName + " : no answer from the board server to " + line);
}

void TRemoteSimBoard::SetReply(TSimBoardReply reply) { Order(std::string("reply ") + SimBoardWire::NameOf(reply)); }

std::vector<TSimBoardPacket> TRemoteSimBoard::Packets() const {
  std::lock_guard guard(FLock);
  return FPackets;
}

bool TRemoteSimBoard::WaitForPackets(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(FLock);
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
  Order("send " + SimBoardWire::Hex(bytes.data(), bytes.size()));
}

void TRemoteSimBoard::Vanish() { Order("vanish"); }

void TRemoteSimBoard::Stall(bool stalled) { Order(stalled ? "stall 1" : "stall 0"); }
