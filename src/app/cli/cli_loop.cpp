/*
 * A single-threaded task and timer loop. post, startTimer, stopTimer and quit may be called from
 * any thread and change the shared queue, timers and quit flag under one mutex. run, on the
 * calling thread, takes one piece of work at a time under the lock and calls it after releasing
 * the lock.
 */
#include "cli_loop.h"

namespace kad::cli {

void CliLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

ui::MainLoop::TimerId CliLoop::startTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  const TimerId id = ++lastId_;
  timers_[id] = {interval, std::chrono::steady_clock::now() + interval, std::move(tick)};
  wake_.notify_all();
  return id;
}

void CliLoop::stopTimer(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

void CliLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

bool CliLoop::run(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  for (;;) {
    if (done()) return true;
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      if (quit_) return true;
      const auto now = steady_clock::now();
      if (now >= deadline) return false;
      // Posted tasks always run before any due timer.
      if (!tasks_.empty()) {
        work = std::move(tasks_.front());
        tasks_.pop_front();
      } else {
        auto wakeAt = deadline;
        for (auto& [id, timer] : timers_) {
          if (timer.due <= now) {
            // The next due time counts from now, not from the missed due time, so a late timer
            // fires once instead of catching up.
            timer.due = now + timer.interval;
            work = timer.tick;
            break;
          }
          wakeAt = std::min(wakeAt, timer.due);
        }
        if (!work) {
          // No deadline and no timer: sleep until a task or wake() comes.
          if (wakeAt == steady_clock::time_point::max()) wake_.wait(lock);
          else wake_.wait_until(lock, wakeAt);
          // After waking, the loop goes round again and re-checks done(), quit and the deadline
          // before taking work.
          continue;
        }
      }
    }
    work();
  }
}

}  // namespace kad::cli
