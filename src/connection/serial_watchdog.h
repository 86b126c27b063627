#pragma once
#include <functional>

#include "link/serial_link.h"
#include "upload/interruption_record.h"
#include "upload/serial_upload.h"
#include "window/window_services.h"

namespace kad {

// The serial watchdog `Conta_Tempo`: every second while a serial upload runs it counts, and
// every command to the unit starts the count again. A unit silent for six ticks has stopped
// answering: the page it stopped at is kept for the next upload, the operator is told, and the
// program starts anew (a wait on the unit has no other end). A line that went away (an adapter
// pulled out) leaves the unit as silence does, and is not waited out.
class SerialWatchdog {
 public:
  static constexpr int kFiringTicks = 6;

  SerialWatchdog(WindowServices& services, const SerialLink& link, const SerialUpload& upload,
                 InterruptionRecord& record, std::function<void()> restart)
      : s_(services), link_(link), upload_(upload), record_(record), restart_(std::move(restart)) {}

  // The timer's tick, on the main thread.
  void Conta_TempoTimer();

 private:
  WindowServices& s_;
  const SerialLink& link_;
  const SerialUpload& upload_;
  InterruptionRecord& record_;
  std::function<void()> restart_;
};

}  // namespace kad
