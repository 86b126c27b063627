/*
 * Maps how a run ended to kad-cli's exit code: a timeout wins over any result, a missing result
 * counts as a failure, and only two failure reasons get codes of their own.
 */
#include "cli_exit.h"

namespace kad::cli {

int exitCodeOfRun(const std::optional<UploadResult>& result, bool timedOut) {
  if (timedOut) return kExitTimeout;
  if (!result) return kExitFailed;
  if (result->outcome == UploadOutcome::Completed) return kExitComplete;
  switch (result->reason) {
    case FailureReason::UnitNotFound: return kExitUnitNotFound;
    case FailureReason::UnitStoppedAnswering: return kExitUnitStoppedAnswering;
    default: return kExitFailed;
  }
}

}  // namespace kad::cli
