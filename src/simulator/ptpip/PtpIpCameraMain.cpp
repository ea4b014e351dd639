// sulo_ptpip_camera: the simulated EOS body on a loopback port, for libgphoto2
// and the gphoto2 command ("--port ptpip:127.0.0.1:PORT").
//
//   sulo_ptpip_camera PORT [--control]
//
// Listens on 127.0.0.1:PORT (0: a free port, printed as "port N" first),
// prints "ready" on a line of its own once it listens, and serves one
// connection after another until SIGTERM or SIGINT.
//
// With --control, standard input is a control channel, one word a line, each
// answered "ok <line>" once it took effect ("error <line>" when not
// understood); the end of the input stops the program like a signal:
//   busy N         the next N RemoteReleaseOn answer DeviceBusy (0x2019)
//   silent         requests and new connections are heard and never answered
//   answer         answers again after silent
//   drop-transfer  the next picture data is cut off and the connection closed
//   drop           closes the connection now; the next one is accepted
//   offline        closes the connection and stops listening (refused)
//   online         listens on the same port again
//   quit           stops the program
// and questions about the body, answered "ok <line> <answer>":
//   value CODE     a property's value as a number (CODE in hex, 0xD101)
//   focus          the lens's steps from sharp
//   zoom           the live view's zoom factor and the zoomed area's corner: "F X Y"
//   frames         live-view frames served so far
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "simulator/ptpip/PtpIpServer.h"

namespace {

// Held while a control word is carried out; the server goes only when no
// word is under way, and none is taken after that.
std::mutex ControlLock;
bool Closing = false;

// Carries out a control word; false when it is not understood. `answer`
// takes what a question is answered with.
bool Control(PtpIp::TServer& server, const std::string& line, std::string& answer) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  if (word == "value") {
    std::string code;
    if (!(words >> code)) return false;
    char* end = nullptr;
    const unsigned long number = std::strtoul(code.c_str(), &end, 16);
    if (end == code.c_str() || *end || number > 0xFFFF) return false;
    const auto property = server.Body().Property(static_cast<std::uint16_t>(number));
    if (!property) return false;
    answer = property->Kind == PtpIp::TKind::String ? property->Text : std::to_string(property->Value);
    if (property->Kind == PtpIp::TKind::I32) answer = std::to_string(static_cast<std::int32_t>(property->Value));
  } else if (word == "focus") {
    answer = std::to_string(server.Body().Focus());
  } else if (word == "zoom") {
    const auto [x, y] = server.Body().ZoomPoint();
    answer = std::to_string(server.Body().ZoomFactor()) + " " + std::to_string(x) + " " + std::to_string(y);
  } else if (word == "frames") {
    answer = std::to_string(server.Body().FramesServed());
  } else if (word == "busy") {
    int count = -1;
    if (!(words >> count) || count < 0) return false;
    server.BusyReleases(count);
  } else if (word == "silent") {
    server.SetSilent(true);
  } else if (word == "answer") {
    server.SetSilent(false);
  } else if (word == "drop-transfer") {
    server.DropNextTransfer();
  } else if (word == "drop") {
    server.DropConnection();
  } else if (word == "offline") {
    server.SetOffline(true);
  } else if (word == "online") {
    server.SetOffline(false);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  bool control = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--control") {
      control = true;
    } else {
      char* end = nullptr;
      const long value = std::strtol(arg.c_str(), &end, 10);
      if (end == arg.c_str() || *end || value < 0 || value > 65535 || port >= 0) port = -2;
      else port = int(value);
    }
  }
  if (port < 0) {
    std::fprintf(stderr, "usage: %s PORT [--control]\n", argv[0]);
    return 2;
  }
  // The signals are taken by sigwait below, not by any thread.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  try {
    PtpIp::TServer server(port);
    if (port == 0) std::cout << "port " << server.Port() << '\n';
    std::cout << "ready" << std::endl;
    if (control) {
      std::thread([&server] {
        std::string line;
        while (std::getline(std::cin, line)) {
          if (line == "quit") break;
          std::lock_guard guard(ControlLock);
          if (Closing) return;
          std::string answer;
          const bool done = Control(server, line, answer);
          std::cout << (done ? "ok " : "error ") << line << (answer.empty() ? "" : " " + answer) << std::endl;
        }
        ::kill(::getpid(), SIGTERM);
      }).detach();
    }
    int signal = 0;
    sigwait(&stopping, &signal);
    std::lock_guard guard(ControlLock);
    Closing = true;
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "sulo_ptpip_camera: %s\n", error.what());
    return 1;
  }
  return 0;
}
