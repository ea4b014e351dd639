// The board server and its remote boards, as the Windows build's tests use
// them, here with the server in the test's own process and a folder standing
// for the Wine prefix's dosdevices: the program's port is opened through the
// link the server made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "BoardTestSupport.h"
#include "simulator/board/RemoteSimBoard.h"
#include "simulator/board/SimBoardServer.h"
#include "simulator/board/SimBoardWire.h"
#include "simulator/lights/SimLights.h"
#include "support/TempDir.h"

namespace {

class RemoteSimBoardTest : public BoardFixture {
 protected:
  // The remote board's COM port, opened by the program through the link.
  void Plug(TRemoteSimBoard& board) {
    ASSERT_EQ(board.DevicePath().rfind("\\\\.\\COM", 0), 0u) << board.DevicePath();
    const std::string number = board.DevicePath().substr(7);
    FPorts->Add(board.Name(), FDevices.File("com" + number));
  }
  std::filesystem::path Link(const TRemoteSimBoard& board) const {
    return FDevices.Path() / ("com" + board.DevicePath().substr(7));
  }

  TTempDir FDevices;
  TSimBoardServer FServer{FDevices.File("")};
};

TEST_F(RemoteSimBoardTest, MirrorsPacketsOnThisClockWithTheStateAfterThem) {
  TRemoteSimBoard board("COM3", TSimBoardReply::Ack, FServer.Port());
  Plug(board);
  ASSERT_TRUE(std::filesystem::is_symlink(Link(board)));
  EXPECT_EQ(std::filesystem::read_symlink(Link(board)).string().rfind("/dev/pts/", 0), 0u);

  TComPort port(FPorts);
  port.SetPort("COM3");
  port.Open();
  const std::uint8_t probe[7] = {0xAA, 0xC0, 0x78, 0x00, 0x00, 0xE2, 0xBB};
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(port.Write(probe, 7), 7);
  std::uint8_t ack[7] = {};
  ASSERT_EQ(ReadAtLeast(port, ack, 7), 7);
  EXPECT_EQ(Bytes({ack[0], ack[1], ack[2], ack[3], ack[4], ack[5], ack[6]}),
            (std::vector<std::uint8_t>{0xAA, 0xAC, 0x00, 0x00, 0x00, 0x56, 0xBB}));

  // Noise, then the UV light and a timed move.
  const std::uint8_t rest[] = {0x13, 0x37, 0xAA, 0xC1, 0x00, 0x00, 0x40, 0xAB, 0xBB,
                               0xAA, 0xC2, 0x05, 0x09, 0x00, 0x7A, 0xBB};
  ASSERT_EQ(port.Write(rest, int(sizeof rest)), int(sizeof rest));
  ASSERT_TRUE(board.WaitForPackets(3, 5000));
  const auto after = std::chrono::steady_clock::now();
  const auto packets = board.Packets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(Bytes(packets[0].Bytes), Bytes({0xAA, 0xC0, 0x78, 0x00, 0x00, 0xE2, 0xBB}));
  EXPECT_EQ(Bytes(packets[2].Bytes), Bytes({0xAA, 0xC2, 0x05, 0x09, 0x00, 0x7A, 0xBB}));
  for (const auto& p : packets) {
    EXPECT_GE(p.Time, before);
    EXPECT_LE(p.Time, after);
  }
  EXPECT_LE(packets[0].Time, packets[1].Time);
  // The state and the skipped bytes came with the packets.
  EXPECT_EQ(board.State().UV, 0x40);
  EXPECT_EQ(board.State().Motor, TSimMotor::Timed);
  EXPECT_EQ(board.State().Duration, 5);
  EXPECT_EQ(board.GarbageBytes(), 2u);
  // The board speaks for this process's lights.
  EXPECT_EQ(SimLights::Current(), (SimLights::TLevels{0, 0, 0x40}));
  // A change without a packet arrives too: the 50 ms move ends.
  for (int i = 0; i < 200 && board.State().Motor != TSimMotor::Stopped; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(board.State().Motor, TSimMotor::Stopped);
}

TEST_F(RemoteSimBoardTest, OrdersReachTheBoard) {
  TRemoteSimBoard board("COM4", TSimBoardReply::Silent, FServer.Port());
  Plug(board);
  TComPort port(FPorts);
  port.SetPort("COM4");
  port.Open();
  // Unasked bytes reach the program.
  board.Send({0x01, 0x02, 0x03});
  std::uint8_t got[3] = {};
  ASSERT_EQ(ReadAtLeast(port, got, 3), 3);
  EXPECT_EQ(got[2], 0x03);
  // More than one line of the wire holds is refused here, not lost on the way.
  EXPECT_THROW(board.Send(std::vector<std::uint8_t>(SimBoardWire::TLines::MaxLine / 2)), std::runtime_error);
  // A silent board, told to answer, acknowledges the next probe.
  const std::uint8_t probe[7] = {0xAA, 0xC0, 0x78, 0x00, 0x00, 0xE2, 0xBB};
  ASSERT_EQ(port.Write(probe, 7), 7);
  ASSERT_TRUE(board.WaitForPackets(1, 5000));
  std::uint8_t none[7];
  EXPECT_EQ(ReadAtLeast(port, none, 7, 300), 0);
  board.SetReply(TSimBoardReply::Ack);
  ASSERT_EQ(port.Write(probe, 7), 7);
  EXPECT_EQ(ReadAtLeast(port, none, 7), 7);
  // A stalled board holds the program's write until it gives up.
  board.Stall(true);
  const std::uint8_t lights[7] = {0xAA, 0xC1, 0x00, 0x7F, 0x00, 0xEA, 0xBB};
  EXPECT_LT(port.Write(lights, 7), 7);
  board.Stall(false);
  // Unplugged: the program's next write fails, and the port is gone.
  board.Vanish();
  EXPECT_THROW(port.Write(lights, 7), EComPort);
  EXPECT_FALSE(std::filesystem::is_symlink(Link(board)));
}

TEST_F(RemoteSimBoardTest, EachBoardHasItsOwnPortWhichGoesWithIt) {
  // A port the prefix maps already is skipped.
  ASSERT_EQ(::symlink("/dev/null", FDevices.File("com" + std::to_string(TSimBoardServer::FirstPort)).c_str()), 0);
  std::filesystem::path first;
  {
    TRemoteSimBoard one("COM1", TSimBoardReply::Ack, FServer.Port());
    TRemoteSimBoard two("COM2", TSimBoardReply::Ack, FServer.Port());
    EXPECT_EQ(one.DevicePath(), "\\\\.\\COM" + std::to_string(TSimBoardServer::FirstPort + 1));
    EXPECT_NE(one.DevicePath(), two.DevicePath());
    first = Link(one);
    EXPECT_TRUE(std::filesystem::is_symlink(first));
  }
  // The server removes the link once the connection has closed.
  for (int i = 0; i < 200 && std::filesystem::is_symlink(first); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(std::filesystem::is_symlink(first));
}

// A server of the test's own, saying what each row scripts, for the client's
// handling of servers that refuse, go silent, die or talk nonsense.
class TScriptedServer {
 public:
  using TScript = std::function<void(TScriptedServer&)>;
  explicit TScriptedServer(TScript script) {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(FListener, 1), 0);
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this, script] {
      FSocket = ::accept(FListener, nullptr, nullptr);
      if (FSocket >= 0) script(*this);
    });
  }
  ~TScriptedServer() {
    ::shutdown(FListener, SHUT_RDWR);  // an accept still waiting ends
    if (const int socket = FSocket; socket >= 0) ::shutdown(socket, SHUT_RDWR);
    FThread.join();
    if (FSocket >= 0) ::close(FSocket);
    ::close(FListener);
  }
  int Port() const { return FPort; }

  std::string Line() {
    std::string line;
    while (!FLines.Next(line)) {
      char chunk[256];
      const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      FLines.Take(chunk, std::size_t(n));
    }
    return line;
  }
  void Say(const std::string& text) { (void)!::send(FSocket, text.data(), text.size(), MSG_NOSIGNAL); }
  // Answers the clock questions and takes the opening.
  void Greet() {
    for (std::string line = Line(); line == "clock"; line = Line()) Say("clock 1000000\n");
  }
  void Hang() { ::shutdown(FSocket, SHUT_RDWR); }

 private:
  int FListener = -1;
  std::atomic<int> FSocket{-1};  // set by the script's thread once it has accepted
  int FPort = 0;
  SimBoardWire::TLines FLines;
  std::thread FThread;
};

TEST(RemoteSimBoardServerFaults, ARefusedOrSilentOpeningIsAnErrorNotAHang) {
  struct TRow {
    const char* Name;
    TScriptedServer::TScript Script;
  };
  const TRow rows[] = {
      {"refused", [](TScriptedServer& s) { s.Greet(), s.Say("error no free COM port\n"), s.Line(); }},
      {"silent", [](TScriptedServer& s) { s.Line(); }},  // reads the first question and says nothing
      {"closed", [](TScriptedServer& s) { s.Greet(), s.Hang(); }},
      {"nonsense", [](TScriptedServer& s) { s.Line(), s.Say("clock soon\n"), s.Line(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TScriptedServer server(row.Script);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(TRemoteSimBoard("COM3", TSimBoardReply::Ack, server.Port()), std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

// A peer that never ends its line: the line is dropped, what is held stays
// bounded, and the lines after it arrive whole, however the bytes are cut. A
// line of MaxLine bytes is still a line.
TEST(RemoteSimBoardServerFaults, AnEndlessLineIsDroppedAndTheNextOneKept) {
  constexpr std::size_t MaxLine = SimBoardWire::TLines::MaxLine;
  const std::string longest(MaxLine, 'y');
  const std::string bytes = "first\n" + std::string(MaxLine + 1, 'x') + "\n" + longest + "\n" +
                            std::string(3 * MaxLine, 'z') + "\nboard 0 0 127 0 0 0 0\n";
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{1000}, bytes.size()}) {
    SCOPED_TRACE(chunk);
    SimBoardWire::TLines lines;
    std::vector<std::string> got;
    std::string line;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      lines.Take(bytes.data() + at, std::min(chunk, bytes.size() - at));
      EXPECT_LE(lines.Held(), MaxLine + 1 + chunk);
      while (lines.Next(line)) got.push_back(line);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "first");
    EXPECT_TRUE(got[1] == longest) << "the longest line kept was " << got[1].size() << " bytes";
    EXPECT_EQ(got[2], "board 0 0 127 0 0 0 0");
  }
}

TEST(RemoteSimBoardServerFaults, NonsenseIsIgnoredAndALostServerEndsWaitsAndOrders) {
  std::atomic<bool> said{false};
  TScriptedServer server([&](TScriptedServer& s) {
    s.Greet();
    s.Say("device \\\\.\\COM20\n");
    // Broken lines, then one packet at the server's time 1 s with its state.
    s.Say("packet ZZ 5\npacket AAC1007F00EABB -4\nboard -1 0 0 0 0 0 0\nboard 0 300 0 0 0 0 0\nfrobnicate\n");
    s.Say("packet AAC1007F00EABB 1000000\nboard 0 0 127 0 0 0 0\n");
    said = true;
    // Refuses the first order, then goes away.
    const std::string order = s.Line();
    s.Say("error " + order.substr(0, order.find(' ')) + " no such reply\n");
    s.Line();
    s.Hang();
  });
  TRemoteSimBoard board("COM3", TSimBoardReply::Ack, server.Port());
  EXPECT_EQ(board.DevicePath(), "\\\\.\\COM20");
  ASSERT_TRUE(board.WaitForPackets(1, 5000));
  for (int i = 0; i < 100 && !said; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(board.Packets().size(), 1u);
  EXPECT_EQ(board.State().White, 127);
  EXPECT_EQ(board.GarbageBytes(), 0u);
  EXPECT_THROW(board.SetReply(TSimBoardReply::Silent), std::runtime_error);
  // The server has gone: orders return and waits end without it.
  const auto start = std::chrono::steady_clock::now();
  board.Vanish();
  board.Stall(true);
  EXPECT_FALSE(board.WaitForPackets(2, 200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
