/*
 * Implements the status log's scrolling and failure forwarding, and the progress bars whose
 * counters workers move without a lock. Each Counter packs the maximum into the high 32 bits and
 * the clamped position into the low 32 bits of one atomic word. set stores outright, while setMax,
 * step and fill retry a compare-exchange so that a concurrent change is never lost. show takes a
 * snapshot of both counters and touches the controls only when it differs from the last snapshot
 * shown.
 */
#include "window/status_log.h"

#include <algorithm>

namespace kad {

void StatusLog::append(const std::string& line) {
  list_.addItem(line);
  scroll();
}

void StatusLog::appendFailure(const std::string& line) {
  append(line);
  // The listener runs after the line is already in the log, on the thread that wrote it.
  if (failureListener_) failureListener_(line);
}

void StatusLog::scroll() {
  const int count = list_.itemCount();
  if (count >= 16) list_.setTopIndex(count - 15);
}

std::uint64_t ProgressBars::Counter::pack(int position, int max) {
  // The position is clamped to 0..max, and a negative max clamps it to 0; pack(150, 100) stores
  // position 100, so stepping past the end stays at the maximum.
  const int bounded = std::clamp(position, 0, std::max(max, 0));
  // The maximum is stored as its 32-bit pattern, so reading it back gives the same int.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(max)) << 32 | static_cast<std::uint32_t>(bounded);
}

ProgressBars::Bar ProgressBars::Counter::read() const {
  const std::uint64_t value = value_.load(std::memory_order_relaxed);
  return {static_cast<int>(static_cast<std::uint32_t>(value)), static_cast<int>(static_cast<std::uint32_t>(value >> 32))};
}

void ProgressBars::Counter::set(int position, int max) { value_.store(pack(position, max), std::memory_order_relaxed); }

void ProgressBars::Counter::setMax(int max) {
  std::uint64_t value = value_.load(std::memory_order_relaxed);
  // A failed exchange reloads value, so the retry keeps the latest position, which is clamped
  // again to the new maximum.
  while (!value_.compare_exchange_weak(value, pack(static_cast<int>(static_cast<std::uint32_t>(value)), max),
                                       std::memory_order_relaxed)) {
  }
}

void ProgressBars::Counter::step() {
  std::uint64_t value = value_.load(std::memory_order_relaxed);
  for (;;) {
    const int position = static_cast<int>(static_cast<std::uint32_t>(value));
    const int max = static_cast<int>(static_cast<std::uint32_t>(value >> 32));
    if (value_.compare_exchange_weak(value, pack(position + 1, max), std::memory_order_relaxed)) return;
  }
}

void ProgressBars::Counter::fill() {
  std::uint64_t value = value_.load(std::memory_order_relaxed);
  for (;;) {
    const int max = static_cast<int>(static_cast<std::uint32_t>(value >> 32));
    if (value_.compare_exchange_weak(value, pack(max, max), std::memory_order_relaxed)) return;
  }
}

void ProgressBars::reset() {
  // Only the positions go back to 0; each bar keeps its maximum.
  currentCounter_.set(0, currentCounter_.read().max);
  totalCounter_.set(0, totalCounter_.read().max);
}

void ProgressBars::setCurrent(int position, int max) { currentCounter_.set(position, max); }
void ProgressBars::setTotal(int position, int max) { totalCounter_.set(position, max); }
void ProgressBars::setCurrentMax(int max) { currentCounter_.setMax(max); }
void ProgressBars::setTotalMax(int max) { totalCounter_.setMax(max); }
void ProgressBars::stepCurrent() { currentCounter_.step(); }
void ProgressBars::stepTotal() { totalCounter_.step(); }

void ProgressBars::stepBoth() {
  currentCounter_.step();
  totalCounter_.step();
}

void ProgressBars::fillBoth() {
  currentCounter_.fill();
  totalCounter_.fill();
}

void ProgressBars::setBothPercent(int percent) {
  // A percent outside 0..100 is clamped by pack.
  currentCounter_.set(percent, 100);
  totalCounter_.set(percent, 100);
}

ProgressBars::Reading ProgressBars::read() const { return {currentCounter_.read(), totalCounter_.read()}; }

void ProgressBars::show() {
  std::lock_guard lock(showMutex_);
  const Reading now = read();
  // shown_ starts empty, so the first call always draws.
  if (shown_ == now) return;
  shown_ = now;
  const auto percent = [](const Bar& bar) {
    // Integer division truncates: position 1 of 3 shows "33%"; a maximum of 0 or less shows "0%".
    return std::to_string(bar.max > 0 ? bar.position * 100 / bar.max : 0) + "%";
  };
  current_.setMax(now.current.max);
  current_.setPosition(now.current.position);
  total_.setMax(now.total.max);
  total_.setPosition(now.total.position);
  currentPercent_.setCaption(percent(now.current));
  totalPercent_.setCaption(percent(now.total));
}

}  // namespace kad
