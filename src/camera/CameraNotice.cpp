/*
 * One process-wide notice text behind one mutex; any thread may set it, and each read returns a
 * copy.
 */
#include "camera/CameraNotice.h"

#include <mutex>

namespace {
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::string& Text() {
  static std::string text;
  return text;
}
}  // namespace

void SetCameraNotice(const std::string& text) {
  std::lock_guard guard(Lock());
  Text() = text;
}

std::string CameraNotice() {
  std::lock_guard guard(Lock());
  return Text();
}
