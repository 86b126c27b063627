#include "cli_exit.h"

#include <algorithm>

#include "cli_dialogs.h"
#include "shell/kad_main.h"

namespace kad::cli {

int exitCodeOfRun(const TKadMain& main, const CliDialogs& dialogs, int firstLogLine, bool timedOut) {
  if (timedOut) return kExitTimeout;
  const auto lines = main["ListStatus"].items();
  const auto from = lines.begin() + std::min<std::ptrdiff_t>(firstLogLine, static_cast<std::ptrdiff_t>(lines.size()));
  if (std::find(from, lines.end(), main.text(TextId::MsgOperationComplete)) != lines.end()) return kExitComplete;
  const auto shown = dialogs.okTexts();
  if (std::find(shown.begin(), shown.end(), main.text(TextId::MsgUsbUnitNotFound)) != shown.end()) {
    return kExitUnitNotFound;
  }
  return kExitFailed;
}

}  // namespace kad::cli
