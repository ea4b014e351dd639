/*
 * Gives the names of the SDK calls the program checks for in the loaded library. The vector is a
 * function-local static: it is built on the first call, and every later call returns the same
 * vector.
 */
#include "camera/EdsdkCalls.h"

const std::vector<std::string>& EdsdkCalls() {
  // In EDSDK.def's order; a test holds the two lists to each other.
  static const std::vector<std::string> calls = {
      "EdsInitializeSDK",
      "EdsTerminateSDK",
      "EdsGetCameraList",
      "EdsGetChildCount",
      "EdsGetChildAtIndex",
      "EdsGetDeviceInfo",
      "EdsRelease",
      "EdsSetPropertyEventHandler",
      "EdsSetObjectEventHandler",
      "EdsSetCameraStateEventHandler",
      "EdsOpenSession",
      "EdsCloseSession",
      "EdsGetPropertyData",
      "EdsSetPropertyData",
      "EdsGetPropertyDesc",
      "EdsSendStatusCommand",
      "EdsSendCommand",
      "EdsSetCapacity",
      "EdsGetDirectoryItemInfo",
      "EdsCreateMemoryStream",
      "EdsSetProgressCallback",
      "EdsDownload",
      "EdsDownloadComplete",
      "EdsDownloadCancel",
      "EdsCreateEvfImageRef",
      "EdsDownloadEvfImage",
      "EdsGetPointer",
      "EdsGetLength",
  };
  // A reference to the static, so callers can keep it for the rest of the process without copying
  // it.
  return calls;
}
