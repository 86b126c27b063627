#pragma once
#include <string>
#include <vector>

namespace kad {
class TKadMain;
}

namespace kad::cli {

class CliDialogs;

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

// The exit code of a run that pressed "Estabelecer Conexão": from how its upload ended, and
// for a run that never reached an upload, from the box that stopped it.
int exitCodeOfRun(TKadMain& main, const CliDialogs& dialogs, bool timedOut);

}  // namespace kad::cli
