#pragma once
#include <functional>
#include <mutex>
#include <string>

#include "ui/control.h"

namespace kad {

// The status log of the main window. Any thread may write to it; the list box serialises
// the lines in the order they were written.
class StatusLog {
 public:
  explicit StatusLog(ui::Control& list) : list_(list) {}

  // Adds a line and keeps the newest lines in view.
  void append(const std::string& line);
  // Adds the line of a failure that ends the connection with no error box to tell it, and
  // passes it on to the failure listener (kad-cli's standard error).
  void appendFailure(const std::string& line);
  // Set once, before any thread writes to the log; called on the thread that wrote the line.
  void setFailureListener(std::function<void(const std::string& line)> listener) {
    failureListener_ = std::move(listener);
  }
  // Keeps the last 15 lines in view.
  void scroll();

 private:
  ui::Control& list_;
  std::function<void(const std::string& line)> failureListener_;
};

// The two progress bars ("Atual" for the current page, "Total" for the upload) and their
// percentage labels. The positions are kept here, not read back from the bars; the connection
// thread and the upload thread both move them.
class ProgressBars {
 public:
  ProgressBars(ui::Control& current, ui::Control& total, ui::Control& currentPercent, ui::Control& totalPercent)
      : current_(current), total_(total), currentPercent_(currentPercent), totalPercent_(totalPercent) {}

  void reset();  // both bars at 0
  void setCurrent(int position, int max);
  void setCurrentMax(int max);
  void setTotal(int position, int max);
  void setTotalMax(int max);
  void stepCurrent();
  void stepTotal();
  void stepBoth();
  void fillBoth();  // both bars at their maximum
  // Both bars at the same hundredth of a 100 maximum.
  void setBothPercent(int percent);

 private:
  void show();  // with mutex_ held

  std::mutex mutex_;  // guards the four counters
  int currentPosition_ = 0, currentMax_ = 1, totalPosition_ = 0, totalMax_ = 1;
  ui::Control& current_;
  ui::Control& total_;
  ui::Control& currentPercent_;
  ui::Control& totalPercent_;
};

}  // namespace kad
