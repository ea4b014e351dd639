// The simulated board on Windows: a board of the board server that the test
// run started outside the process (SULO_TEST_BOARD_SERVER names its loopback
// port), reached by the program as a COM port of the Wine prefix.
#include <cstdlib>
#include <stdexcept>

#include "simulator/board/RemoteSimBoard.h"
#include "simulator/board/SimBoard.h"

namespace {

int ServerPort() {
  const char* port = std::getenv("SULO_TEST_BOARD_SERVER");
  const int number = port ? std::atoi(port) : 0;
  if (number <= 0 || number > 65535)
    throw std::runtime_error(
        "no board server: SULO_TEST_BOARD_SERVER is not set (run the tests through scripts/windows-check.sh)");
  return number;
}

}  // namespace

class TSimBoard::TImpl : public TRemoteSimBoard {
 public:
  TImpl(std::string name, TSimBoardReply reply) : TRemoteSimBoard(std::move(name), reply, ServerPort()) {}
};

TSimBoard::TSimBoard(std::string name, TSimBoardReply reply) : F(std::make_unique<TImpl>(std::move(name), reply)) {}
TSimBoard::~TSimBoard() = default;
const std::string& TSimBoard::Name() const { return F->Name(); }
const std::string& TSimBoard::DevicePath() const { return F->DevicePath(); }
void TSimBoard::SetReply(TSimBoardReply reply) { F->SetReply(reply); }
std::vector<TSimBoardPacket> TSimBoard::Packets() const { return F->Packets(); }
bool TSimBoard::WaitForPackets(std::size_t count, int timeoutMs) const { return F->WaitForPackets(count, timeoutMs); }
std::size_t TSimBoard::GarbageBytes() const { return F->GarbageBytes(); }
TSimBoardState TSimBoard::State() const { return F->State(); }
void TSimBoard::Send(const std::vector<std::uint8_t>& bytes) { F->Send(bytes); }
void TSimBoard::Vanish() { F->Vanish(); }
void TSimBoard::Stall(bool stalled) { F->Stall(stalled); }
