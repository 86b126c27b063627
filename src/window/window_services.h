#pragma once
#include <filesystem>
#include <string>

#include "core/catalog.h"
#include "core/profile.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "ui/dialogs.h"
#include "ui/main_loop.h"
#include "window/config_files.h"
#include "window/main_window_view.h"
#include "window/program_files.h"
#include "window/status_log.h"
#include "window/unit_connection.h"

namespace kad {

// What the subsystems of the main window are given: its controls, its texts in the current
// language, the status log, the progress bars, the message boxes, the clock, the
// configuration files and the flags of the current connection. The hub owns all of it.
class WindowServices {
 public:
  WindowServices(MainWindowView& windowView, const Catalog& catalog, StatusLog& statusLog, ProgressBars& bars,
                 ui::Dialogs& boxes, ui::MainLoop& mainLoop, platform::Clock& timeSource,
                 platform::Processes& programs, ConfigFiles& configFiles, UnitConnection& unitConnection,
                 const ProgramFiles& programFiles, ProfileKind buildProfile)
      : view(windowView),
        log(statusLog),
        progress(bars),
        dialogs(boxes),
        loop(mainLoop),
        clock(timeSource),
        processes(programs),
        connection(unitConnection),
        programDir(programFiles.shipped()),
        files(programFiles),
        profile(buildProfile),
        catalog_(catalog),
        configFiles_(configFiles) {}

  MainWindowView& view;
  StatusLog& log;
  ProgressBars& progress;
  ui::Dialogs& dialogs;
  ui::MainLoop& loop;
  platform::Clock& clock;
  platform::Processes& processes;
  UnitConnection& connection;
  const std::filesystem::path programDir;  // the shipped files, with trailing separator
  const ProgramFiles files;                // and where the written ones are kept
  const ProfileKind profile;

  std::string text(TextId id) const { return catalog_.text(id); }
  platform::IniFile& programIni() const { return configFiles_.programIni(); }
  platform::IniFile& brandIni() const { return configFiles_.brandIni(); }

  // The usual report of a failure: the line in the log, then the error box; the reason is
  // recorded for the connection in progress.
  void reportError(FailureReason reason, const std::string& message) const {
    connection.result.fail(reason, message);
    log.append(message);
    dialogs.showOk(text(TextId::TitleError), message, ui::Icon::Error);
  }
  // A failure that ends the connection: the line in the log, the connection end, the box.
  void failConnection(FailureReason reason, const std::string& message) const {
    connection.result.fail(reason, message);
    log.append(message);
    connection.end();
    dialogs.showOk(text(TextId::TitleError), message, ui::Icon::Error);
  }
  // The error box alone.
  void showError(FailureReason reason, TextId message) const {
    connection.result.fail(reason, text(message));
    dialogs.showOk(text(TextId::TitleError), text(message), ui::Icon::Error);
  }
  // An error box of the given text, for the connection in progress.
  void showFailure(FailureReason reason, const std::string& message) const {
    connection.result.fail(reason, message);
    dialogs.showOk(text(TextId::TitleError), message, ui::Icon::Error);
  }

 private:
  const Catalog& catalog_;
  ConfigFiles& configFiles_;
};

}  // namespace kad
