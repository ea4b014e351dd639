// The camera SDK's calls (camera/EDSDK.h) over libgphoto2.
//
// References are numbers handed out once and looked up in a table, never
// dereferenced: a stale or made-up reference is answered with
// EDS_ERR_INVALID_HANDLE. The table and the registered handlers are guarded
// by one lock, never held while libgphoto2 or a handler runs. Every
// libgphoto2 call runs on the worker (GPhotoThreads.h); so do the session's
// own settings below, which only the worker touches.
//
// What the SDK does that the library cannot (EDS_ERR_NOT_SUPPORTED): the
// picture style's parameters (contrast, sharpness, saturation, colour tone:
// the library's EOS driver has no setting for them), a picture kept both on
// the card and on the computer, and depth-of-field preview in live view.
#include <gphoto2/gphoto2.h>
#include <locale.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "camera/CameraNotice.h"
#include "camera/EDSDK.h"
#include "camera/gphoto2/GPhotoCamera.h"
#include "camera/gphoto2/GPhotoLabels.h"
#include "camera/gphoto2/GPhotoThreads.h"
#include "camera/gphoto2/UsbHolder.h"
#include "configuration/Configuration.h"
#include "logging/Log.h"

namespace GPhoto {
namespace {

using TBytes = std::vector<std::uint8_t>;
using TClock = std::chrono::steady_clock;

enum class TKind { CameraList, Camera, Stream, EvfImage, DirItem };

struct TObject {
  TKind Kind = TKind::Stream;
  int RefCount = 1;
  std::vector<TFoundCamera> Cameras;  // camera list
  TFoundCamera Camera;                // camera
  // Camera: it went out of reach since it was taken. As with the maker's
  // library, nothing but the release is honoured on it then; the camera is
  // reached again through a new camera list.
  bool ShutDown = false;
  TBytes Data;  // stream
  EdsProgressCallback Progress = nullptr;
  EdsVoid* ProgressContext = nullptr;
  std::uintptr_t Stream = 0;  // live-view image: the stream it fills
  TNewFile File;              // directory item, with its bytes
};

// How long the worker waits between calls before it asks the camera for its
// events; how often it asks while no picture is awaited; how long a picture
// is awaited after the shutter.
constexpr auto IdleWait = std::chrono::milliseconds(20);
constexpr auto PollInterval = std::chrono::milliseconds(500);
constexpr auto PictureWait = std::chrono::seconds(30);

struct TAdapter {
  std::mutex Lock;
  bool SdkUp = false;
  std::unordered_map<std::uintptr_t, TObject> Objects;
  std::uintptr_t NextId = 1;
  EdsPropertyEventHandler PropertyHandler = nullptr;
  EdsVoid* PropertyContext = nullptr;
  EdsObjectEventHandler ObjectHandler = nullptr;
  EdsVoid* ObjectContext = nullptr;
  EdsStateEventHandler StateHandler = nullptr;
  EdsVoid* StateContext = nullptr;

  TWorker Worker;
  TEventThread Events;

  // The worker's own.
  std::unique_ptr<TCameraSession> Session;
  locale_t CLocale = nullptr;
  std::uintptr_t SessionCamera = 0;  // the camera reference whose session is open
  EdsUInt32 SaveTo = 1;              // kEdsSaveTo_Camera
  EdsUInt32 EvfOutput = 0;
  EdsUInt32 Zoom = kEdsEvfZoom_Fit;
  EdsPoint ZoomPosition{0, 0};
  TClock::time_point AwaitUntil{};
  TClock::time_point LastPoll{};
  // The shots taken in this process (never reset: a reconnected camera's
  // names do not repeat), and the kinds of file the last one brought.
  unsigned Shot = 0;
  std::set<std::string> ShotFiles;
};

// Never destroyed: callers may outlive static destruction.
TAdapter& A() {
  static TAdapter* adapter = new TAdapter;
  return *adapter;
}

std::uintptr_t Id(EdsBaseRef ref) { return reinterpret_cast<std::uintptr_t>(ref); }

// The table; the caller holds the lock.
EdsBaseRef NewObject(TAdapter& a, TObject object) {
  const std::uintptr_t id = a.NextId++;
  a.Objects.emplace(id, std::move(object));
  return reinterpret_cast<EdsBaseRef>(id);
}

TObject* Find(TAdapter& a, EdsBaseRef ref, TKind kind) {
  auto it = a.Objects.find(Id(ref));
  return it != a.Objects.end() && it->second.Kind == kind ? &it->second : nullptr;
}

// ------------------------------------------------------------------ operator notices

std::string NotFoundNotice(const std::string& port) {
  if (port.empty())
    return "카메라를 찾지 못했습니다. 카메라의 전원이 켜져 있는지, USB 케이블이 컴퓨터에 연결되어 있는지 "
           "확인하세요.";
  return "설정 파일에 적힌 포트(" + port +
         ")에서 카메라를 찾지 못했습니다. 카메라의 전원과 연결을 확인하고, 설정 파일의 [Camera] 항목의 Port 값을 "
         "확인하세요.";
}

std::string ClaimedNotice(const std::string& port) {
  const std::string holder = DeviceHolder(UsbDeviceNode(port));
  return "카메라를 다른 프로그램" + (holder.empty() ? std::string() : "(" + holder + ")") +
         "이 쓰고 있어서 연결하지 못했습니다. 데스크톱이 카메라를 사진 저장 장치로 연결하면"
         "(gvfs-gphoto2-volume-monitor) 이렇게 됩니다. 파일 관리자에서 카메라를 꺼내거나 터미널에서 "
         "'gio mount -s gphoto2' 를 실행한 뒤 카메라를 껐다 켜세요. 다시 그러지 않게 하려면 터미널에서 "
         "'systemctl --user mask --now gvfs-gphoto2-volume-monitor' 를 한 번 실행하세요.";
}

// ------------------------------------------------------------------ the worker's side

// The worker runs the library in the C locale, whatever the program's:
// libgphoto2 translates its labels through the thread's locale and prints
// its numbers in it. And a network camera that goes away mid-write must not
// end the program: SIGPIPE is blocked on this thread (the one that writes to
// the camera's socket), so the write fails with EPIPE and the camera is
// found gone instead.
void PrepareWorkerThread(TAdapter& a) {
  if (!a.CLocale) a.CLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (a.CLocale) uselocale(a.CLocale);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// The camera went out of reach: its session ends, its reference is dead,
// and the caller's state handler hears of it. The files it announced were
// brought over with their announcement and can still be downloaded.
void CameraGoneNow(TAdapter& a) {
  Trace("gphoto2: the camera is gone");
  a.Session->Close();
  a.AwaitUntil = {};
  EdsStateEventHandler handler;
  EdsVoid* context;
  {
    std::lock_guard guard(a.Lock);
    if (auto it = a.Objects.find(a.SessionCamera); it != a.Objects.end()) it->second.ShutDown = true;
    handler = a.StateHandler;
    context = a.StateContext;
  }
  a.SessionCamera = 0;
  if (handler) a.Events.Post([handler, context] { handler(kEdsStateEvent_Shutdown, 0, context); });
}

// A libgphoto2 result as the SDK's; a camera out of reach is told as well.
EdsError Result(TAdapter& a, int result) {
  if (result >= GP_OK) return EDS_ERR_OK;
  if (CameraGone(result)) {
    CameraGoneNow(a);
    return EDS_ERR_DEVICE_NOT_FOUND;
  }
  switch (result) {
    case GP_ERROR_CAMERA_BUSY: return EDS_ERR_DEVICE_BUSY;
    case GP_ERROR_NOT_SUPPORTED: return EDS_ERR_NOT_SUPPORTED;
    case GP_ERROR_BAD_PARAMETERS: return EDS_ERR_INVALID_PARAMETER;
    default: return EDS_ERR_INTERNAL_ERROR;
  }
}

// A directory item's name: "IMG_0001.CR2", "IMG_0001.JPG". libgphoto2
// names a shot's files from a counter of files (capt0000.cr2,
// capt0001.jpg) that starts again with each session; the booth pairs a RAW
// file with its JPEG by the name's stem, so both files of one shot take the
// shot's number. A second file of a kind already brought for the shot is a
// shot of its own (the body's own shutter button).
std::string ShotName(TAdapter& a, const std::string& libraryName) {
  const auto dot = libraryName.rfind('.');
  std::string extension = dot == std::string::npos ? "JPG" : libraryName.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (a.Shot == 0 || !a.ShotFiles.insert(extension).second) {
    ++a.Shot;
    a.ShotFiles = {extension};
  }
  char name[32];
  std::snprintf(name, sizeof name, "IMG_%04u.%s", a.Shot, extension.c_str());
  return name;
}

void Announce(TAdapter& a, TNewFile file) {
  const std::string library = file.Folder + "/" + file.Name;
  file.Name = ShotName(a, file.Name);
  EdsObjectEventHandler handler;
  EdsVoid* context;
  EdsBaseRef item;
  {
    std::lock_guard guard(a.Lock);
    handler = a.ObjectHandler;
    context = a.ObjectContext;
    if (!handler) return;  // nobody listens: the camera keeps the file
    TObject object;
    object.Kind = TKind::DirItem;
    object.File = file;
    item = NewObject(a, std::move(object));
  }
  Trace("gphoto2: new file " + library + " as " + file.Name);
  a.Events.Post([handler, item, context] { handler(kEdsObjectEvent_DirItemRequestTransfer, item, context); });
}

// Between calls: the camera's events, often while a picture is awaited.
void Idle(TAdapter& a) {
  if (!a.Session || !a.Session->IsOpen()) return;
  const auto now = TClock::now();
  const bool awaiting = now < a.AwaitUntil;
  if (!awaiting && now - a.LastPoll < PollInterval) return;
  a.LastPoll = now;
  std::vector<TNewFile> files;
  // Pictures the card keeps are the camera's: only those for the computer
  // are brought over and announced.
  const bool forHost = a.SaveTo & kEdsSaveTo_Host;
  const int r = a.Session->Poll(awaiting ? 50 : 10, forHost, files);
  for (const TNewFile& file : files) {
    if (!forHost || !file.Bytes) continue;
    a.AwaitUntil = {};
    Announce(a, file);
  }
  if (r < GP_OK) Result(a, r);
}

// Runs `body` on the worker for a camera in session: EDS_ERR_OK or the
// answer to an unusable reference or a session that is not open.
template <class F>
EdsError InSession(EdsBaseRef camera, F body) {
  TAdapter& a = A();
  {
    std::lock_guard guard(a.Lock);
    if (!a.SdkUp) return EDS_ERR_INTERNAL_ERROR;
    TObject* object = Find(a, camera, TKind::Camera);
    if (!object) return EDS_ERR_INVALID_HANDLE;
    if (object->ShutDown) return EDS_ERR_DEVICE_NOT_FOUND;
  }
  EdsError err = EDS_ERR_SESSION_NOT_OPEN;
  a.Worker.Run([&] {
    if (a.Session && a.Session->IsOpen() && a.SessionCamera == Id(camera)) err = body(a);
  });
  return err;
}

bool IsFourByte(EdsPropertyID id) {
  return id != kEdsPropID_WhiteBalanceShift && id != kEdsPropID_Evf_ZoomPosition && id != kEdsPropID_PictureStyleDesc;
}

EdsError GetValue(TAdapter& a, EdsPropertyID id, EdsUInt32& out) {
  switch (id) {
    case kEdsPropID_SaveTo: out = a.SaveTo; return EDS_ERR_OK;
    case kEdsPropID_Evf_OutputDevice: out = a.EvfOutput; return EDS_ERR_OK;
    // Never switched on here, and the library has no switch for it.
    case kEdsPropID_Evf_DepthOfFieldPreview: out = kEdsEvfDepthOfFieldPreview_OFF; return EDS_ERR_OK;
    // The library sets the zoom and never reads it back: the last one set.
    case kEdsPropID_Evf_Zoom: out = a.Zoom; return EDS_ERR_OK;
    default: break;
  }
  const char* widget = WidgetOf(id);
  if (!widget) return EDS_ERR_NOT_SUPPORTED;
  TWidgetValue value;
  const int r = a.Session->Get(widget, value);
  if (r < GP_OK) {
    // A body without the EVF mode setting is switched to live view by the
    // library itself before its first frame.
    if (id == kEdsPropID_Evf_Mode && !CameraGone(r)) {
      out = 1;
      return EDS_ERR_OK;
    }
    return Result(a, r);
  }
  const auto code = CodeOf(id, value.Value, value.Choices);
  if (!code) {
    Trace(std::string("gphoto2: ") + widget + " is '" + value.Value + "', which has no code");
    return EDS_ERR_PROPERTIES_UNAVAILABLE;
  }
  out = static_cast<EdsUInt32>(*code);
  return EDS_ERR_OK;
}

// Sets a widget to the choice standing for `code`, or to the number itself
// where the widget takes numbers.
EdsError SetChoice(TAdapter& a, EdsPropertyID id, const char* widget, EdsInt32 code) {
  TWidgetValue value;
  if (int r = a.Session->Get(widget, value); r < GP_OK) return Result(a, r);
  std::string label;
  if (value.Choices.empty()) {
    label = std::to_string(code);
  } else if (auto choice = ChoiceFor(id, code, value.Choices)) {
    label = *choice;
  } else {
    Trace(std::string("gphoto2: ") + widget + " offers no choice for " + std::to_string(code));
    return EDS_ERR_INVALID_PARAMETER;
  }
  return Result(a, a.Session->Set(widget, label));
}

EdsError SetValue(TAdapter& a, EdsPropertyID id, EdsUInt32 value) {
  switch (id) {
    case kEdsPropID_SaveTo: {
      // The library keeps a picture either on the card or in the body's
      // memory for the computer, not both.
      const char* target = value == kEdsSaveTo_Host ? "Internal RAM" : value == 1 ? "Memory card" : nullptr;
      if (!target) return value == 3 ? EDS_ERR_NOT_SUPPORTED : EDS_ERR_INVALID_PARAMETER;
      const EdsError err = Result(a, a.Session->Set("capturetarget", target));
      if (err == EDS_ERR_OK) a.SaveTo = value;
      return err;
    }
    case kEdsPropID_Evf_OutputDevice: {
      const EdsError err = Result(a, a.Session->Set("viewfinder", (value & kEdsEvfOutputDevice_PC) ? "1" : "0"));
      if (err == EDS_ERR_OK) a.EvfOutput = value;
      return err;
    }
    case kEdsPropID_Evf_Mode: {
      TWidgetValue mode;
      if (a.Session->Get("evfmode", mode) < GP_OK) return value <= 1 ? EDS_ERR_OK : EDS_ERR_INVALID_PARAMETER;
      return SetChoice(a, id, "evfmode", static_cast<EdsInt32>(value));
    }
    case kEdsPropID_Evf_DepthOfFieldPreview:
      return value == kEdsEvfDepthOfFieldPreview_OFF ? EDS_ERR_OK : EDS_ERR_NOT_SUPPORTED;
    case kEdsPropID_Evf_Zoom: {
      if (value != 1 && value != 5 && value != 10) return EDS_ERR_INVALID_PARAMETER;
      const EdsError err = Result(a, a.Session->Set("eoszoom", std::to_string(value)));
      if (err == EDS_ERR_OK) a.Zoom = value;
      return err;
    }
    default:
      break;
  }
  const char* widget = WidgetOf(id);
  if (!widget) return EDS_ERR_NOT_SUPPORTED;
  return SetChoice(a, id, widget, static_cast<EdsInt32>(value));
}

}  // namespace
}  // namespace GPhoto

using namespace GPhoto;

extern "C" {

EdsError EDSAPI EdsInitializeSDK() {
  TAdapter& a = A();
  {
    std::lock_guard guard(a.Lock);
    if (a.SdkUp) return EDS_ERR_OK;
    a.SdkUp = true;
  }
  a.Events.Start();
  a.Worker.SetIdleWait(IdleWait);
  a.Worker.Start([&a] { Idle(a); });
  a.Worker.Run([&a] {
    PrepareWorkerThread(a);
    a.Session = std::make_unique<TCameraSession>();
  });
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsTerminateSDK() {
  TAdapter& a = A();
  if (a.Events.OnThisThread() || a.Worker.OnThisThread()) return EDS_ERR_INTERNAL_ERROR;
  {
    std::lock_guard guard(a.Lock);
    if (!a.SdkUp) return EDS_ERR_INTERNAL_ERROR;
    a.SdkUp = false;
  }
  a.Worker.Run([&a] {
    a.Session.reset();  // closes the camera
    a.SessionCamera = 0;
    a.AwaitUntil = {};
  });
  a.Worker.Stop();
  a.Events.Stop();
  std::lock_guard guard(a.Lock);
  a.Objects.clear();
  a.PropertyHandler = nullptr;
  a.ObjectHandler = nullptr;
  a.StateHandler = nullptr;
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsGetCameraList(EdsCameraListRef* outCameraListRef) {
  if (!outCameraListRef) return EDS_ERR_INVALID_POINTER;
  TAdapter& a = A();
  {
    std::lock_guard guard(a.Lock);
    if (!a.SdkUp) return EDS_ERR_INTERNAL_ERROR;
  }
  const std::string port = TConfiguration::FInstance ? TConfiguration::FInstance->General().CameraPort : "";
  TObject list;
  list.Kind = TKind::CameraList;
  // Cheap, as it is asked from the UI thread: the camera is only detected
  // (or, on the network, something accepts a connection on its port); the
  // session's opening finds out whether it is held or answers.
  if (IsNetworkPort(port)) {
    if (NetworkCameraAnswers(port, NetworkProbeMs))
      list.Cameras.push_back({NetworkModel, port});
    else
      SetCameraNotice(NotFoundNotice(port));
  } else {
    const bool ran = a.Worker.Run([&] {
      TFoundCamera found;
      if (a.Session->Find(port, found) >= GP_OK) list.Cameras.push_back(found);
    });
    if (ran && list.Cameras.empty()) SetCameraNotice(NotFoundNotice(port));
  }
  std::lock_guard guard(a.Lock);
  *outCameraListRef = NewObject(a, std::move(list));
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsGetChildCount(EdsBaseRef inRef, EdsUInt32* outCount) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* list = Find(a, inRef, TKind::CameraList);
  if (!list) return EDS_ERR_INVALID_HANDLE;
  if (!outCount) return EDS_ERR_INVALID_POINTER;
  *outCount = static_cast<EdsUInt32>(list->Cameras.size());
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsGetChildAtIndex(EdsBaseRef inRef, EdsInt32 inIndex, EdsBaseRef* outRef) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* list = Find(a, inRef, TKind::CameraList);
  if (!list) return EDS_ERR_INVALID_HANDLE;
  if (!outRef) return EDS_ERR_INVALID_POINTER;
  if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= list->Cameras.size()) return EDS_ERR_INVALID_INDEX;
  TObject camera;
  camera.Kind = TKind::Camera;
  camera.Camera = list->Cameras[static_cast<std::size_t>(inIndex)];
  *outRef = NewObject(a, std::move(camera));
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsGetDeviceInfo(EdsCameraRef inCameraRef, EdsDeviceInfo* outDeviceInfo) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* camera = Find(a, inCameraRef, TKind::Camera);
  if (!camera) return EDS_ERR_INVALID_HANDLE;
  if (!outDeviceInfo) return EDS_ERR_INVALID_POINTER;
  std::memset(outDeviceInfo, 0, sizeof *outDeviceInfo);
  std::snprintf(outDeviceInfo->szPortName, EDS_MAX_NAME, "%s", camera->Camera.Port.c_str());
  std::snprintf(outDeviceInfo->szDeviceDescription, EDS_MAX_NAME, "%s", camera->Camera.Model.c_str());
  outDeviceInfo->deviceSubType = 1;  // a body of the current protocol
  return EDS_ERR_OK;
}

EdsUInt32 EDSAPI EdsRelease(EdsBaseRef inRef) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  auto it = a.Objects.find(Id(inRef));
  if (it == a.Objects.end()) return 0xFFFFFFFF;
  const int left = --it->second.RefCount;
  if (left <= 0) a.Objects.erase(it);
  return static_cast<EdsUInt32>(left < 0 ? 0 : left);
}

EdsError EDSAPI EdsSetPropertyEventHandler(EdsCameraRef inCameraRef, EdsPropertyEvent inEvent,
                                           EdsPropertyEventHandler inHandler, EdsVoid* inContext) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  if (!Find(a, inCameraRef, TKind::Camera)) return EDS_ERR_INVALID_HANDLE;
  if (inEvent != kEdsPropertyEvent_All) return EDS_ERR_INVALID_PARAMETER;
  a.PropertyHandler = inHandler;
  a.PropertyContext = inContext;
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsSetObjectEventHandler(EdsCameraRef inCameraRef, EdsObjectEvent inEvent,
                                         EdsObjectEventHandler inHandler, EdsVoid* inContext) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  if (!Find(a, inCameraRef, TKind::Camera)) return EDS_ERR_INVALID_HANDLE;
  if (inEvent != kEdsObjectEvent_All && inEvent != kEdsObjectEvent_DirItemRequestTransfer)
    return EDS_ERR_INVALID_PARAMETER;
  a.ObjectHandler = inHandler;
  a.ObjectContext = inContext;
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsSetCameraStateEventHandler(EdsCameraRef inCameraRef, EdsStateEvent inEvent,
                                              EdsStateEventHandler inHandler, EdsVoid* inContext) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  if (!Find(a, inCameraRef, TKind::Camera)) return EDS_ERR_INVALID_HANDLE;
  if (inEvent != kEdsStateEvent_All && inEvent != kEdsStateEvent_Shutdown) return EDS_ERR_INVALID_PARAMETER;
  a.StateHandler = inHandler;
  a.StateContext = inContext;
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsOpenSession(EdsCameraRef inCameraRef) {
  TAdapter& a = A();
  TFoundCamera wanted;
  {
    std::lock_guard guard(a.Lock);
    if (!a.SdkUp) return EDS_ERR_INTERNAL_ERROR;
    TObject* camera = Find(a, inCameraRef, TKind::Camera);
    if (!camera) return EDS_ERR_INVALID_HANDLE;
    if (camera->ShutDown) return EDS_ERR_DEVICE_NOT_FOUND;
    wanted = camera->Camera;
  }
  EdsError err = EDS_ERR_INTERNAL_ERROR;
  a.Worker.Run([&] {
    const int r = a.Session->Open(wanted);
    if (r < GP_OK) {
      const std::string port =
          TConfiguration::FInstance ? TConfiguration::FInstance->General().CameraPort : std::string();
      SetCameraNotice(r == GP_ERROR_IO_USB_CLAIM ? ClaimedNotice(wanted.Port) : NotFoundNotice(port));
      // Not reached: a camera that never opened is not "gone".
      err = r == GP_ERROR_CAMERA_BUSY ? EDS_ERR_DEVICE_BUSY : EDS_ERR_DEVICE_NOT_FOUND;
      return;
    }
    SetCameraNotice("");
    if (a.SessionCamera != Id(inCameraRef)) {
      // A new session: the body shows its live view on its own screen and
      // keeps its pictures on its card until told otherwise.
      a.SessionCamera = Id(inCameraRef);
      a.SaveTo = 1;
      a.EvfOutput = 1;
      a.Zoom = kEdsEvfZoom_Fit;
      a.ZoomPosition = {0, 0};
      a.AwaitUntil = {};
    }
    err = EDS_ERR_OK;
  });
  return err;
}

EdsError EDSAPI EdsCloseSession(EdsCameraRef inCameraRef) {
  return InSession(inCameraRef, [](TAdapter& a) {
    a.Session->Close();
    a.SessionCamera = 0;
    a.AwaitUntil = {};
    return EDS_ERR_OK;
  });
}

EdsError EDSAPI EdsGetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                                   EdsUInt32 inPropertySize, EdsVoid* outPropertyData) {
  if (!outPropertyData) return EDS_ERR_INVALID_POINTER;
  if (inPropertyID == kEdsPropID_PictureStyleDesc) {
    // The library has no setting for a style's parameters.
    return InSession(inRef, [](TAdapter&) { return EDS_ERR_NOT_SUPPORTED; });
  }
  const EdsUInt32 needed = IsFourByte(inPropertyID) ? 4 : 8;
  if (inPropertySize < needed) return EDS_ERR_INVALID_LENGTH;
  if (inParam != 0) return EDS_ERR_INVALID_PARAMETER;
  return InSession(inRef, [&](TAdapter& a) -> EdsError {
    if (inPropertyID == kEdsPropID_Evf_ZoomPosition) {
      // The library moves the zoomed area and never reads it back: the last position set.
      std::memcpy(outPropertyData, &a.ZoomPosition, sizeof a.ZoomPosition);
      return EDS_ERR_OK;
    }
    if (inPropertyID == kEdsPropID_WhiteBalanceShift) {
      EdsInt32 pair[2] = {0, 0};
      const char* widgets[2] = {"whitebalanceadjusta", "whitebalanceadjustb"};  // blue-amber, green-magenta
      for (int i = 0; i < 2; ++i) {
        TWidgetValue value;
        if (int r = a.Session->Get(widgets[i], value); r < GP_OK) return Result(a, r);
        const auto shift = CodeOf(kEdsPropID_WhiteBalanceShift, value.Value);
        if (!shift) return EDS_ERR_PROPERTIES_UNAVAILABLE;
        pair[i] = *shift;
      }
      std::memcpy(outPropertyData, pair, sizeof pair);
      return EDS_ERR_OK;
    }
    EdsUInt32 value = 0;
    const EdsError err = GetValue(a, inPropertyID, value);
    if (err == EDS_ERR_OK) std::memcpy(outPropertyData, &value, 4);
    return err;
  });
}

EdsError EDSAPI EdsSetPropertyData(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsInt32 inParam,
                                   EdsUInt32 inPropertySize, const EdsVoid* inPropertyData) {
  if (!inPropertyData) return EDS_ERR_INVALID_POINTER;
  if (inPropertyID == kEdsPropID_PictureStyleDesc)
    return InSession(inRef, [](TAdapter&) { return EDS_ERR_NOT_SUPPORTED; });
  const EdsUInt32 needed = IsFourByte(inPropertyID) ? 4 : 8;
  if (inPropertySize < needed) return EDS_ERR_INVALID_LENGTH;
  if (inParam != 0) return EDS_ERR_INVALID_PARAMETER;
  return InSession(inRef, [&](TAdapter& a) -> EdsError {
    if (inPropertyID == kEdsPropID_Evf_ZoomPosition) {
      EdsPoint point;
      std::memcpy(&point, inPropertyData, sizeof point);
      const EdsError err = Result(
          a, a.Session->Set("eoszoomposition", std::to_string(point.x) + "," + std::to_string(point.y)));
      if (err == EDS_ERR_OK) a.ZoomPosition = point;
      return err;
    }
    if (inPropertyID == kEdsPropID_WhiteBalanceShift) {
      EdsInt32 pair[2];
      std::memcpy(pair, inPropertyData, sizeof pair);
      const char* widgets[2] = {"whitebalanceadjusta", "whitebalanceadjustb"};
      for (int i = 0; i < 2; ++i)
        if (EdsError err = SetChoice(a, kEdsPropID_WhiteBalanceShift, widgets[i], pair[i])) return err;
      return EDS_ERR_OK;
    }
    EdsUInt32 value;
    std::memcpy(&value, inPropertyData, 4);
    return SetValue(a, inPropertyID, value);
  });
}

EdsError EDSAPI EdsGetPropertyDesc(EdsBaseRef inRef, EdsPropertyID inPropertyID, EdsPropertyDesc* outPropertyDesc) {
  if (!outPropertyDesc) return EDS_ERR_INVALID_POINTER;
  return InSession(inRef, [&](TAdapter& a) -> EdsError {
    const char* widget = WidgetOf(inPropertyID);
    if (!widget) return EDS_ERR_NOT_SUPPORTED;
    TWidgetValue value;
    if (int r = a.Session->Get(widget, value); r < GP_OK) return Result(a, r);
    if (value.Choices.empty()) return EDS_ERR_PROPERTIES_UNAVAILABLE;
    std::memset(outPropertyDesc, 0, sizeof *outPropertyDesc);
    outPropertyDesc->form = 1;
    outPropertyDesc->access = 1;
    for (const std::string& choice : value.Choices) {
      if (outPropertyDesc->numElements == 128) break;
      if (auto code = CodeOf(inPropertyID, choice, value.Choices))
        outPropertyDesc->propDesc[outPropertyDesc->numElements++] = *code;
    }
    return EDS_ERR_OK;
  });
}

// libgphoto2's driver locks the body's own controls itself around what needs
// them, and tells the body the computer's free space itself before a
// picture is taken into its memory: both are accepted and need no call.
EdsError EDSAPI EdsSendStatusCommand(EdsCameraRef inCameraRef, EdsCameraStatusCommand inStatusCommand,
                                     EdsInt32) {
  if (inStatusCommand != kEdsCameraStatusCommand_UILock && inStatusCommand != kEdsCameraStatusCommand_UIUnLock)
    return EDS_ERR_INVALID_PARAMETER;
  return InSession(inCameraRef, [](TAdapter&) { return EDS_ERR_OK; });
}

EdsError EDSAPI EdsSetCapacity(EdsCameraRef inCameraRef, EdsCapacity inCapacity) {
  if (inCapacity.bytesPerSector <= 0 || inCapacity.numberOfFreeClusters < 0) return EDS_ERR_INVALID_PARAMETER;
  return InSession(inCameraRef, [](TAdapter&) { return EDS_ERR_OK; });
}

EdsError EDSAPI EdsSendCommand(EdsCameraRef inCameraRef, EdsCameraCommand inCommand, EdsInt32 inParam) {
  return InSession(inCameraRef, [&](TAdapter& a) -> EdsError {
    if (inCommand == kEdsCameraCommand_TakePicture) {
      if (inParam != 0) return EDS_ERR_INVALID_PARAMETER;
      const EdsError err = Result(a, a.Session->Trigger());
      if (err == EDS_ERR_OK) {
        ++a.Shot;
        a.ShotFiles.clear();
      }
      if (err == EDS_ERR_OK && (a.SaveTo & kEdsSaveTo_Host)) a.AwaitUntil = TClock::now() + PictureWait;
      return err;
    }
    if (inCommand == kEdsCameraCommand_DriveLensEvf) {
      if (!(a.EvfOutput & kEdsEvfOutputDevice_PC)) return EDS_ERR_NOT_SUPPORTED;
      const char* step = nullptr;
      switch (inParam) {
        case 0x0001: step = "Near 1"; break;
        case 0x0002: step = "Near 2"; break;
        case 0x0003: step = "Near 3"; break;
        case 0x8001: step = "Far 1"; break;
        case 0x8002: step = "Far 2"; break;
        case 0x8003: step = "Far 3"; break;
        default: return EDS_ERR_INVALID_PARAMETER;
      }
      return Result(a, a.Session->Set("manualfocusdrive", step));
    }
    return EDS_ERR_NOT_SUPPORTED;
  });
}

EdsError EDSAPI EdsGetDirectoryItemInfo(EdsDirectoryItemRef inDirItemRef, EdsDirectoryItemInfo* outDirItemInfo) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* item = Find(a, inDirItemRef, TKind::DirItem);
  if (!item) return EDS_ERR_INVALID_HANDLE;
  if (!outDirItemInfo) return EDS_ERR_INVALID_POINTER;
  std::memset(outDirItemInfo, 0, sizeof *outDirItemInfo);
  outDirItemInfo->size = item->File.Bytes ? item->File.Bytes->size() : 0;
  std::snprintf(outDirItemInfo->szFileName, EDS_MAX_NAME, "%s", item->File.Name.c_str());
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsCreateMemoryStream(EdsUInt64 inBufferSize, EdsStreamRef* outStream) {
  if (!outStream) return EDS_ERR_INVALID_POINTER;
  if (inBufferSize > (1ull << 31)) return EDS_ERR_INVALID_LENGTH;
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  if (!a.SdkUp) return EDS_ERR_INTERNAL_ERROR;
  TObject stream;
  stream.Kind = TKind::Stream;
  stream.Data.reserve(static_cast<std::size_t>(inBufferSize));
  *outStream = NewObject(a, std::move(stream));
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsSetProgressCallback(EdsBaseRef inRef, EdsProgressCallback inProgressCallback,
                                       EdsProgressOption inProgressOption, EdsVoid* inContext) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* stream = Find(a, inRef, TKind::Stream);
  if (!stream) return EDS_ERR_INVALID_HANDLE;
  if (inProgressOption > 2) return EDS_ERR_INVALID_PARAMETER;
  stream->Progress = inProgressOption == 0 ? nullptr : inProgressCallback;
  stream->ProgressContext = inContext;
  return EDS_ERR_OK;
}

// The picture was brought into memory with its announcement: it is handed
// over from there, even when the camera has gone since, its progress told
// as it is copied.
EdsError EDSAPI EdsDownload(EdsDirectoryItemRef inDirItemRef, EdsUInt64 inReadSize, EdsStreamRef outStream) {
  TAdapter& a = A();
  std::shared_ptr<const TBytes> bytes;
  EdsProgressCallback progress;
  EdsVoid* context;
  {
    std::lock_guard guard(a.Lock);
    if (!a.SdkUp) return EDS_ERR_INTERNAL_ERROR;
    TObject* item = Find(a, inDirItemRef, TKind::DirItem);
    TObject* stream = Find(a, outStream, TKind::Stream);
    if (!item || !stream) return EDS_ERR_INVALID_HANDLE;
    bytes = item->File.Bytes;
    if (!bytes) return EDS_ERR_DEVICE_NOT_FOUND;
    if (inReadSize > bytes->size()) return EDS_ERR_INVALID_LENGTH;
    progress = stream->Progress;
    context = stream->ProgressContext;
  }
  constexpr std::size_t Step = 1 << 20;
  const std::size_t size = inReadSize ? static_cast<std::size_t>(inReadSize) : bytes->size();
  TBytes copy;
  copy.reserve(size);
  int told = -1;
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(Step, size - done);
    copy.insert(copy.end(), bytes->begin() + done, bytes->begin() + done + n);
    done += n;
    const int percent = static_cast<int>(done * 100 / size);
    if (progress && percent != told) {
      EdsBool cancel = 0;
      progress(static_cast<EdsUInt32>(percent), context, &cancel);
      told = percent;
    }
  }
  if (progress && told != 100) {
    EdsBool cancel = 0;
    progress(100, context, &cancel);
  }
  std::lock_guard guard(a.Lock);
  TObject* stream = Find(a, outStream, TKind::Stream);
  if (!stream) return EDS_ERR_INVALID_HANDLE;
  stream->Data = std::move(copy);
  return EDS_ERR_OK;
}

// The library let the body's memory go of the picture when it was brought over.
EdsError EDSAPI EdsDownloadComplete(EdsDirectoryItemRef inDirItemRef) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  return Find(a, inDirItemRef, TKind::DirItem) ? EDS_ERR_OK : EDS_ERR_INVALID_HANDLE;
}

EdsError EDSAPI EdsDownloadCancel(EdsDirectoryItemRef inDirItemRef) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  return Find(a, inDirItemRef, TKind::DirItem) ? EDS_ERR_OK : EDS_ERR_INVALID_HANDLE;
}

EdsError EDSAPI EdsCreateEvfImageRef(EdsStreamRef inStreamRef, EdsEvfImageRef* outEvfImageRef) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  if (!Find(a, inStreamRef, TKind::Stream)) return EDS_ERR_INVALID_HANDLE;
  if (!outEvfImageRef) return EDS_ERR_INVALID_POINTER;
  TObject image;
  image.Kind = TKind::EvfImage;
  image.Stream = Id(inStreamRef);
  *outEvfImageRef = NewObject(a, std::move(image));
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsDownloadEvfImage(EdsCameraRef inCameraRef, EdsEvfImageRef inEvfImageRef) {
  TAdapter& a = A();
  std::uintptr_t streamId;
  {
    std::lock_guard guard(a.Lock);
    TObject* image = Find(a, inEvfImageRef, TKind::EvfImage);
    if (!image) return EDS_ERR_INVALID_HANDLE;
    streamId = image->Stream;
  }
  TBytes frame;
  const EdsError err = InSession(inCameraRef, [&](TAdapter& s) -> EdsError {
    if (!(s.EvfOutput & kEdsEvfOutputDevice_PC)) return EDS_ERR_OBJECT_NOTREADY;
    const int r = s.Session->Preview(frame);
    // The body needs a moment after live view is switched on: the library
    // waits for it a while, then gives up with the body's "not ready".
    if (r < GP_OK && !CameraGone(r) && r != GP_ERROR_CAMERA_BUSY) return EDS_ERR_OBJECT_NOTREADY;
    return Result(s, r);
  });
  if (err != EDS_ERR_OK) return err;
  std::lock_guard guard(a.Lock);
  auto it = a.Objects.find(streamId);
  if (it == a.Objects.end() || it->second.Kind != TKind::Stream) return EDS_ERR_INVALID_HANDLE;
  it->second.Data = std::move(frame);
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsGetPointer(EdsStreamRef inStream, EdsVoid** outPointer) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* stream = Find(a, inStream, TKind::Stream);
  if (!stream) return EDS_ERR_INVALID_HANDLE;
  if (!outPointer) return EDS_ERR_INVALID_POINTER;
  *outPointer = stream->Data.data();
  return EDS_ERR_OK;
}

EdsError EDSAPI EdsGetLength(EdsStreamRef inStream, EdsUInt64* outLength) {
  TAdapter& a = A();
  std::lock_guard guard(a.Lock);
  TObject* stream = Find(a, inStream, TKind::Stream);
  if (!stream) return EDS_ERR_INVALID_HANDLE;
  if (!outLength) return EDS_ERR_INVALID_POINTER;
  *outLength = stream->Data.size();
  return EDS_ERR_OK;
}

}  // extern "C"
