#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kad {

// The upload thread (ThreadCancela) and the serial connection thread: one thread for the owner's
// whole life, running one body at a time. It starts with its owner rather than with each body:
// the scheduler sends the wake-ups of a thread younger than about 100 ms to another processor,
// and on a virtual machine that made every exchange with the unit take twice as long.
class WorkerThread {
 public:
  WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Waits for the body that runs, then ends the thread.
  ~WorkerThread();

  // Runs the body on the thread, once the previous body has ended.
  void start(std::function<void()> body);
  // Waits for the body to end, its end call included; from the thread itself it does nothing.
  void join();
  bool running() const { return running_; }
  // Called on the thread as a body ends, once running() is false (a front end wakes its loop).
  // Set before the first start.
  void setOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }

 private:
  void serve();

  // Guards `body_`, `busy_` and `stopping_`, which the owner's threads (the main thread, a
  // connection thread that starts an upload) set and the worker takes and clears.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> body_;  // the next body, until the worker takes it
  bool busy_ = false;           // from start() until the body and the end call have returned
  bool stopping_ = false;
  std::atomic<bool> running_{false};  // set by the starter, cleared by the worker as the body ends
  std::function<void()> onEnd_;
  std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace kad
