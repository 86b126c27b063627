#pragma once
#include <mutex>

#include "cli_terminal.h"
#include "shell/kad_main.h"
#include "ui/main_loop.h"

namespace kad::cli {

// Shows the main window's status log and progress bars on the terminal as they change: log
// lines as soon as they are written (in their log colours on a terminal), the two progress
// bars at the loop's pace, drawn only when their text has changed.
class ConsoleView {
 public:
  ConsoleView(TKadMain& main, Terminal& terminal, ui::MainLoop& loop);
  // Prints the lines the log gained since the last call.
  void printNewLines();
  // Prints the identified unit's fields and its module grid.
  void printUnit();
  // From now on the unit and mode lines are printed: the connection's header names the ones the
  // command line chose. Before, they are the window's start-up header (those of the last run).
  void printHeadersFromNowOn();
  // Takes the progress bars off the terminal at the end of the run.
  void finish() { terminal_.finish(); }

 private:
  std::string progressText() const;

  TKadMain& main_;
  Terminal& terminal_;
  std::mutex mutex_;  // the observer prints from whichever thread changed the log
  int printed_ = 0;
  bool headersPrinted_ = false;
};

}  // namespace kad::cli
