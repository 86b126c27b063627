#include "connection/worker_thread.h"

namespace kad {

void WorkerThread::start(std::function<void()> body) {
  join();
  std::lock_guard lock(mutex_);
  running_ = true;
  thread_ = std::thread([this, body = std::move(body)] {
    body();
    running_ = false;
    if (onEnd_) onEnd_();
  });
}

void WorkerThread::join() {
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) return;
    finished = std::move(thread_);
  }
  finished.join();
}

}  // namespace kad
