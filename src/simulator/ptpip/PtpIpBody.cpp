/*
 * Simulates a camera body behind a PTP/IP connection: a property table with allowed values,
 * live-view frames rendered from the scene, and an object store of folders and pictures on the
 * card or in memory. Release turns the current settings into a job queued under FLock; the worker
 * thread started in the constructor renders or reuses a JPEG, builds a CR2 when RAW is chosen,
 * files the objects, reports them as news and lowers FBusy for WaitForPictures. Once the worker
 * runs, jobs, objects, news and FBusy change only under FLock; the frame and picture caches have
 * locks of their own, taken after FLock is released.
 */
#include "simulator/ptpip/PtpIpBody.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "simulator/camera/SimExif.h"
#include "simulator/camera/SimLook.h"
#include "simulator/lights/SimLights.h"

namespace PtpIp {
namespace {

constexpr int SensorWidth = 5184, SensorHeight = 3456;
// The sensor area shown at 10 times: the zoom position is kept within it.
constexpr int TenTimesWidth = 518, TenTimesHeight = 345;

// Includes `to` when a step lands on it: Range(2500, 10000, 100) gives 76 values.
std::vector<std::uint32_t> Range(std::uint32_t from, std::uint32_t to, std::uint32_t step) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = from; v <= to; v += step) values.push_back(v);
  return values;
}

// Shutter speeds from 30 s to 1/8000 s in thirds, and Bulb.
std::vector<std::uint32_t> ShutterSpeeds() {
  // 0x0C first, then each whole stop from 0x10 to 0xA0 with its thirds at +3 and +5, none past
  // 0xA0: 1 + 19 + 36 = 56 codes.
  std::vector<std::uint32_t> values{0x0C};
  for (std::uint32_t base = 0x10; base <= 0xA0; base += 8) {
    values.push_back(base);
    if (base < 0xA0) {
      values.push_back(base + 3);
      values.push_back(base + 5);
    }
  }
  return values;
}

std::vector<std::uint32_t> SignedSteps(int from, int to) {
  std::vector<std::uint32_t> values;
  // Negative steps wrap to two's complement, -1 becoming 0xFFFFFFFF; LookLocked casts them back to
  // signed.
  for (int v = from; v <= to; ++v) values.push_back(static_cast<std::uint32_t>(v));
  return values;
}

std::vector<TProperty> DefaultProperties() {
  // An empty `allowed` lets SetProperty accept any value; `settable` false makes it answer
  // AccessDenied.
  auto prop = [](std::uint16_t code, TKind kind, std::uint32_t value, std::vector<std::uint32_t> allowed = {},
                 bool settable = true) {
    TProperty p;
    p.Code = code;
    p.Kind = kind;
    p.Value = value;
    p.Allowed = std::move(allowed);
    p.Settable = settable;
    return p;
  };
  auto text = [](std::uint16_t code, std::string value, bool settable) {
    TProperty p;
    p.Code = code;
    p.Kind = TKind::String;
    p.Text = std::move(value);
    p.Settable = settable;
    return p;
  };
  return {
      // f/2.8 to f/22 in thirds; f/5.6.
      prop(Prop::Aperture, TKind::U16, 0x30,
           {0x20, 0x23, 0x25, 0x28, 0x2B, 0x2D, 0x30, 0x33, 0x35, 0x38, 0x3B, 0x3D, 0x40, 0x43, 0x45, 0x48, 0x4B, 0x4D,
            0x50}),
      prop(Prop::ShutterSpeed, TKind::U16, 0x70, ShutterSpeeds()),  // 1/125 s
      // ISO 100 to 6400 in thirds.
      prop(Prop::ISOSpeed, TKind::U16, 0x48,
           {0x48, 0x4B, 0x4D, 0x50, 0x53, 0x55, 0x58, 0x5B, 0x5D, 0x60, 0x63, 0x65, 0x68, 0x6B, 0x6D, 0x70, 0x73, 0x75,
            0x78}),
      // -3 to +3 stops in thirds, as signed bytes.
      prop(Prop::ExpCompensation, TKind::U8, 0,
           {0xE8, 0xEB, 0xED, 0xF0, 0xF3, 0xF5, 0xF8, 0xFB, 0xFD, 0x00, 0x03, 0x05, 0x08, 0x0B, 0x0D, 0x10, 0x13, 0x15,
            0x18}),
      prop(Prop::AutoExposureMode, TKind::U16, 3),  // manual; a body announces no list for it
      prop(Prop::DriveMode, TKind::U16, 0, {0x00, 0x01, 0x11}),  // single, continuous, 2 s timer
      prop(Prop::MeteringMode, TKind::U8, 3, {3, 4, 1, 5}),     // evaluative, partial, spot, centre-weighted
      prop(Prop::FocusMode, TKind::U16, 3, {}, false),          // the lens switch at MF: the booth focuses by hand
      prop(Prop::WhiteBalance, TKind::U8, 0, {0, 1, 2, 3, 4, 5, 6, 8, 9}),
      prop(Prop::ColorTemperature, TKind::U32, 5200, Range(2500, 10000, 100)),
      prop(Prop::WhiteBalanceAdjustA, TKind::I32, 0, SignedSteps(-9, 9)),  // blue to amber
      prop(Prop::WhiteBalanceAdjustB, TKind::I32, 0, SignedSteps(-9, 9)),  // green to magenta
      prop(Prop::PictureStyle, TKind::U8, 0x81, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x21, 0x22, 0x23}),
      prop(Prop::BatteryPower, TKind::U16, 2, {}, false),  // full
      text(Prop::Owner, "", true),
      text(Prop::Artist, "", true),
      text(Prop::Copyright, "", true),
      text(Prop::SerialNumber, "083021000001", false),
      text(Prop::LensName, "EF100mm f/2.8L MACRO IS USM", false),
      prop(Prop::AvailableShots, TKind::U32, 999, {}, false),
      prop(Prop::ShutterCounter, TKind::U32, 0, {}, false),
      prop(Prop::CaptureDestination, TKind::U32, DestinationCard, {DestinationCard, DestinationComputer}),
      prop(Prop::ImageFormat, TKind::ImageFormat, LargeFineJpeg,
           {LargeFineJpeg, LargeNormalJpeg, MediumFineJpeg, 0x1200, SmallFineJpeg, 0x2200, RawOnly,
            RawAndLargeFineJpeg}),
      prop(Prop::EVFOutputDevice, TKind::U16, OutputTft, {0, OutputTft, OutputPc, OutputTft | OutputPc}),
      prop(Prop::EVFMode, TKind::U16, 0, {0, 1}),
  };
}

// The JPEG a format brings: its size and quality.
void PictureOf(std::uint32_t format, int& width, int& height, int& quality) {
  // A format packs the first file in bits 8 to 15 and the second in 0 to 7, each as size code
  // (high nibble) and compression (low nibble).
  std::uint32_t file = (format >> 8) & 0xFF;
  // A first file with compression 4 yields to the second; if that is absent or also 4,
  // LargeFineJpeg's byte is used. For 0x0413 the file is 0x13: size 1, so 3888 x 2592 at quality
  // 92.
  if ((file & 0x0F) == 4) file = format & 0xFF;  // RAW first: the JPEG beside it
  if (file == 0 || (file & 0x0F) == 4) file = LargeFineJpeg >> 8;
  switch (file >> 4) {
    case 1: width = 3888, height = 2592; break;
    case 2: width = 2592, height = 1728; break;
    default: width = SensorWidth, height = SensorHeight; break;
  }
  // Compression 2 lowers the quality by 15, to 77.
  quality = (file & 0x0F) == 2 ? SimScene::PictureQuality - 15 : SimScene::PictureQuality;
}

void Stamp(TObject& object) {
  const std::time_t now = std::time(nullptr);
  // Time holds seconds since the epoch, Date the local time as YYYYMMDDThhmmss.
  object.Time = static_cast<std::uint32_t>(now);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  object.Date = text;
}

}  // namespace

TBody::TBody() : FProps(DefaultProperties()) {
  TObject dcim;
  dcim.Handle = DcimFolder;
  dcim.StorageID = CardStorage;
  dcim.Format = FormatAssociation;
  dcim.Name = "DCIM";
  Stamp(dcim);
  FObjects[dcim.Handle] = dcim;
  // The picture folder copies DCIM's storage, format and stamp, differing in handle, parent and
  // name.
  TObject folder = dcim;
  folder.Handle = PictureFolder;
  folder.Parent = DcimFolder;
  folder.Name = "100CANON";
  FObjects[folder.Handle] = folder;
  FWorker = std::thread([this] { Work(); });
}

TBody::~TBody() {
  {
    std::lock_guard guard(FLock);
    // Set under the lock so the worker's wait predicate cannot miss it; jobs still queued are
    // dropped, as Work returns on FQuit before taking one.
    FQuit = true;
  }
  FWake.notify_all();
  FWorker.join();
}

TProperty* TBody::Find(std::uint16_t code) {
  // Linear search; callers hold FLock, and the pointer points into FProps.
  for (TProperty& p : FProps)
    if (p.Code == code) return &p;
  return nullptr;
}

const TProperty* TBody::Find(std::uint16_t code) const {
  for (const TProperty& p : FProps)
    if (p.Code == code) return &p;
  return nullptr;
}

std::vector<TProperty> TBody::Properties() const {
  std::lock_guard guard(FLock);
  return FProps;
}

std::optional<TProperty> TBody::Property(std::uint16_t code) const {
  std::lock_guard guard(FLock);
  if (const TProperty* p = Find(code)) return *p;
  return std::nullopt;
}

std::uint32_t TBody::Value(std::uint16_t code) const {
  std::lock_guard guard(FLock);
  const TProperty* p = Find(code);
  // An unknown code reads as 0, the same as a property whose value is 0.
  return p ? p->Value : 0;
}

void TBody::ForceValue(std::uint16_t code, std::uint32_t value) {
  std::lock_guard guard(FLock);
  // Skips the Settable and Allowed checks; an unknown code is ignored.
  if (TProperty* p = Find(code)) p->Value = value;
}

std::uint16_t TBody::SetProperty(std::uint16_t code, const std::uint8_t* value, std::size_t size) {
  std::lock_guard guard(FLock);
  TProperty* p = Find(code);
  // Order of checks: unknown code, then read-only, then decoding, then the allowed list.
  if (!p) return Rc::DevicePropNotSupported;
  if (!p->Settable) return Rc::AccessDenied;
  TReader reader(value, size);
  std::uint32_t v = 0;
  switch (p->Kind) {
    case TKind::String: {
      const std::string text(reinterpret_cast<const char*>(value), size);
      const std::size_t end = text.find('\0');
      // The text must end in a NUL within the first 64 bytes; strings return here without the
      // allowed-list check.
      if (end == std::string::npos || end > 63) return Rc::InvalidDevicePropValue;
      p->Text = text.substr(0, end);
      return Rc::OK;
    }
    case TKind::ImageFormat: {
      const std::uint32_t files = reader.U32();
      if (files != 1 && files != 2) return Rc::InvalidDevicePropValue;
      for (std::uint32_t i = 0; i < files; ++i) {
        // Each file is a 16-byte record of length, type, size code and compression; type 6 forces
        // compression 4.
        const std::uint32_t length = reader.U32(), type = reader.U32(), sizeCode = reader.U32();
        std::uint32_t compression = reader.U32();
        if (length != 0x10 || sizeCode > 0x0F || (type != 1 && type != 6)) return Rc::InvalidDevicePropValue;
        if (type == 6) compression = 4;
        // The first file goes to bits 8 to 15, the second to 0 to 7: one record of type 1, size 0,
        // compression 3 gives 0x0300.
        v |= ((sizeCode << 4) | (compression & 0x0F)) << (i == 0 ? 8 : 0);
      }
      // Reading past the data is caught only here, after all records are read.
      if (reader.Failed()) return Rc::InvalidDevicePropValue;
      break;
    }
    default:
      // libgphoto2 sends every number in four bytes, the value in the low ones.
      if (size >= 4) v = reader.U32();
      else if (size >= 2) v = reader.U16();
      else if (size == 1) v = reader.U8();
      else return Rc::InvalidDevicePropValue;
      // Narrow kinds keep only their width, so a U8 sent as 0x1F8 becomes 0xF8 before the
      // allowed-list check.
      if (p->Kind == TKind::U8) v &= 0xFF;
      if (p->Kind == TKind::U16) v &= 0xFFFF;
      break;
  }
  if (!p->Allowed.empty() && std::find(p->Allowed.begin(), p->Allowed.end(), v) == p->Allowed.end())
    return Rc::InvalidDevicePropValue;
  p->Value = v;
  return Rc::OK;
}

SimScene::TLook TBody::LookLocked() const {
  // Needs FLock held and each of these codes present, as DefaultProperties provides; Find's result
  // is dereferenced directly.
  auto value = [&](std::uint16_t code) { return Find(code)->Value; };
  SimScene::TCameraSettings camera;
  camera.Tv = value(Prop::ShutterSpeed);
  camera.Av = value(Prop::Aperture);
  camera.ISO = value(Prop::ISOSpeed);
  camera.WhiteBalance = value(Prop::WhiteBalance);
  camera.ColorTemperature = value(Prop::ColorTemperature);
  camera.ShiftBlueAmber = static_cast<std::int32_t>(value(Prop::WhiteBalanceAdjustA));
  camera.ShiftGreenMagenta = static_cast<std::int32_t>(value(Prop::WhiteBalanceAdjustB));
  return SimScene::LookOf(SimLights::Current(), camera);
}

TBytes TBody::Frame() {
  int zoom, x, y, focus;
  std::uint64_t number;
  SimScene::TLook look;
  {
    std::lock_guard guard(FLock);
    // No frames unless the PC bit of the EVF output device is set.
    if (!(Find(Prop::EVFOutputDevice)->Value & OutputPc)) return {};
    zoom = FZoom;
    focus = std::abs(FFocus);
    look = LookLocked();
    // The count rises for every frame served, whether the scene is cached or not.
    number = ++FFrames;
    // Within the area the zoom shows.
    const int areaWidth = SensorWidth / zoom, areaHeight = SensorHeight / zoom;
    // Clamps so the zoomed area stays on the sensor: at zoom 5 it is 1036 x 691, so x is at most
    // 4148.
    x = zoom == 1 ? 0 : std::clamp(FZoomX, 0, SensorWidth - areaWidth);
    y = zoom == 1 ? 0 : std::clamp(FZoomY, 0, SensorHeight - areaHeight);
  }
  // FLock is released before the frame lock, so rendering does not hold up property calls; frames
  // still render one at a time.
  std::lock_guard guard(FFrameLock);
  const auto key = std::make_tuple(zoom, x, y, focus);
  // The frame number is not in the key, since the counter goes on a copy of the cached scene.
  if (key != FFrameKey || !(look == FFrameLook)) {
    SimScene::TView view;
    view.Width = FrameWidth;
    view.Height = FrameHeight;
    view.X0 = x;
    view.Y0 = y;
    view.Scale = double(SensorWidth) / zoom / FrameWidth;
    view.Defocus = focus;
    view.Look = look;
    FFrameScene = SimScene::Render(view);
    FFrameKey = key;
    FFrameLook = look;
  }
  std::vector<std::uint8_t> rgb = FFrameScene;
  SimScene::DrawCounter(rgb, FrameWidth, FrameHeight, number);
  return SimScene::EncodeJpeg(rgb.data(), FrameWidth, FrameHeight, SimScene::FrameQuality);
}

std::uint16_t TBody::DriveLens(std::uint32_t step) {
  std::lock_guard guard(FLock);
  if (!(Find(Prop::EVFOutputDevice)->Value & OutputPc)) return Rc::CanonNotReady;
  int steps;
  // Codes 1 to 3 step by -1, -3 and -9, codes 0x8001 to 0x8003 by +1, +3 and +9; others are
  // rejected.
  switch (step) {
    case 1: steps = -1; break;
    case 2: steps = -3; break;
    case 3: steps = -9; break;
    case 0x8001: steps = 1; break;
    case 0x8002: steps = 3; break;
    case 0x8003: steps = 9; break;
    default: return Rc::InvalidParameter;
  }
  // Kept within -30 to 30: at 28, a step of 9 stops at 30.
  FFocus = std::clamp(FFocus + steps, -30, 30);
  return Rc::OK;
}

std::uint16_t TBody::Zoom(std::uint32_t factor) {
  // Checked before the lock; the zoom position is left as it was.
  if (factor != 1 && factor != 5 && factor != 10) return Rc::InvalidParameter;
  std::lock_guard guard(FLock);
  FZoom = int(factor);
  return Rc::OK;
}

std::uint16_t TBody::ZoomPosition(std::uint32_t x, std::uint32_t y) {
  std::lock_guard guard(FLock);
  // Capped for the 10-times area whatever the current zoom; Frame clamps further at zoom 5.
  FZoomX = int(std::min<std::uint32_t>(x, SensorWidth - TenTimesWidth));
  FZoomY = int(std::min<std::uint32_t>(y, SensorHeight - TenTimesHeight));
  return Rc::OK;
}

int TBody::Focus() const {
  std::lock_guard guard(FLock);
  return FFocus;
}

int TBody::ZoomFactor() const {
  std::lock_guard guard(FLock);
  return FZoom;
}

std::pair<int, int> TBody::ZoomPoint() const {
  std::lock_guard guard(FLock);
  return {FZoomX, FZoomY};
}

std::uint64_t TBody::FramesServed() const {
  std::lock_guard guard(FLock);
  return FFrames;
}

void TBody::Release() {
  std::lock_guard guard(FLock);
  TJob job;
  // Any destination but the computer counts as the card.
  job.ToCard = Find(Prop::CaptureDestination)->Value != DestinationComputer;
  const std::uint32_t format = Find(Prop::ImageFormat)->Value;
  PictureOf(format, job.Width, job.Height, job.Quality);
  job.Raw = false;
  job.Jpeg = false;
  // Each non-zero byte of the format is one file; compression 4 marks RAW.
  for (std::uint32_t file : {(format >> 8) & 0xFF, format & 0xFF}) {
    if (file == 0) continue;
    ((file & 0x0F) == 4 ? job.Raw : job.Jpeg) = true;
  }
  // Without a RAW file a JPEG is always made, even when both bytes are 0.
  if (!job.Raw) job.Jpeg = true;
  job.Tv = Find(Prop::ShutterSpeed)->Value;
  job.Av = Find(Prop::Aperture)->Value;
  job.Iso = Find(Prop::ISOSpeed)->Value;
  job.Look = LookLocked();
  job.Session = FSession;
  TProperty& counter = *Find(Prop::ShutterCounter);
  // The counter rises before naming, and names run 1 to 9999 and wrap: counter 10000 gives
  // IMG_0001 again.
  ++counter.Value;
  char name[16];
  std::snprintf(name, sizeof name, "IMG_%04u", (counter.Value - 1) % 9999 + 1);
  job.Name = name;
  job.Handle = NewHandle(job.ToCard);
  // RAW plus JPEG takes two handles from the card or memory counter, as the destination decides; a
  // single file uses one.
  job.JpegHandle = job.Raw && job.Jpeg ? NewHandle(job.ToCard) : job.Handle;
  if (job.ToCard) {
    TProperty& shots = *Find(Prop::AvailableShots);
    if (shots.Value > 0) --shots.Value;
  }
  FJobs.push_back(std::move(job));
  // Each queued job raises FBusy; Work lowers it once the job is filed.
  ++FBusy;
  FWake.notify_all();
}

std::uint32_t TBody::NewHandle(bool toCard) { return toCard ? FNextCardHandle++ : FNextMemoryHandle++; }

std::shared_ptr<const TBytes> TBody::Picture(const TJob& job) {
  // A few looks are kept, as a booth goes through a few settings.
  constexpr std::size_t Kept = 4;
  std::lock_guard guard(FPictureLock);
  // Keyed by size, quality and look, at most four entries, newest first; a hit is not moved, so
  // eviction follows insertion order.
  for (const TPicture& p : FPictures)
    if (p.Width == job.Width && p.Height == job.Height && p.Quality == job.Quality && p.Look == job.Look)
      return p.Bytes;
  SimScene::TView view;
  view.Width = job.Width;
  view.Height = job.Height;
  view.Scale = double(SensorWidth) / job.Width;
  view.Noise = true;
  view.Look = job.Look;
  const std::vector<std::uint8_t> rgb = SimScene::Render(view);
  auto bytes = std::make_shared<const TBytes>(SimScene::EncodeJpeg(rgb.data(), job.Width, job.Height, job.Quality));
  FPictures.push_front({job.Width, job.Height, job.Quality, job.Look, bytes});
  if (FPictures.size() > Kept) FPictures.pop_back();
  return bytes;
}

void TBody::Work() {
  std::unique_lock lock(FLock);
  for (;;) {
    FWake.wait(lock, [&] { return FQuit || !FJobs.empty(); });
    // Quitting wins over queued jobs.
    if (FQuit) return;
    const TJob job = FJobs.front();
    FJobs.pop_front();
    // The job was copied, so rendering runs without FLock and the body keeps answering meanwhile.
    lock.unlock();
    std::shared_ptr<const TBytes> bytes = Picture(job);
    std::vector<TObject> files;
    auto file = [&](std::uint32_t handle, std::uint16_t format, const char* extension,
                    std::shared_ptr<const TBytes> content) {
      TObject object;
      object.Handle = handle;
      object.Format = format;
      object.Name = job.Name + extension;
      object.Width = job.Width;
      object.Height = job.Height;
      object.Bytes = std::move(content);
      // Files not for the card keep TObject's default StorageID and Parent.
      if (job.ToCard) {
        object.StorageID = CardStorage;
        object.Parent = PictureFolder;
      }
      Stamp(object);
      files.push_back(std::move(object));
    };
    if (job.Raw) {
      SimCamera::TShotExif exif;
      exif.Width = job.Width;
      exif.Height = job.Height;
      exif.Tv = job.Tv;
      exif.Av = job.Av;
      exif.ISO = job.Iso;
      exif.Time = std::time(nullptr);
      // The CR2 embeds the JPEG as its preview; its EXIF record has no thumbnail, white balance 0
      // and zero milliseconds.
      file(job.Handle, FormatCanonRaw, ".CR2", std::make_shared<const TBytes>(SimCamera::MakeCr2(*bytes, exif)));
    }
    if (job.Jpeg) file(job.JpegHandle, FormatExifJpeg, ".JPG", bytes);
    lock.lock();
    // A picture for a computer that has gone since is let go with it.
    const bool current = job.Session == FSession;
    for (const TObject& object : files) {
      // If the session changed since Release, card files are still stored but not reported, and
      // memory files are dropped.
      if (job.ToCard || current) FObjects[object.Handle] = object;
      if (current) FNews.push_back(object);
    }
    --FBusy;
    // Wakes WaitForPictures, whose predicate waits for FBusy to reach 0.
    FIdle.notify_all();
  }
}

std::vector<TObject> TBody::TakeNews() {
  std::lock_guard guard(FLock);
  // Hands over the pending news and leaves the list empty, so each object is reported once.
  return std::exchange(FNews, {});
}

bool TBody::WaitForPictures(int ms) {
  std::unique_lock lock(FLock);
  // True at once if nothing is pending; false if FBusy is still above 0 after `ms` milliseconds.
  return FIdle.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FBusy == 0; });
}

std::optional<TObject> TBody::Object(std::uint32_t handle) const {
  std::lock_guard guard(FLock);
  auto it = FObjects.find(handle);
  if (it == FObjects.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint32_t> TBody::Children(std::uint32_t parent) const {
  std::lock_guard guard(FLock);
  std::vector<std::uint32_t> handles;
  for (const auto& [handle, object] : FObjects)
    if (object.StorageID == CardStorage && (parent == 0xFFFFFFFF || object.Parent == parent)) handles.push_back(handle);
  return handles;
}

std::uint64_t TBody::CardBytesUsed() const {
  std::lock_guard guard(FLock);
  std::uint64_t used = 0;
  for (const auto& [handle, object] : FObjects)
    if (object.StorageID == CardStorage) used += object.Size();
  return used;
}

bool TBody::DeleteObject(std::uint32_t handle) {
  std::lock_guard guard(FLock);
  auto it = FObjects.find(handle);
  // Folders (association objects) and unknown handles are refused.
  if (it == FObjects.end() || it->second.Format == FormatAssociation) return false;
  // A deleted card object gives back one available shot.
  if (it->second.StorageID == CardStorage) ++Find(Prop::AvailableShots)->Value;
  FObjects.erase(it);
  return true;
}

bool TBody::TransferComplete(std::uint32_t handle) {
  std::lock_guard guard(FLock);
  auto it = FObjects.find(handle);
  if (it == FObjects.end()) return false;
  // Memory objects (storage 0) are removed once transferred; card objects stay.
  if (it->second.StorageID == 0) FObjects.erase(it);
  return true;
}

void TBody::SessionEnded() {
  std::lock_guard guard(FLock);
  // Clears only the PC bit of the output device.
  Find(Prop::EVFOutputDevice)->Value &= ~OutputPc;
  Find(Prop::EVFMode)->Value = 0;
  for (auto it = FObjects.begin(); it != FObjects.end();)
    it = it->second.StorageID == 0 ? FObjects.erase(it) : std::next(it);
  FNews.clear();
  ++FSession;
}

}  // namespace PtpIp
