// One camera reached through libgphoto2: finding it, its session, its
// settings by widget name, live view, the shutter, its new files and their
// download. Every member runs on the adapter's worker thread only
// (GPhotoThreads.h); the results are libgphoto2's (GP_OK or a negative
// GP_ERROR_* code), the last failure's text in LastError().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _Camera;
struct _GPContext;
struct _CameraAbilitiesList;
struct _GPPortInfoList;

namespace GPhoto {

struct TFoundCamera {
  std::string Model;
  std::string Port;
};

// A file the camera announced, brought into memory as it was announced:
// libgphoto2 keeps only the last two pictures it brought over, and none once
// the camera is closed.
struct TNewFile {
  std::string Folder;
  std::string Name;  // the library's
  std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
};

// A widget's value as text (a number as an integer's digits) and, for a
// list, its choices in the camera's order.
struct TWidgetValue {
  std::string Value;
  std::vector<std::string> Choices;
};

class TCameraSession {
 public:
  TCameraSession();
  ~TCameraSession();
  TCameraSession(const TCameraSession&) = delete;
  TCameraSession& operator=(const TCameraSession&) = delete;

  // The camera on `port` ("usb:002,004", "ptpip:192.168.1.20"; a PTP/IP
  // address cannot be detected, only reached: something must accept a
  // connection there within NetworkProbeMs) or, for an empty port, the
  // first one detected; the camera open is found as it is. Cheap: the
  // camera is not opened (Open says whether another program holds it or it
  // does not answer). GP_ERROR_MODEL_NOT_FOUND when there is none.
  int Find(const std::string& port, TFoundCamera& found);
  // Opens `camera` unless it is the one open (another one open is closed).
  int Open(const TFoundCamera& camera);
  void Close();
  bool IsOpen() const { return FCamera != nullptr; }

  int Get(const char* widget, TWidgetValue& value);
  // A list's choice or a text by its label; a number for a range, a toggle
  // or a number typed as text.
  int Set(const char* widget, const std::string& value);

  // One live-view frame (a JPEG).
  int Preview(std::vector<std::uint8_t>& frame);
  // Releases the shutter; the picture is announced later by Poll.
  int Trigger();
  // The files the camera announced within `timeoutMs`, each brought into
  // memory at once when `fetch` (else announced without its bytes); stops at
  // the first failure, which it returns.
  int Poll(int timeoutMs, bool fetch, std::vector<TNewFile>& files);

  const std::string& LastError() const { return FLastError; }

 private:
  int Fail(const char* call, int result);
  int Lists();

  _GPContext* FContext = nullptr;
  _Camera* FCamera = nullptr;
  TFoundCamera FOpen;
  std::string FLastError;
};

// libgphoto2 has no PTP/IP discovery: a body on the network is driven as the
// driver's generic PTP/IP camera, which asks the body what it is.
constexpr const char* NetworkModel = "PTP/IP Camera";

inline bool IsNetworkPort(const std::string& port) { return port.rfind("ptpip:", 0) == 0; }

// How long a network camera's port is given to accept a connection.
constexpr int NetworkProbeMs = 300;

// Whether something accepts a connection on a "ptpip:" port within
// `timeoutMs`; any thread.
bool NetworkCameraAnswers(const std::string& port, int timeoutMs);

// Whether a result means the camera is out of reach (unplugged, switched
// off, the network connection lost or silent).
bool CameraGone(int result);

}  // namespace GPhoto
