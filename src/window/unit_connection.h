#pragma once
#include <atomic>
#include <functional>

#include "core/upload_result.h"

namespace kad {

// The flags of the current connection that the main thread, the connection and the upload
// thread all read and write, and the one way to end the connection. Every flag is atomic on
// its own; none guards anything else.
class UnitConnection {
 public:
  // Set by the connection end; cleared by the connect button and at the start of an upload.
  // Every transfer loop and every wait looks at it.
  std::atomic<bool> connectionClosed{true};
  // Set by "Cancelar" and ESC before they end the connection; tells a cancel from an error.
  std::atomic<bool> userCancelled{false};
  // Set when an upload has completed, so the serial watchdog no longer fires.
  std::atomic<bool> uploadFinished{false};
  std::atomic<int> serialIdleTicks{0};
  // The operator chose to go on from the page of the interruption record (ResumeRequested).
  std::atomic<bool> resumeRequested{false};
  // The serial watchdog fired: the program restarts and keeps the interruption record.
  std::atomic<bool> unitStoppedAnswering{false};
  // The service modes: the special mode writes page 0 only, the loader mode the loader only.
  std::atomic<bool> specialMode{false};
  std::atomic<bool> specialModeRequested{false};
  std::atomic<bool> loaderMode{false};
  // What the connection in progress has done and why it failed (locked on its own).
  UploadResultRecorder result;

  // Ends the connection (the connection subsystem installs what that does).
  void end() const {
    if (end_) end_();
  }
  void setEnd(std::function<void()> end) { end_ = std::move(end); }
  bool closed() const { return connectionClosed; }

  // The serial watchdog as the workers see it: paused while the operator answers a question (a
  // wait for the operator is no stall; true when it was running), resumed with a fresh count.
  bool pauseWatchdog() const { return pauseWatchdog_ && pauseWatchdog_(); }
  void resumeWatchdog() const {
    if (resumeWatchdog_) resumeWatchdog_();
  }
  void setWatchdogSwitch(std::function<bool()> pause, std::function<void()> resume) {
    pauseWatchdog_ = std::move(pause);
    resumeWatchdog_ = std::move(resume);
  }

 private:
  // Installed once, before any thread starts.
  std::function<void()> end_;
  std::function<bool()> pauseWatchdog_;
  std::function<void()> resumeWatchdog_;
};

}  // namespace kad
