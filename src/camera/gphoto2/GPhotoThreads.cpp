/*
 * Two background threads share this pattern: each guards its queue and running flag with FLock and
 * is woken through FWake. TWorker runs submitted callables one at a time on its own thread and
 * blocks each caller until its job finishes; when no job arrives within the idle wait, it calls
 * the idle callback instead. TEventThread runs posted callbacks in order without making the poster
 * wait. Start must come before Run or Post, and both Stop methods let already-queued work finish
 * before the thread exits.
 */
#include "camera/gphoto2/GPhotoThreads.h"

#include "logging/Log.h"

namespace GPhoto {

// ====================================================================== TWorker

void TWorker::Start(std::function<void()> idle) {
  std::lock_guard guard(FLock);
  if (FRunning) return;
  FIdle = std::move(idle);
  FRunning = true;
  FThread = std::thread([this] { Loop(); });
  FId = FThread.get_id();
}

void TWorker::Stop() {
  {
    std::lock_guard guard(FLock);
    if (!FRunning) return;
    FRunning = false;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  FId = std::thread::id();
  std::lock_guard guard(FLock);
  FIdle = nullptr;
}

bool TWorker::Running() const {
  std::lock_guard guard(FLock);
  return FRunning;
}

void TWorker::SetIdleWait(std::chrono::milliseconds wait) {
  std::lock_guard guard(FLock);
  FIdleWait = wait;
}

bool TWorker::Run(const std::function<void()>& work) {
  // Running inline on the worker's own thread avoids queuing a job that this thread would then
  // wait on forever.
  if (OnThisThread()) {
    work();
    return true;
  }
  // The job lives on this stack frame, so the wait below must not return before Loop marks it
  // Done.
  TJob job{&work};
  std::unique_lock lock(FLock);
  // A stopped worker returns false and never runs the work.
  if (!FRunning) return false;
  FJobs.push_back(&job);
  FWake.notify_all();
  FDone.wait(lock, [&] { return job.Done; });
  return true;
}

void TWorker::Loop() {
  FId = std::this_thread::get_id();
  TLog::SetThreadName("gphoto2");
  std::unique_lock lock(FLock);
  for (;;) {
    if (FJobs.empty()) {
      // Exit happens only once the queue is empty, so jobs queued before Stop still run.
      if (!FRunning) break;
      const auto wait = FIdleWait;
      // A false result means timeout with no job and still running, so only then does the idle
      // callback fire.
      if (!FWake.wait_for(lock, wait, [this] { return !FJobs.empty() || !FRunning; })) {
        std::function<void()> idle = FIdle;
        // Releasing the lock lets other threads queue jobs while idle runs.
        lock.unlock();
        if (idle) idle();
        lock.lock();
      }
      continue;
    }
    TJob* job = FJobs.front();
    FJobs.pop_front();
    lock.unlock();
    try {
      (*job->Work)();
    } catch (const std::exception& e) {
      Trace(std::string("gphoto2: a call failed: ") + e.what());
    } catch (...) {
      Trace("gphoto2: a call failed");
    }
    lock.lock();
    // Done is set even after an exception, so the blocked caller in Run is always released.
    job->Done = true;
    FDone.notify_all();
  }
}

// ====================================================================== TEventThread

void TEventThread::Start() {
  std::lock_guard guard(FLock);
  if (FRunning) return;
  FRunning = true;
  FThread = std::thread([this] { Loop(); });
  FId = FThread.get_id();
}

void TEventThread::Stop() {
  {
    std::lock_guard guard(FLock);
    if (!FRunning) return;
    FRunning = false;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  FId = std::thread::id();
}

void TEventThread::Post(std::function<void()> event) {
  {
    std::lock_guard guard(FLock);
    // Events posted after Stop are dropped.
    if (!FRunning) return;
    FEvents.push_back(std::move(event));
  }
  FWake.notify_all();
}

void TEventThread::Loop() {
  FId = std::this_thread::get_id();
  TLog::SetThreadName("gphoto2-events");
  std::unique_lock lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return !FEvents.empty() || !FRunning; });
    // An empty queue after waking means Stop was called, with every pending event already handled.
    if (FEvents.empty()) break;
    std::function<void()> event = std::move(FEvents.front());
    FEvents.pop_front();
    lock.unlock();
    try {
      event();
    } catch (...) {
      Trace("gphoto2: an event handler failed");
    }
    lock.lock();
  }
}

}  // namespace GPhoto
