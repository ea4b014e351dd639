/*
 * Maps a libgphoto2 USB port to its Linux device node and finds the process that has that node
 * open, by reading the fd links of each numeric /proc entry. The node from UsbDeviceNode is the
 * path DeviceHolder compares against.
 */
#include "camera/gphoto2/UsbHolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace GPhoto {

std::string UsbDeviceNode(const std::string& port) {
  unsigned bus = 0, device = 0;
  char rest = 0;
  // The trailing %c makes the count 3 when anything follows the device number, so "usb:002,004x"
  // gives empty. "usb:002,004" gives bus 2 and device 4, so "/dev/bus/usb/002/004".
  if (std::sscanf(port.c_str(), "usb:%u,%u%c", &bus, &device, &rest) != 2) return {};
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, device);
  return node;
}

std::string DeviceHolder(const std::string& node, const std::string& proc) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path wanted = fs::path(node).lexically_normal();
  // Errors end a scan without throwing. A process whose fd folder cannot be read, such as another
  // user's, stops only its own inner loop.
  for (fs::directory_iterator process(proc, error), end; !error && process != end; process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      std::error_code linkError;
      const fs::path target = fs::read_symlink(fd->path(), linkError);
      if (linkError || target.lexically_normal() != wanted) continue;
      std::ifstream comm(process->path() / "comm");
      std::string name;
      std::getline(comm, name);
      // The first match wins. An empty or unreadable comm gives "pid 1234" instead.
      return name.empty() ? "pid " + pid : name;
    }
  }
  return {};
}

}  // namespace GPhoto
