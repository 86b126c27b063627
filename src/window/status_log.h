#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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
// percentage labels. The workers (the connection, Ethernet listening and upload threads) move
// counters without a lock and without touching the window; each front end shows them at its own
// pace (show(), on the thread of its loop), so a transfer never waits for the window.
class ProgressBars {
 public:
  struct Bar {
    int position = 0, max = 1;
    bool operator==(const Bar&) const = default;
  };
  struct Reading {
    Bar current, total;
    bool operator==(const Reading&) const = default;
  };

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

  Reading read() const;
  // Puts the counters on the bars and their labels when they changed since the last call.
  void show();

 private:
  // A bar's position and maximum in one word, so that a step and a reader never see one
  // without the other; a position stays inside its bar, as the bar keeps it.
  class Counter {
   public:
    void set(int position, int max);
    void setMax(int max);
    void step();
    void fill();
    Bar read() const;

   private:
    static std::uint64_t pack(int position, int max);
    std::atomic<std::uint64_t> value_{pack(0, 1)};
  };

  Counter currentCounter_, totalCounter_;
  std::mutex showMutex_;  // guards shown_: show() may be called from more than one thread
  std::optional<Reading> shown_;
  ui::Control& current_;
  ui::Control& total_;
  ui::Control& currentPercent_;
  ui::Control& totalPercent_;
};

}  // namespace kad
