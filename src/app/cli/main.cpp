// kad-cli: the uploader from the console, over the same engine, profile and files as kad-main.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "cli_console.h"
#include "cli_dialogs.h"
#include "cli_exit.h"
#include "cli_list.h"
#include "cli_loop.h"
#include "cli_options.h"
#include "cli_records.h"
#include "cli_system.h"
#include "cli_terminal.h"
#include "cli_unit_wait.h"
#include "cli_write_options.h"
#include "core/text_util.h"
#include "shell/kad_main.h"
#include "ui/timers.h"

namespace {

using namespace kad;

// The boxes that ask the operator to plug the unit in before the drive search.
bool isUsbInstruction(TKadMain& main, const std::string& text) {
  return main.links().linkMode() == LinkMode::USB &&
         (text == main.text(TextId::MsgUsbPlugF3) || text == main.text(TextId::MsgUsbTurnOnNormally) ||
          text == main.text(TextId::MsgPressF2F3On));
}

void reportTimeout() {
  std::fprintf(stderr, "kad-cli: the time given with --timeout ran out\n");
  std::fflush(stdout);
}

// How the run ended, told once by whichever thread ends it: the main thread, the time limit or
// the second Ctrl+C. A failure's reason goes to standard error and the result to --report.
class RunEnding {
 public:
  RunEnding(TKadMain& main, std::filesystem::path reportFile) : main_(main), reportFile_(std::move(reportFile)) {}

  // The connection has ended (or never began); returns the exit code.
  int ended(int exitCode) {
    report(main_.connection().lastResult(), exitCode, false);
    return exitCode;
  }
  // The program ends without waiting for the connection: it ends here as failed for `reason`.
  // `onStuckThread`: another thread may be stuck holding the log or the C library's stream, so
  // neither is used: the reason goes straight to standard error, and the history line is written
  // here instead of by the log's summary.
  int abandoned(FailureReason reason, int exitCode, bool onStuckThread) {
    const auto result = main_.connectionFlags().result.abandon(reason, !onStuckThread);
    if (onStuckThread && result && result->reason == reason) main_.history().record(*result);
    report(result, exitCode, onStuckThread);
    return exitCode;
  }

 private:
  void report(const std::optional<UploadResult>& result, int exitCode, bool onStuckThread) {
    if (told_.exchange(true)) return;
    if (result && result->outcome != UploadOutcome::Completed) {
      std::string why = std::string("kad-cli: the update did not complete: ") + reasonName(result->reason);
      if (!result->detail.empty()) why += ": " + result->detail;
      for (char& c : why) {
        if (c == '\n') c = ' ';
      }
      if (onStuckThread) {
        cli::writeToStandardErrorDirectly(why + "\n");
      } else {
        std::fprintf(stderr, "%s\n", why.c_str());
      }
    }
    if (!reportFile_.empty()) cli::writeReport(reportFile_, result, exitCode);
  }

  TKadMain& main_;
  const std::filesystem::path reportFile_;
  std::atomic<bool> told_ = false;
};

// At the time limit the transfer in progress is interrupted, so that the run can end and
// report; whatever still holds the run a few seconds later (a unit or server that does not
// answer) ends with the process.
std::jthread startTimeLimit(TKadMain& main, RunEnding& ending, std::chrono::steady_clock::time_point deadline) {
  return std::jthread([&main, &ending, deadline](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, deadline, [] { return false; });
    if (stop.stop_requested()) return;
    main.online().transferCancel = true;
    wake.wait_until(lock, stop, deadline + std::chrono::seconds(5), [] { return false; });
    if (stop.stop_requested()) return;
    reportTimeout();
    // A worker may still be blocked on the unit.
    std::_Exit(ending.abandoned(FailureReason::TimedOut, cli::kExitTimeout, true));
  });
}

// Ctrl+C ends the connection as "Cancelar" does (a wait for a serial unit has no other end) and
// a download in progress, which may hold the loop's thread; a second Ctrl+C ends the program at
// once.
void startInterruptWatch(TKadMain& main, cli::CliLoop& loop, RunEnding& ending) {
  cli::watchInterrupts(
      [&main, &loop] {
        main.online().transferCancel = true;
        loop.post([&main] { main.connection().ButCancelarClick(); });
        loop.wake();
      },
      [&ending] { ending.abandoned(FailureReason::Interrupted, cli::kExitInterrupted, true); });
}

// After a serial unit stopped answering: the next run goes on from the page the watchdog kept,
// or starts anew when none was kept.
std::string howToGoOn(TKadMain& main) {
  auto& record = main.interruptionRecord();
  if (!record.present()) return main.text(TextId::MsgRunAgainFromStart);
  std::string line = main.text(TextId::MsgRunAgainToResume);
  replaceAll(line, "{page}", std::to_string(record.ResumeStartPage(0)));
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  cli::prepareInterrupts();  // before any thread starts
  // Every argument is checked before the engine starts and touches a file.
  const auto parsed = cli::parseCommandLine(argc, argv, cli::standardInputIsTerminal());
  if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
  const auto& options = std::get<cli::CliOptions>(parsed);
  const auto files = ProgramFiles::ofThisProgram();
  if (options.list) return cli::printConnectionPlaces(files.written(), options.listJson, stdout);
  if (options.historyCount) {
    return cli::printHistory(files.written(), *options.historyCount, options.historyJson, stdout);
  }

  const auto deadline = options.timeoutSeconds
                            ? std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(static_cast<long long>(*options.timeoutSeconds * 1000))
                            : std::chrono::steady_clock::time_point::max();
  cli::Terminal terminal(stdout, stderr);
  cli::CliLoop loop;
  cli::CliDialogs dialogs(options.answerRules, options.answer, terminal);
  platform::SystemClock clock;
  platform::SystemProcesses processes;
  TKadMain main(KAD_CLI_PROFILE, {files, dialogs, loop, clock, processes});
  cli::ConsoleView console(main, terminal, loop);
  RunEnding ending(main, options.reportFile);
  // A failure told only in the log reaches standard error as well.
  main.statusLog().setFailureListener([&](const std::string& line) { terminal.printError(line); });
  // Where "Gravar páginas" stops and leaves the next step to the operator (fix the module grid,
  // choose a folder) the window waits for "Cancelar"; a console run has nobody to act, so it
  // says why it ends and cancels once the step that stopped is over (a serial connection
  // thread finishes first, as the window's would).
  main.writePreparation().onWaitingForOperator = [&](const std::string& reason) {
    terminal.printError("kad-cli: " + (reason.empty() ? std::string("no folder was chosen") : reason) +
                        "\nkad-cli: the run ends here: nobody is there to act on it.");
    loop.post([&] {
      main.serialConnection().joinConnectionThread();
      if (!main.connection().uploadRunning()) main.pressCancel();
    });
  };
  main.connection().onUnitIdentified = [&] {
    console.printNewLines();
    console.printUnit();
  };
  // A console run is not started anew when the serial unit stops answering: it ends, keeping
  // the interruption record for the next run.
  main.onRestart = [&] { loop.quit(); };
  ui::bindTimers(main.form, loop);
  startInterruptWatch(main, loop, ending);
  std::jthread timeLimit;
  if (options.timeoutSeconds) timeLimit = startTimeLimit(main, ending, deadline);

  // The instruction box is answered once the unit's drive is there, or when the wait runs out.
  dialogs.setBeforeOk([&](const std::string& text) {
    if (!isUsbInstruction(main, text) || options.waitForUnitSeconds <= 0 || cli::unitDrivePresent()) return;
    std::ostringstream notice;
    notice << "Waiting up to " << options.waitForUnitSeconds << " s for the unit's drive...";
    terminal.printLine(notice.str());
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long long>(options.waitForUnitSeconds * 1000));
    cli::waitForUnitDrive(std::min(limit, deadline), clock);
  });

  main.FormCreate();
  if (options.model) main.selectModel(*options.model);
  if (options.link) main.selectLink(*options.link);
  if (options.port) main.selectComPort(*options.port);
  if (!options.portDevice.empty()) main.links().useDevice(options.portDevice);
  if (const auto refused = cli::tickWriteOptions(main, options.write)) {
    std::fprintf(stderr, "kad-cli: %s\nRun with --help for the options.\n", refused->c_str());
    main.FormClose();
    return ending.ended(cli::kExitUsage);
  }

  // Press "Iniciar conexão" and let the flow run until the connection has ended and no
  // worker is left. The loop sleeps until the connection's state changes, on whichever thread.
  // The engineering build leaves "Gravar páginas" to the operator once the unit is identified
  // (the other builds press it themselves): pressed once, as the operator would.
  std::atomic<bool> writePressed = false;
  const bool pressesWrite = main.profile() == ProfileEngineering;
  main.connection().onStateChange = [&](ConnectionState state) {
    if (pressesWrite && state == ConnectionState::Identified && !writePressed.exchange(true)) {
      loop.post([&] {
        // A serial connection thread finishes its identification first, as the window's would.
        main.serialConnection().joinConnectionThread();
        if (main.connection().state() == ConnectionState::Identified) main.pressWritePages();
      });
    }
    loop.wake();
  };
  bool pressed = false;
  loop.post([&] {
    console.printNewLines();
    console.printHeadersFromNowOn();
    main.pressConnect();
    pressed = true;
  });
  const bool finished =
      loop.run([&] { return pressed && main.connection().state() == ConnectionState::Idle; }, deadline);
  if (main.connectionFlags().unitStoppedAnswering) {
    // The upload still waits for the unit: let go of the line and let it end.
    main.serial().releasePort();
    main.connection().joinUploadThread();
  }
  const int exitCode = cli::exitCodeOfRun(main.connection().lastResult(), !finished);
  if (!finished) {
    // The summary of the abandoned connection is the last thing printed.
    ending.abandoned(FailureReason::TimedOut, exitCode, false);
    console.printNewLines();
    console.finish();
    reportTimeout();
    std::_Exit(exitCode);  // a worker may still be blocked on the unit
  }
  console.printNewLines();
  console.finish();
  ending.ended(exitCode);
  // After a serial unit stopped answering, how to go on follows the reason it failed.
  if (const auto result = main.connection().lastResult();
      result && result->reason == FailureReason::UnitStoppedAnswering) {
    std::fprintf(stderr, "%s\n", howToGoOn(main).c_str());
  }
  main.FormClose();
  return exitCode;
}
