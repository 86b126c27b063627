#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace kad {

// The upload thread (ThreadCancela). One runs at a time; the previous one is joined before
// the next starts, and the owner joins the last one when it goes.
class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { join(); }

  void start(std::function<void()> body);
  // Waits for the thread to end; from the thread itself it does nothing.
  void join();
  bool running() const { return running_; }
  // Called on the thread as it ends, once running() is false (a front end wakes its loop).
  // Set before the first start.
  void setOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }

 private:
  // Guards `thread_`, which the main thread starts and joins; the thread itself may call join()
  // (it returns at once).
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> running_{false};  // set by the starter, cleared by the thread as it ends
  std::function<void()> onEnd_;
};

}  // namespace kad
