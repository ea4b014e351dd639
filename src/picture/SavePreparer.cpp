/*
 * Runs the preparer's worker thread and the UI-side calls that feed and drain it, all under one
 * mutex and one condition variable. Start raises the serial, parks the job in FJob and clears any
 * result. Run takes the job, makes the file unlocked, and keeps it only if its serial still equals
 * FWanted. Take waits on the same variable until a result arrives or FWanted moves on.
 */
#include "picture/SavePreparer.h"

// FThread is the last member, so every other member is built before Run starts using it.
TSavePreparer::TSavePreparer() : FThread([this] { Run(); }) {}

TSavePreparer::~TSavePreparer() {
  {
    std::lock_guard guard(FLock);
    FStopping = true;
    // Dropping the waiting job lets Run return at its next wait; a file already being made is
    // finished first, since FStopping is only checked on waking.
    FJob.reset();
  }
  FChanged.notify_all();
  FThread.join();
}

void TSavePreparer::Start(std::vector<std::uint8_t> camera, const QImage& shown, bool mirror,
                          std::vector<QRect> marks, int quality, std::optional<TShotRecord> record,
                          std::function<void()> made) {
  {
    std::lock_guard guard(FLock);
    // Serials start at 1, so 0 keeps meaning that no picture is wanted.
    FWanted = ++FSerial;
    FJob = TJob{FWanted, std::move(camera), shown, mirror, std::move(marks), quality, std::move(record),
                std::move(made)};
    FResult.reset();
  }
  FChanged.notify_all();
}

std::optional<TSavedPicture> TSavePreparer::Take() {
  std::unique_lock lock(FLock);
  if (FWanted == 0) return std::nullopt;
  const std::uint64_t wanted = FWanted;
  FChanged.wait(lock, [&] { return FResult.has_value() || FWanted != wanted; });
  // FWanted moved to another serial while this call waited: that picture's file is not handed
  // over.
  if (FWanted != wanted) return std::nullopt;
  std::optional<TSavedPicture> result = std::move(FResult);
  FResult.reset();
  FWanted = 0;
  return result;
}

void TSavePreparer::Drop() {
  std::lock_guard guard(FLock);
  FJob.reset();
  FResult.reset();
  FWanted = 0;
}

bool TSavePreparer::Ready() const {
  std::lock_guard guard(FLock);
  return FWanted != 0 && FResult.has_value();
}

bool TSavePreparer::Pending() const {
  std::lock_guard guard(FLock);
  return FWanted != 0;
}

void TSavePreparer::Run() {
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [&] { return FStopping || FJob.has_value(); });
    if (FStopping) return;
    TJob job = std::move(*FJob);
    FJob.reset();
    // Unlocked while the file is made, so that Start, Ready and Pending do not block behind it.
    lock.unlock();
    TSavedPicture saved =
        MakeSavedPicture(job.Camera.data(), job.Camera.size(), job.Shown, job.Mirror, job.Marks, job.Quality);
    if (job.Record) RecordShot(saved, job.Camera, job.Shown, *job.Record);
    const std::uint64_t serial = job.Serial;
    std::function<void()> made = std::move(job.Made);
    job = TJob{};  // the picture's bitmap and bytes go now, not with the next job
    lock.lock();
    // A picture started, dropped or taken since is not this one.
    const bool wanted = serial == FWanted;
    // A stale file is thrown away, but the notify still wakes Take so that it checks again.
    if (wanted) FResult = std::move(saved);
    FChanged.notify_all();
    if (wanted && made) {
      // Called unlocked: FLock is not recursive, so a callback that calls back into the preparer
      // would otherwise deadlock.
      lock.unlock();
      made();
      lock.lock();
    }
  }
}
