// The simulated camera's event thread and the events the body raises on it.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "camera/ImageQuality.h"
#include "simulator/camera/SimCameraState.h"
#include "simulator/camera/SimExif.h"

namespace SimCamera::Internal {

// A second Start while the thread runs does nothing.
void TEventThread::Start() {
  std::lock_guard guard(FLock);
  if (FRunning) return;
  FRunning = true;
  FThread = std::thread([this] { Run(); });
}

// Pending work is cleared and FRunning reset under the lock, then the thread is woken and joined
// with the lock released, so Run can retake it, see FRunning false and return.
void TEventThread::Stop() {
  {
    std::lock_guard guard(FLock);
    if (!FRunning) return;
    FRunning = false;
    FPending.clear();
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TEventThread::Schedule(int delayMs, std::function<void()> work) {
  {
    std::lock_guard guard(FLock);
    if (!FRunning) return;
    // Negative delays count as zero; the multimap keeps items in due-time order, and items due at
    // the same time run in the order they were scheduled.
    FPending.emplace(TClock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), std::move(work));
  }
  FWake.notify_all();
}

// Waits until work arrives or the earliest item is due, rechecking after every wake-up, since a
// new earlier item may end the wait; each item runs with FLock released, so it may call Schedule
// itself.
void TEventThread::Run() {
  std::unique_lock lock(FLock);
  while (FRunning) {
    if (FPending.empty()) {
      FWake.wait(lock);
      continue;
    }
    auto first = FPending.begin();
    if (TClock::now() < first->first) {
      FWake.wait_until(lock, first->first);
      continue;
    }
    auto work = std::move(first->second);
    FPending.erase(first);
    lock.unlock();
    work();
    lock.lock();
  }
}

void ScheduleTransfer(TSim& s) {
  // The settings are read now, under the caller's lock, so changes after the shutter do not alter
  // this shot's files.
  const int files = std::max(s.FilesPerShot, 1);
  const int width = s.PictureWidth, height = s.PictureHeight;
  const TFault fault = s.PictureFault;
  // The picture shows the booth as it was when the shutter opened, and its
  // EXIF record says so.
  const SimScene::TLook look = CurrentLook(s);
  TShotExif exif;
  exif.Width = width;
  exif.Height = height;
  auto code = [&](EdsPropertyID id) {
    auto it = s.Props.find(id);
    return it == s.Props.end() ? 0u : it->second;
  };
  exif.Tv = code(kEdsPropID_Tv);
  exif.Av = code(kEdsPropID_Av);
  exif.ISO = code(kEdsPropID_ISOSpeed);
  exif.WhiteBalance = code(kEdsPropID_WhiteBalance);
  const auto now = std::chrono::system_clock::now();
  exif.Time = std::chrono::system_clock::to_time_t(now);
  exif.Milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  // The image quality says which files the shot brings: with RAW and JPEG
  // the RAW comes first (or last, as other bodies send them); both carry the
  // shot's number.
  const TShotFiles kinds = FilesOfImageQuality(code(kEdsPropID_ImageQuality));
  struct TSent {
    bool Raw;
    int Number;
  };
  std::vector<TSent> sent;
  // Example: FileCounter 5, two files per shot, RAW and JPEG with RAW first gives RAW 6, JPEG 6,
  // RAW 7, JPEG 7, due at ShutterDelay + 0, 50, 100 and 150 ms, and leaves the counter at 7; a
  // quality with neither kind still sends one JPEG.
  int number = s.FileCounter;
  for (int k = 0; k < files; ++k) {
    ++number;
    if (kinds.Raw && !s.JpegBeforeRaw) sent.push_back({true, number});
    if (kinds.Jpeg || !kinds.Raw) sent.push_back({false, number});
    if (kinds.Raw && s.JpegBeforeRaw) sent.push_back({true, number});
  }
  s.FileCounter = number;
  for (std::size_t k = 0; k < sent.size(); ++k) {
    const bool raw = sent[k].Raw;
    const int shot = sent[k].Number;
    s.Events.Schedule(s.ShutterDelay + 50 * static_cast<int>(k), [width, height, look, fault, exif, raw, shot]() mutable {
      // Drawn outside sim.Lock; the clean picture is fetched so the cache can share it, and the
      // fault is applied only to the finished file.
      const auto picture = Picture(width, height, look, TFault::None);
      exif.Thumbnail = *PictureThumbnail(width, height, look);
      auto file = std::make_shared<const TBytes>(
          ApplyFault(raw ? MakeCr2(*picture, exif) : WithExif(*picture, exif), fault));
      TSim& sim = Sim();
      EdsObjectEventHandler handler;
      EdsVoid* context;
      EdsBaseRef item;
      {
        std::lock_guard guard(sim.Lock);
        // If the SDK shut down meanwhile, the file is dropped, though the file counter has already
        // advanced.
        if (!sim.SdkUp) return;
        handler = sim.ObjectHandler;
        context = sim.ObjectContext;
        item = NewObject(sim, TKind::DirItem);
        TObject* object = Find(sim, item, TKind::DirItem);
        object->File = file;
        char name[32];
        // The number keeps four digits: shot 12345 becomes IMG_2345.
        std::snprintf(name, sizeof name, "IMG_%04d.%s", shot % 10000, raw ? "CR2" : "JPG");
        object->FileName = name;
        sim.Sent.emplace_back(name, file);
        if (sim.Sent.size() > 16) sim.Sent.pop_front();
        if (!handler) {
          sim.Objects.erase(Id(item));  // nobody listens: the body keeps the file
          return;
        }
      }
      // Called after the lock is released, so the handler may call entry points that take
      // sim.Lock.
      handler(kEdsObjectEvent_DirItemRequestTransfer, item, context);
    });
  }
}

}  // namespace SimCamera::Internal
