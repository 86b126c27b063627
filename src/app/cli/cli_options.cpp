/*
 * Turns kad-cli's command line into CliOptions or an exit code. parseCommandLine declares every
 * option on a CLI11 app with its validators and lets CLI11 parse. For help and version it returns
 * CLI11's exit code; for a parse failure it returns a usage error with spelling hints. It then
 * applies the checks CLI11 cannot make, namely whether the chosen model offers the link and
 * whether the answers file's rules are valid, and copies the values into CliOptions. Model names
 * match case-insensitively against the member names and the catalogue captions of the build's
 * brand in English and Portuguese.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli_exit.h"
#include "core/model_catalogue.h"
#include "core/config_keys.h"
#include "core/link_table.h"
#include "core/profile.h"

namespace kad::cli {
namespace {

// Indexed by model code: names[code] is cast back to EquipmentModel, so the order must follow the
// model codes from 0 to kModelCount-1.
const char* const kMembers[kModelCount] = {"OPM", "OTDR", "OTDR160", "OTDR170",   "E1", "T1",    "TIM",
                                           "TIMSK", "DSL2", "CATV", "MEGOMETRO", "TP", "CPU206"};

const char* const kDescription =
    "Updates one unit from the console with the same engine, profile and configuration files as\n"
    "kad-main (KAD.ini and the brand file next to this program). It selects the model and the link,\n"
    "presses \"Iniciar conexão\" (\"Start Communication\") and lets the update run.\n";

// Built at run time because the default USB wait is inserted from kWaitForUnitOnTerminal as whole
// seconds.
std::string footer() {
  return
    "--answers FILE holds one rule a line, \"yes REGEX\" or \"no REGEX\" ('#' starts a comment);\n"
    "the first rule whose REGEX is found in a question's text answers it. Questions no rule\n"
    "answers take --yes or --no, else are asked on the terminal; without a terminal on standard\n"
    "input they are answered No.\n"
    "\n"
    "On the serial link COMn is the device named by the environment variable KAD_COMn, else the\n"
    "serial device kad-main numbers COMn (USB adapters by their /dev/serial/by-id name first, then\n"
    "the built-in ports; the numbers are kept in KAD.ini, section [PortasCOM]; --list shows them);\n"
    "--port /dev/ttyUSB0 names a device directly. The\n"
    "program waits for the unit (\"Press F2 + ON/ OFF on the unit ...\") without a limit;\n"
    "Ctrl+C ends the connection, and a second Ctrl+C ends the program at once.\n"
    "\n"
    "On the USB link the instruction box (\"Plug the USB in the unit ... Then click OK\") is answered\n"
    "once a drive holding the unit's exchange file (firmware.bin or line-up.csv) is mounted, or\n"
    "when --wait-for-unit runs out; the drive search then reports the unit not found. The wait is\n"
    + std::to_string(static_cast<int>(kWaitForUnitOnTerminal)) +
    " s by default when standard input is a terminal, else 0 (the box is answered at once).\n"
    "\n"
    "Status log lines go to standard output as they are written; message boxes are printed as\n"
    "\"[title] text\", those with an error also on standard error, as is every failure that ends\n"
    "the connection; the progress bars are drawn on standard error when it is a terminal.\n"
    "\n"
    "The write options tick their boxes after the model and the link are selected, in the order\n"
    "--loader, --all-pages, --only-page, --calibration-page, --erase-calibration, --select-modules,\n"
    "--sync-time, each running the box's own rules, which may enable or disable the next ones (in\n"
    "the engineering build \"Apagar Calibração\" of an E1 needs --all-pages or --only-page). A box\n"
    "the build keeps disabled for that model and link is a usage error. --sync-time ticks the\n"
    "extras' \"Sinc. Data/Hora\" on the Ethernet link wherever the box itself is enabled (its\n"
    "group is hidden in every build), and the options' one on the others. Where the\n"
    "build leaves \"Gravar páginas\" to the operator (the engineering build), kad-cli presses it\n"
    "once the connection has identified the unit; the page set is then the entry of the\n"
    "firmware-folder list last chosen in kad-main. Where \"Gravar páginas\" stops and leaves the\n"
    "next step to the operator (an old E1 or T1 written whole with fewer than four modules in its\n"
    "grid, no folder chosen), kad-cli prints why on standard error and ends with code 1.\n"
    "\n"
    "Exit codes:\n"
    "  0  the update ended with \"Operation complete.\"\n"
    "  1  the connection ended otherwise\n"
    "  2  bad usage (nothing was done, no file changed; a write option the build keeps disabled\n"
    "     shows only once the model and the link are selected, and they stay recorded as chosen)\n"
    "  3  the time given with --timeout ran out\n"
    "  4  the unit was not found (no USB drive holding its exchange file)\n"
    "  5  the unit stopped answering during a serial upload; run the same command again to\n"
    "     resume (the page it stopped at is kept in KAD.ini and named on standard error)\n"
    "  130  a second Ctrl+C ended the program at once\n"
    "\n"
    "Every run ends with a summary of the update, printed last; a failure's reason is also printed\n"
    "on standard error. --report FILE writes the same result as JSON (the README gives its\n"
    "fields) whatever the exit code. Every update that reached a unit adds a line to\n"
    "history.jsonl next to this program, which --history and --history-json read back.\n";
}

std::string lower(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 127, such as those in UTF-8
  // captions.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The names a model answers to: its member name ("E1") and its catalogue names in both
// languages of the build's brand ("RQV527E1").
std::vector<std::vector<std::string>> modelNames() {
  // One catalogue is filled once per language. A caption is added only if it is not already a
  // name, so a caption equal to the member name or to the other language's caption appears once.
  Catalog catalog({});
  std::vector<std::vector<std::string>> names(kModelCount);
  // The member name always comes first, and validModelNames relies on that to print it ahead of
  // the captions.
  for (int code = 0; code < kModelCount; ++code) names[code].push_back(kMembers[code]);
  for (const UiLanguage language : {UiLanguage::English, UiLanguage::Portuguese}) {
    catalog.fill(language, brandOf(profileFromName(KAD_CLI_PROFILE)));
    for (int code = 0; code < kModelCount; ++code) {
      const std::string caption = catalog.text(modelCaptionId(static_cast<EquipmentModel>(code)));
      if (std::find(names[code].begin(), names[code].end(), caption) == names[code].end()) {
        names[code].push_back(caption);
      }
    }
  }
  return names;
}

std::optional<EquipmentModel> modelByName(const std::string& name) {
  const auto names = modelNames();
  for (int code = 0; code < kModelCount; ++code) {
    for (const auto& known : names[code]) {
      // Both sides are lowered, so "e1" matches "E1"; the first model with a match wins.
      if (lower(name) == lower(known)) return static_cast<EquipmentModel>(code);
    }
  }
  return std::nullopt;
}

std::string validModelNames() {
  std::string list;
  for (const auto& names : modelNames()) {
    // Models are separated by commas, each printed as its member name followed by its other names
    // in parentheses.
    list += list.empty() ? "" : ", ";
    list += names.front() + " (";
    for (std::size_t i = 1; i < names.size(); ++i) list += (i > 1 ? ", " : "") + names[i];
    list += ")";
  }
  return list;
}

// The longest time an option may give: ten years, far beyond any update, and well inside what the
// steady clock counts (a larger one wrapped round and ran out at once).
constexpr double kMaxOptionSeconds = 315360000;

CLI::Validator secondsValidator(bool zeroAllowed) {
  return CLI::Validator(
      [zeroAllowed](std::string& text) {
        // used stays 0 when stod throws, which fails the check below; trailing text such as "5s"
        // leaves used at 1, below the length of 2, and fails too.
        std::size_t used = 0;
        double seconds = -1;
        try {
          seconds = std::stod(text, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        // isfinite rejects "inf" and "nan", which stod accepts. For example, "0" passes only when
        // zeroAllowed is set, and "1e9" is above the ten-year cap and fails.
        const bool ok = used == text.size() && std::isfinite(seconds) && (zeroAllowed ? seconds >= 0 : seconds > 0) &&
                        seconds <= kMaxOptionSeconds;
        // An empty string tells CLI11 that the value is valid; any other text becomes its error
        // message.
        return ok ? std::string()
                  : "takes a number of seconds" + std::string(zeroAllowed ? " (0 or more)" : " above 0") +
                        " up to 315360000 (ten years), not " + text;
      },
      "");
}

// Edits (a letter added, dropped, changed, or two neighbours swapped) that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] holds the distance between the first i letters of a and the first j letters of b; row
  // 0 and column 0 count pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of two neighbouring letters costs 1 instead of 2: "pritn" to "print" gives 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// For each argument that looks like an option and is none, the option nearest to it when one
// is near enough to be what was meant.
std::string nearestOptions(const CLI::App& app, int argc, char** argv) {
  std::string hints;
  for (int i = 1; i < argc; ++i) {
    std::string given = argv[i];
    // Only arguments starting with "--" are checked; values and single-dash arguments are skipped.
    if (!given.starts_with("--")) continue;
    // Keeps the name between the dashes and any '=', so "--timout=5" is checked as "timout".
    given = given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
    std::string best;
    std::size_t bestDistance = std::string::npos;
    bool known = false;
    for (const CLI::Option* option : app.get_options()) {
      for (const std::string& name : option->get_lnames()) {
        // known becomes true when the argument exactly names some option, and then no hint is
        // given for it.
        known = known || name == given;
        const std::size_t distance = editDistance(given, name);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = name;
        }
      }
    }
    // A hint needs a distance of at most a third of the given name's length, and never less than
    // 1. "timout" (6 letters) allows 2, its distance to "timeout" is 1, so the hint reads "Did you
    // mean --timeout for --timout?".
    if (!known && !best.empty() && bestDistance <= std::max<std::size_t>(1, given.size() / 3)) {
      hints += "\nDid you mean --" + best + " for --" + given + "?";
    }
  }
  return hints;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "kad-cli: %s\nRun with --help for the options.\n", message.c_str());
  return kExitUsage;
}

}  // namespace

std::variant<CliOptions, int> parseCommandLine(int argc, char** argv, bool inputIsTerminal) {
  CLI::App app(kDescription, "kad-cli");
  app.footer(footer());
  app.get_formatter()->column_width(28);
  app.set_version_flag("--version", std::string("kad-cli ") + config::kProgramVersion + " (profile " + KAD_CLI_PROFILE + ")");

  std::string model, link, answersFile, port;
  std::optional<double> timeout, waitForUnit;
  bool answerYes = false, answerNo = false;
  app.add_option("--model", model, "the model: E1, TIM, ... or RQV527E1, ...; default E1")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& name) {
            return modelByName(name) ? std::string() : "unknown model " + name + "; the models are " + validModelNames();
          },
          ""));
  app.add_option("--link", link, linkCliNames() + "; default: as the model leaves it")
      ->type_name("LINK")
      ->check(CLI::Validator(
          [](std::string& name) {
            return linkRowByCliName(name) ? std::string() : name + " not in {" + linkCliNames() + "}";
          },
          ""));
  app.add_option("--port", port, "serial port COMn, n from 1 to 8, or a device path (/dev/ttyUSB0)")
      ->type_name("N|PATH")
      ->check(CLI::Validator(
          [](std::string& value) {
            if (value.starts_with("/")) return std::string();
            // Accepts a single digit from 1 to 8, so "10" or "COM3" fail; any value starting with
            // '/' is taken as a path without further checks.
            const bool digit = value.size() == 1 && value[0] >= '1' && value[0] <= '8';
            return digit ? std::string() : "the port is a number from 1 to 8 or a device path, not " + value;
          },
          ""));
  auto* yes = app.add_flag("--yes", answerYes, "answer Yes where no rule of --answers matches");
  auto* no = app.add_flag("--no", answerNo, "answer No where no rule of --answers matches");
  // --yes and --no exclude each other, so at most one default answer is set below.
  yes->excludes(no);
  app.add_option("--answers", answersFile, "rules for Yes/No questions (see below)")
      ->type_name("FILE")
      ->check(CLI::ExistingFile.description(""));
  app.add_option("--timeout", timeout, "give up after S seconds")->type_name("S")->check(secondsValidator(false));
  app.add_option("--wait-for-unit", waitForUnit, "USB: wait up to S seconds for the unit (see below)")
      ->type_name("S")
      ->check(secondsValidator(true));

  std::string reportFile;
  app.add_option("--report", reportFile, "write the run's result to FILE as JSON, however the run ends")
      ->type_name("FILE");
  std::vector<int> historyCount, historyJsonCount;
  const char* const historyGroup = "History (printed instead of running an update)";
  auto* history = app.add_option("--history", historyCount, "the last N updates as a table (default 20)")
                      ->type_name("[N]")
                      ->expected(0, 1)
                      ->check(CLI::Range(1, 1000000).description(""))
                      ->group(historyGroup);
  auto* historyJson =
      app.add_option("--history-json", historyJsonCount, "the last N updates as JSON lines (default 20)")
          ->type_name("[N]")
          ->expected(0, 1)
          ->check(CLI::Range(1, 1000000).description(""))
          ->group(historyGroup);
  history->excludes(historyJson);
  bool list = false, listJson = false;
  const char* const listGroup = "Connections (printed instead of running an update)";
  auto* listFlag = app.add_flag("--list", list,
                                "the serial ports (COM number, device, USB adapter, whether this user may\n"
                                "open it), the drives holding a unit's exchange file, this PC's addresses\n"
                                "and whether the Ethernet and web ports are free")
                       ->group(listGroup);
  // --json is accepted only together with --list.
  app.add_flag("--json", listJson, "with --list: the same as JSON")->needs(listFlag)->group(listGroup);
  // Listing excludes both history modes, and those two exclude each other, so at most one
  // print-only mode is chosen.
  listFlag->excludes(history)->excludes(historyJson);

  WriteChoices write;
  const char* const writeGroup = "Write options (each ticks its box in the window, as an operator would)";
  app.add_option("--only-page", write.onlyPage, "\"Somente página\" with page N")
      ->type_name("N")
      ->check(CLI::Range(0, 20).description(""))
      ->group(writeGroup);
  app.add_flag("--all-pages", write.allPages, "\"Todas as páginas\"")->group(writeGroup);
  app.add_flag("--calibration-page", write.calibrationPage, "\"Gravar c/ Pag. Calib.\"")->group(writeGroup);
  app.add_flag("--loader", write.loader, "\"Gravar LOADER\"")->group(writeGroup);
  app.add_flag("--erase-calibration", write.eraseCalibration, "\"Apagar Calibração\"")->group(writeGroup);
  app.add_flag("--select-modules", write.selectModules, "\"Selecionar Módulos\" (\"Atualiza line-up\")")->group(writeGroup);
  app.add_flag("--sync-time", write.syncTime, "\"Sinc. Data/Hora\" of the link")->group(writeGroup);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version
    // CLI11 throws Success after --help or --version; app.exit prints the text and returns the
    // exit code CLI11 gives for it.
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    // A parse error becomes a usage error: CLI11's message followed by any spelling hints.
    return usageError(error.what() + nearestOptions(app, argc, argv));
  }

  CliOptions options;
  // The --model validator has already accepted this name, so the lookup finds a model here.
  if (!model.empty()) options.model = modelByName(model);
  if (!link.empty()) {
    // The --link validator accepted the same name, so the lookup returns a row here.
    options.link = linkRowByCliName(link)->mode;
    // Without --model, the link is checked against E1, the default model.
    const EquipmentModel chosen = options.model.value_or(EquipmentModel::E1);
    // A model whose link bits lack the chosen link is a usage error, which names the model by its
    // English caption.
    if (!(modelInfo(chosen).links & linkBit(*options.link))) {
      Catalog catalog({});
      catalog.fill(UiLanguage::English, brandOf(profileFromName(KAD_CLI_PROFILE)));
      return usageError("the model " + catalog.text(modelCaptionId(chosen)) + " offers no " + link + " link");
    }
  }
  if (port.starts_with("/")) options.portDevice = port;
  else if (!port.empty()) options.port = port[0] - '0';
  if (answerYes) options.answer = DefaultAnswer::Yes;
  // excludes stops --yes and --no from both being given, so at most one of these assignments runs.
  if (answerNo) options.answer = DefaultAnswer::No;
  if (!answersFile.empty()) {
    std::string error;
    auto rules = readAnswerRules(answersFile, error);
    // A malformed answers file stops the run with a usage error before anything else is done.
    if (!rules) return usageError(error);
    options.answerRules = std::move(*rules);
  }
  options.timeoutSeconds = timeout;
  // Without --wait-for-unit, a terminal on standard input waits kWaitForUnitOnTerminal seconds,
  // and anything else waits 0.
  options.waitForUnitSeconds = waitForUnit.value_or(inputIsTerminal ? kWaitForUnitOnTerminal : 0);
  options.write = write;
  options.reportFile = reportFile;
  options.list = list;
  options.listJson = listJson;
  // The count is read from --history-json when it was given, else from --history; the two cannot
  // both be given.
  options.historyJson = historyJson->count() > 0;
  if (history->count() > 0 || options.historyJson) {
    const auto& count = options.historyJson ? historyJsonCount : historyCount;
    // Given without a number the option holds none, or CLI11's empty value read as 0.
    options.historyCount = count.empty() || count.front() < 1 ? kHistoryDefaultCount : count.front();
  }
  return options;
}

}  // namespace kad::cli
