// The simulated EOS body over PTP/IP as a process of its own, as libgphoto2
// meets a camera: `sulo_ptpip_camera 0 --control` on a free loopback port,
// its control channel on a pipe (faults, and questions about the body's
// properties, lens and zoom).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

class TPtpIpCameraProcess {
 public:
  explicit TPtpIpCameraProcess(const std::string& program) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    FPid = fork();
    if (FPid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(program.c_str(), program.c_str(), "0", "--control", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    FTo = in[1];
    FFrom = out[0];
    for (;;) {
      const std::string line = ReadLine(10000);
      if (line.rfind("port ", 0) == 0) FPort = std::stoi(line.substr(5));
      if (line == "ready") break;
    }
    if (FPort <= 0) throw std::runtime_error("sulo_ptpip_camera told no port");
  }

  ~TPtpIpCameraProcess() {
    if (FTo >= 0) close(FTo);  // the end of its input stops it
    for (int i = 0; i < 100; ++i) {
      if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
        FPid = -1;
        break;
      }
      usleep(50000);
    }
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FFrom >= 0) close(FFrom);
  }
  TPtpIpCameraProcess(const TPtpIpCameraProcess&) = delete;
  TPtpIpCameraProcess& operator=(const TPtpIpCameraProcess&) = delete;

  int Port() const { return FPort; }
  // The port as libgphoto2 names it.
  std::string Url() const { return "ptpip:127.0.0.1:" + std::to_string(FPort); }

  // Sends a control word and returns its answer (empty for a fault's).
  std::string Control(const std::string& word) {
    const std::string line = word + "\n";
    if (write(FTo, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("control channel closed");
    const std::string answer = ReadLine(10000);
    const std::string ok = "ok " + word;
    if (answer.rfind(ok, 0) != 0) throw std::runtime_error("'" + word + "' answered '" + answer + "'");
    return answer.size() > ok.size() ? answer.substr(ok.size() + 1) : std::string();
  }

  // A property's value (signed ones as signed).
  long Value(std::uint16_t code) {
    char word[32];
    std::snprintf(word, sizeof word, "value 0x%04X", code);
    return std::stol(Control(word));
  }

 private:
  std::string ReadLine(int ms) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{FFrom, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error("sulo_ptpip_camera did not answer");
      char c;
      if (read(FFrom, &c, 1) != 1) throw std::runtime_error("sulo_ptpip_camera ended");
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t FPid = -1;
  int FTo = -1, FFrom = -1;
  int FPort = 0;
};
