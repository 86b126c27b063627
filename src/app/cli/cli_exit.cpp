#include "cli_exit.h"

#include <algorithm>

#include "cli_dialogs.h"
#include "shell/kad_main.h"

namespace kad::cli {

int exitCodeOfRun(TKadMain& main, const CliDialogs& dialogs, bool timedOut) {
  if (timedOut) return kExitTimeout;
  if (main.connection().lastOutcome() == UploadOutcome::Completed) return kExitComplete;
  if (main.connection().lastOutcome() == UploadOutcome::UnitStoppedAnswering) return kExitUnitStoppedAnswering;
  const auto shown = dialogs.okTexts();
  if (std::find(shown.begin(), shown.end(), main.text(TextId::MsgUsbUnitNotFound)) != shown.end()) {
    return kExitUnitNotFound;
  }
  return kExitFailed;
}

}  // namespace kad::cli
