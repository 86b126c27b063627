#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli_dialogs.h"
#include "core/link_mode.h"
#include "core/equipment_model.h"

namespace kad::cli {

// The write options, ticked in the window as an operator ticks them (see tickWriteOptions).
struct WriteChoices {
  std::optional<int> onlyPage;  // "Somente página" with this page number
  bool allPages = false;        // "Todas as páginas"
  bool eraseCalibration = false;  // "Apagar Calibração"
  bool calibrationPage = false;   // "Gravar c/ Pag. Calib."
  bool loader = false;            // "Gravar LOADER"
  bool selectModules = false;     // "Selecionar Módulos" ("Atualiza line-up" of the CATV)
  bool syncTime = false;          // "Sinc. Data/Hora" of the link in use
};

// What the command line asks for, every value already checked.
struct CliOptions {
  std::optional<EquipmentModel> model;  // none: the model selected at start
  std::optional<LinkMode> link;         // none: the link the model selection leaves
  std::optional<int> port;              // COM port number 1..8
  std::string portDevice;               // or a serial device named by its path
  DefaultAnswer answer = DefaultAnswer::Ask;
  std::vector<AnswerRule> answerRules;
  std::optional<double> timeoutSeconds;
  double waitForUnitSeconds = 0;  // how long the USB instruction box waits for the unit's drive
  WriteChoices write;
  std::string reportFile;  // --report: the run's result as JSON, written however it ends
  // --history [N] or --history-json [N]: print the last N updates instead of running one.
  std::optional<int> historyCount;
  bool historyJson = false;
  // --list [--json]: print where a unit could be found instead of running an update.
  bool list = false;
  bool listJson = false;
};

// The updates --history prints when it is given no number.
inline constexpr int kHistoryDefaultCount = 20;

// The wait for the unit's drive when --wait-for-unit is not given: an operator at a terminal
// has time to plug the unit in; a script gets the instruction box answered at once.
inline constexpr double kWaitForUnitOnTerminal = 30;

// Reads and checks the whole command line before anything else runs, so that a usage error
// changes no file. --help and --version are printed here. Returns the options, or the exit
// code to end with at once (0 after help or version, the usage code after an error, whose
// message is on standard error).
std::variant<CliOptions, int> parseCommandLine(int argc, char** argv, bool inputIsTerminal);

}  // namespace kad::cli
