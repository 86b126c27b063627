#include "connection/worker_thread.h"

namespace kad {

WorkerThread::WorkerThread() : thread_([this] { serve(); }) {}

WorkerThread::~WorkerThread() {
  join();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WorkerThread::start(std::function<void()> body) {
  join();
  std::lock_guard lock(mutex_);
  running_ = true;
  busy_ = true;
  body_ = std::move(body);
  changed_.notify_all();
}

void WorkerThread::join() {
  if (std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void WorkerThread::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return body_ || stopping_; });
    if (!body_) return;  // stopping, with no body left to run
    {
      // The body and what it holds are gone before anyone waiting for it goes on.
      const std::function<void()> body = std::move(body_);
      body_ = nullptr;
      lock.unlock();
      body();
    }
    running_ = false;
    if (onEnd_) onEnd_();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace kad
