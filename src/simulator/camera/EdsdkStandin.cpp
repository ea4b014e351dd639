// The calls the stand-in EDSDK.dll exports in place of the simulator's own
// (StandinExports.cmake maps EdsX to StandinX where one is defined here).
// They make what a test run must see from outside the process visible, then
// pass the call on:
// - the library needs its companion DLL, as the maker's needs its own: the
//   SDK does not start without it;
// - with SULO_STANDIN_JOURNAL naming a file, every property the program sets
//   and the live-view frames it gets are appended to it, one line each:
//     SetPropertyData <id> <param> <size> <32-bit words...> -> <result>
//     EvfFrames <count>          (the 1st, 10th, 100th ... frame downloaded)
//     DownloadComplete -> <result>   (a picture's transfer ended)
//   ids, words and results in hexadecimal (0x%08X), param and sizes decimal.
// The variable is read by this test library only, never by the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "camera/EDSDK.h"
#include "platform/Files.h"
#include "simulator/camera/StandinCompanion.h"

namespace {

std::mutex JournalLock;

void Journal(const std::string& line) {
  const char* path = std::getenv("SULO_STANDIN_JOURNAL");
  if (!path || !*path) return;
  std::lock_guard<std::mutex> lock(JournalLock);
  if (std::FILE* file = OpenFile(path, "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

bool PowerOfTen(std::uint64_t n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

extern "C" {

EdsError EDSAPI StandinInitializeSDK() {
  if (StandinCompanionVersion() != kStandinCompanionVersion) return EDS_ERR_INTERNAL_ERROR;
  return EdsInitializeSDK();
}

EdsError EDSAPI StandinSetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                                       EdsUInt32 inPropertySize, const EdsVoid* inPropertyData) {
  const EdsError result = EdsSetPropertyData(inRef, inPropertyID, inParam, inPropertySize, inPropertyData);
  std::string line = "SetPropertyData " + Hex(inPropertyID) + " " + std::to_string(inParam) + " " +
                     std::to_string(inPropertySize);
  if (inPropertyData) {
    for (EdsUInt32 at = 0; at + 4 <= inPropertySize; at += 4) {
      std::uint32_t word;
      std::memcpy(&word, static_cast<const char*>(inPropertyData) + at, 4);
      line += " " + Hex(word);
    }
  }
  Journal(line + " -> " + Hex(result));
  return result;
}

EdsError EDSAPI StandinDownloadEvfImage(EdsCameraRef inCameraRef, EdsEvfImageRef inEvfImageRef) {
  static std::uint64_t frames = 0;
  const EdsError result = EdsDownloadEvfImage(inCameraRef, inEvfImageRef);
  if (result == EDS_ERR_OK) {
    std::uint64_t count;
    {
      std::lock_guard<std::mutex> lock(JournalLock);
      count = ++frames;
    }
    if (PowerOfTen(count)) Journal("EvfFrames " + std::to_string(count));
  }
  return result;
}

EdsError EDSAPI StandinDownloadComplete(EdsDirectoryItemRef inDirItemRef) {
  const EdsError result = EdsDownloadComplete(inDirItemRef);
  Journal("DownloadComplete -> " + Hex(result));
  return result;
}

}  // extern "C"
