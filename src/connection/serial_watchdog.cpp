// The serial watchdog: a unit that stops answering during an upload restarts the program.
#include "connection/serial_watchdog.h"

namespace kad {

void SerialWatchdog::Conta_TempoTimer() {
  const int ticks = ++s_.connection.serialIdleTicks & 0xFFFF;  // a 16-bit count
  if ((ticks < kFiringTicks && !link_.lineGone()) || s_.connection.uploadFinished) return;
  s_.view.Conta_Tempo.setEnabled(false);
  // Set first: the upload that the restart releases ends without erasing the record.
  s_.connection.unitStoppedAnswering = true;
  if (const int page = upload_.interruptedPage(); page > 0) record_.write(page, upload_.pageSetOfUpload());
  s_.showError(FailureReason::UnitStoppedAnswering, TextId::MsgSerialReload);
  restart_();
}

}  // namespace kad
