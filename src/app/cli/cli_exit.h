#pragma once
#include <optional>

#include "core/upload_result.h"

namespace kad::cli {

// kad-cli's exit codes, as --help and the README list them.
enum ExitCode : int {
  kExitComplete = 0,      // the upload completed ("Operation complete.")
  kExitFailed = 1,        // the connection ended otherwise
  kExitUsage = 2,         // a bad command line; nothing was done
  kExitTimeout = 3,       // --timeout ran out
  kExitUnitNotFound = 4,  // no drive of a unit was found on the USB link
  kExitUnitStoppedAnswering = 5,  // the serial unit went silent; the next run may resume
  kExitInterrupted = 130,  // a second Ctrl+C ended the program at once
};

// The exit code of a run that pressed "Estabelecer Conexão", from how its connection ended.
int exitCodeOfRun(const std::optional<UploadResult>& result, bool timedOut);

}  // namespace kad::cli
