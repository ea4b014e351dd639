// The simulated camera's control surface (SimCamera.h): settings, faults and
// inspection for tests and benchmarks.
#include <algorithm>
#include <cstring>

#include "simulator/camera/SimCameraState.h"

namespace SimCamera {

using namespace Internal;

void Reset() {
  TSim& s = Sim();
  {
    std::lock_guard guard(s.Lock);
    DefaultBody(s);
    // Both faults go back to None before the first frame or picture, so a fault set by one test
    // never carries into the next.
    s.PictureFault = s.FrameFault = TFault::None;
    s.FrameWidth = 1024;
    s.FrameHeight = 680;
    s.PictureWidth = 5184;
    s.PictureHeight = 3456;
    s.FilesPerShot = 1;
    s.JpegBeforeRaw = false;
    // Emptying Sent makes SentFiles return nothing until the shutter announces another file.
    s.Sent.clear();
    s.NotReadyFrames = 2;
    s.ShutterDelay = 150;
    s.ChunkDelay = 0;
    s.CallDelays.clear();
    s.Failures.clear();
    // ObjectsLeftAtTerminate then reads 0 until EdsTerminateSDK next runs.
    s.LeftAtTerminate = 0;
  }
  // The call log has its own LogLock, so it is cleared only after the body's lock has been
  // released; the two locks are never held together here.
  ClearCalls();
}

void FailNext(const std::string& function, EdsError error, int count) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  // A zero count or an OK error removes the plan for `function` instead of storing it. Any other
  // call replaces an existing plan rather than adding to it: FailNext(f, e, 2) followed by
  // FailNext(f, e, 1) leaves one failure.
  if (count == 0 || error == EDS_ERR_OK) {
    s.Failures.erase(function);
    return;
  }
  s.Failures[function] = {error, count};
}

void ClearFailures() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  s.Failures.clear();
}

void SetCameraAttached(bool attached) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  s.Attached = attached;
  // Detaching also ends the session, but attaching again does not reopen it; the program must call
  // EdsOpenSession again.
  if (!attached) s.Session = false;
}

void SetLegacy(bool legacy) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  s.Legacy = legacy;
}

void RaiseShutdown() {
  // Delay 0 queues the task on the event thread, so the state handler fires later on that thread,
  // never inside this call.
  Sim().Events.Schedule(0, [] {
    TSim& s = Sim();
    EdsStateEventHandler handler;
    EdsVoid* context;
    {
      // The references taken so far die with the body's session, and the
      // handlers registered on them with them.
      std::lock_guard guard(s.Lock);
      for (auto& [id, object] : s.Objects)
        if (object.Kind == TKind::Camera || object.Kind == TKind::DirItem) object.ShutDown = true;
      s.Session = false;
      s.UiLocked = false;
      // Switched off and on, the body shows its live view on its own screen again.
      s.Props[kEdsPropID_Evf_OutputDevice] = 1;
      // The handler and its context are copied while the lock is held, and all three handlers are
      // cleared. The handler is called only after the lock is released, so SDK calls it makes that
      // take the body's lock are not blocked by this task.
      handler = s.StateHandler;
      context = s.StateContext;
      s.PropertyHandler = nullptr;
      s.ObjectHandler = nullptr;
      s.StateHandler = nullptr;
    }
    if (handler) handler(kEdsStateEvent_Shutdown, 0, context);
  });
}

namespace {

// Each Set takes the lock on its own. SetFrameSize and SetPictureSize therefore write width and
// height as two separate locked steps, and a reader between them can see the new width with the
// old height.
template <class T>
void Set(T TSim::*field, T value) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  s.*field = value;
}

}  // namespace

void SetPictureFault(TFault fault) { Set(&TSim::PictureFault, fault); }
void SetFrameFault(TFault fault) { Set(&TSim::FrameFault, fault); }
void SetFrameSize(int width, int height) {
  // Each side is clamped to 16..8192, so SetFrameSize(10, 9000) gives 16 x 8192.
  Set(&TSim::FrameWidth, std::clamp(width, 16, 8192));
  Set(&TSim::FrameHeight, std::clamp(height, 16, 8192));
}
void SetPictureSize(int width, int height) {
  Set(&TSim::PictureWidth, std::clamp(width, 16, 8192));
  Set(&TSim::PictureHeight, std::clamp(height, 16, 8192));
}
// The count is clamped to 1..10, so 0 becomes 1 and 12 becomes 10.
void SetFilesPerShot(int files) { Set(&TSim::FilesPerShot, std::clamp(files, 1, 10)); }
void SetJpegBeforeRaw(bool jpegFirst) { Set(&TSim::JpegBeforeRaw, jpegFirst); }
// Negative values become 0, which here means no not-ready frames, no shutter delay and no chunk
// delay.
void SetNotReadyFrames(int frames) { Set(&TSim::NotReadyFrames, std::max(frames, 0)); }
void SetShutterDelay(int ms) { Set(&TSim::ShutterDelay, std::max(ms, 0)); }
void SetDownloadChunkDelay(int ms) { Set(&TSim::ChunkDelay, std::max(ms, 0)); }

void SetCallDelay(const std::string& function, int ms) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  // A value of zero or less removes the delay instead of storing it.
  if (ms > 0)
    s.CallDelays[function] = ms;
  else
    s.CallDelays.erase(function);
}

void SetProperty(EdsPropertyID id, EdsUInt32 value) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  // Setting a value brings back a property that RemoveProperty had marked gone.
  s.Removed.erase(id);
  s.Props[id] = value;
}

EdsUInt32 Property(EdsPropertyID id) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  auto it = s.Props.find(id);
  // An id that was never stored reads 0xFFFFFFFF. Removed is not consulted, so a removed property
  // still shows its last stored value.
  return it == s.Props.end() ? 0xFFFFFFFF : it->second;
}

void RemoveProperty(EdsPropertyID id) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  // Only marks the id; the stored value stays in Props and returns once SetProperty is called for
  // it.
  s.Removed.insert(id);
}

void SetPropertyDesc(EdsPropertyID id, const std::vector<EdsInt32>& codes) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  // Replaces the whole list of allowed codes. EdsSetPropertyData rejects any four-byte value that
  // is not in this list.
  s.Descs[id] = codes;
}

void SetWhiteBalanceShift(EdsInt32 blueAmber, EdsInt32 greenMagenta) {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  s.WbShift[0] = blueAmber;
  s.WbShift[1] = greenMagenta;
}

EdsPoint ZoomPosition() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return s.ZoomPos;
}

EdsPictureStyleDesc PictureStyleUser1() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  EdsPictureStyleDesc style{};
  // The struct must be exactly PictureStyleBytes long, so the memcpy fills it completely from
  // User1's raw bytes.
  static_assert(sizeof style == PictureStyleBytes);
  std::memcpy(&style, s.User1.data(), PictureStyleBytes);
  return style;
}

int FocusPosition() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return s.Focus;
}

std::uint64_t FramesServed() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return s.Frames;
}

bool SessionOpen() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return s.Session;
}

bool SdkInitialized() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return s.SdkUp;
}

int LiveObjects() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return static_cast<int>(s.Objects.size());
}

std::vector<TSentFile> SentFiles() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  std::vector<TSentFile> files;
  // Each file's bytes are copied out of the shared buffer, so the result stays valid after Reset
  // clears Sent.
  for (const auto& [name, bytes] : s.Sent) files.push_back({name, *bytes});
  return files;
}

int ObjectsLeftAtTerminate() {
  TSim& s = Sim();
  std::lock_guard guard(s.Lock);
  return s.LeftAtTerminate;
}

std::vector<TCall> Calls() {
  TSim& s = Sim();
  std::lock_guard guard(s.LogLock);
  // Takes a snapshot under LogLock only, so reading the log never waits on the body's lock.
  return {s.Log.begin(), s.Log.end()};
}

void ClearCalls() {
  TSim& s = Sim();
  std::lock_guard guard(s.LogLock);
  s.Log.clear();
}

std::vector<TCall> CallsOf(const std::string& function) {
  std::vector<TCall> out;
  // Filters a private copy from Calls(), so moving entries out of it leaves the log itself
  // untouched.
  for (auto& c : Calls())
    if (c.Function == function) out.push_back(std::move(c));
  return out;
}

std::vector<TCall> CallsOf(const std::string& function, std::uint32_t id) {
  std::vector<TCall> out;
  for (auto& c : Calls())
    if (c.Function == function && c.Id == id) out.push_back(std::move(c));
  return out;
}

std::vector<std::uint8_t> RenderPicture() {
  TSim& s = Sim();
  int w, h;
  TFault fault;
  SimScene::TLook look;
  {
    // Settings are copied under the lock and rendering happens after it is released, so encoding a
    // full-size picture does not block SDK calls.
    std::lock_guard guard(s.Lock);
    w = s.PictureWidth;
    h = s.PictureHeight;
    fault = s.PictureFault;
    look = CurrentLook(s);
  }
  return *Picture(w, h, look, fault);
}

std::vector<std::uint8_t> RenderThumbnail() {
  TSim& s = Sim();
  int w, h;
  SimScene::TLook look;
  {
    std::lock_guard guard(s.Lock);
    w = s.PictureWidth;
    h = s.PictureHeight;
    look = CurrentLook(s);
  }
  return *PictureThumbnail(w, h, look);
}

std::vector<std::uint8_t> RenderFrame() {
  TSim& s = Sim();
  TFrameRequest request;
  {
    std::lock_guard guard(s.Lock);
    // The pre-increment counts this render in FramesServed, the same as a live-view download does.
    request = {s.FrameWidth, s.FrameHeight, s.Props[kEdsPropID_Evf_Zoom], s.ZoomPos, s.Focus, ++s.Frames,
               s.FrameFault, CurrentLook(s)};
  }
  return Frame(request);
}

}  // namespace SimCamera
