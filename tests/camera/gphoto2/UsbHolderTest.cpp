// Which program holds a USB camera, read from a process table laid out as
// the system's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "camera/gphoto2/UsbHolder.h"
#include "support/TempDir.h"

using namespace GPhoto;
namespace fs = std::filesystem;

// Bus and device numbers are padded to three digits, so "usb:1,17" becomes /dev/bus/usb/001/017. A
// port missing both numbers, or of another kind, gives an empty string.
TEST(UsbHolder, TheUsbPortNamesItsDeviceNode) {
  EXPECT_EQ(UsbDeviceNode("usb:002,004"), "/dev/bus/usb/002/004");
  EXPECT_EQ(UsbDeviceNode("usb:1,17"), "/dev/bus/usb/001/017");
  EXPECT_EQ(UsbDeviceNode("usb:"), "");
  EXPECT_EQ(UsbDeviceNode("ptpip:127.0.0.1:15740"), "");
}

TEST(UsbHolder, TheProcessWithTheNodeOpenIsNamed) {
  TTempDir proc;
  // Builds one process entry: a comm file holding its name, fd 0 linked to /dev/null, and fd 7
  // linked to the opened node when one is given.
  auto process = [&](const char* pid, const char* name, const char* opened) {
    fs::create_directories(proc.Path() / pid / "fd");
    std::ofstream(proc.Path() / pid / "comm") << name << "\n";
    fs::create_symlink("/dev/null", proc.Path() / pid / "fd" / "0");
    if (opened) fs::create_symlink(opened, proc.Path() / pid / "fd" / "7");
  };
  process("101", "bash", nullptr);
  process("2345", "gvfsd-gphoto2", "/dev/bus/usb/002/004");
  // This entry opens the same node but is not the one expected, so "self" is passed over.
  process("self", "notapid", "/dev/bus/usb/002/004");
  EXPECT_EQ(DeviceHolder("/dev/bus/usb/002/004", proc.Path().string()), "gvfsd-gphoto2");
  EXPECT_EQ(DeviceHolder("/dev/bus/usb/002/005", proc.Path().string()), "");
}
