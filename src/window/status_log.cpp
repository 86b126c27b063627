#include "window/status_log.h"

#include <algorithm>

namespace kad {

void StatusLog::append(const std::string& line) {
  list_.addItem(line);
  scroll();
}

void StatusLog::appendFailure(const std::string& line) {
  append(line);
  if (failureListener_) failureListener_(line);
}

void StatusLog::scroll() {
  const int count = list_.itemCount();
  if (count >= 16) list_.setTopIndex(count - 15);
}

void ProgressBars::reset() {
  std::lock_guard lock(mutex_);
  currentPosition_ = totalPosition_ = 0;
  show();
}

void ProgressBars::setCurrent(int position, int max) {
  std::lock_guard lock(mutex_);
  currentMax_ = max;
  currentPosition_ = position;
  show();
}

void ProgressBars::setTotal(int position, int max) {
  std::lock_guard lock(mutex_);
  totalMax_ = max;
  totalPosition_ = position;
  show();
}

void ProgressBars::setCurrentMax(int max) {
  std::lock_guard lock(mutex_);
  currentMax_ = max;
  show();
}

void ProgressBars::setTotalMax(int max) {
  std::lock_guard lock(mutex_);
  totalMax_ = max;
  show();
}

void ProgressBars::stepCurrent() {
  std::lock_guard lock(mutex_);
  ++currentPosition_;
  show();
}

void ProgressBars::stepTotal() {
  std::lock_guard lock(mutex_);
  ++totalPosition_;
  show();
}

void ProgressBars::stepBoth() {
  std::lock_guard lock(mutex_);
  ++currentPosition_;
  ++totalPosition_;
  show();
}

void ProgressBars::fillBoth() {
  std::lock_guard lock(mutex_);
  currentPosition_ = currentMax_;
  totalPosition_ = totalMax_;
  show();
}

void ProgressBars::setBothPercent(int percent) {
  std::lock_guard lock(mutex_);
  currentMax_ = totalMax_ = 100;
  currentPosition_ = totalPosition_ = percent;
  show();
}

void ProgressBars::show() {
  // Positions stay inside their bars, as the bars keep them.
  currentPosition_ = std::clamp(currentPosition_, 0, std::max(currentMax_, 0));
  totalPosition_ = std::clamp(totalPosition_, 0, std::max(totalMax_, 0));
  current_.setMax(currentMax_);
  current_.setPosition(currentPosition_);
  total_.setMax(totalMax_);
  total_.setPosition(totalPosition_);
  auto percent = [](const ui::Control& bar) {
    const int max = bar.max();
    return std::to_string(max > 0 ? bar.position() * 100 / max : 0) + "%";
  };
  currentPercent_.setCaption(percent(current_));
  totalPercent_.setCaption(percent(total_));
}

}  // namespace kad
