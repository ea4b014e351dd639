// The adapter's two threads.
//
// TWorker is the one thread that calls libgphoto2: the library keeps one
// connection per camera and is not safe to call from two threads on one
// camera, so every call the SDK's callers make (from the UI thread and from
// the controller's worker alike) is run there, one after another, and the
// caller waits for it. Between calls the worker polls the camera for its
// events (a picture written, the connection gone).
//
// TEventThread delivers the SDK's events (object, property, state) to the
// handlers the caller registered, as the maker's library does, from a thread
// of its own: a handler may then call the SDK again, or wait for the
// controller's queue, without holding up the camera's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace GPhoto {

class TWorker {
 public:
  // `idle` runs on the worker when no call has come for `IdleWait()`.
  void Start(std::function<void()> idle);
  // Runs what is queued, then ends the thread.
  void Stop();
  bool Running() const;
  bool OnThisThread() const { return std::this_thread::get_id() == FId; }
  // Runs `work` on the worker and returns when it has run (at once when
  // called on the worker). False when the worker does not run.
  bool Run(const std::function<void()>& work);
  // How long the worker waits for a call before it runs `idle`.
  void SetIdleWait(std::chrono::milliseconds wait);

 private:
  struct TJob {
    const std::function<void()>* Work;
    bool Done = false;
  };
  void Loop();

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FDone;
  std::deque<TJob*> FJobs;
  std::function<void()> FIdle;
  std::chrono::milliseconds FIdleWait{200};
  bool FRunning = false;
  std::thread FThread;
  std::atomic<std::thread::id> FId{};
};

class TEventThread {
 public:
  void Start();
  // Delivers what is pending, then ends the thread.
  void Stop();
  bool OnThisThread() const { return std::this_thread::get_id() == FId; }
  // Nothing while stopped.
  void Post(std::function<void()> event);

 private:
  void Loop();

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FEvents;
  bool FRunning = false;
  std::thread FThread;
  std::atomic<std::thread::id> FId{};
};

}  // namespace GPhoto
