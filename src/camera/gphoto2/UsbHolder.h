// Which program holds a USB camera: the one that has its device node open.
#pragma once

#include <string>

namespace GPhoto {

// The device node of libgphoto2's USB port "usb:BBB,DDD"
// ("/dev/bus/usb/BBB/DDD"); empty for another port.
std::string UsbDeviceNode(const std::string& port);

// The name of a process (as the system lists it) that has `node` open,
// looking under `proc` (the system's /proc); empty when none is seen (a
// process of another user is not).
std::string DeviceHolder(const std::string& node, const std::string& proc = "/proc");

}  // namespace GPhoto
