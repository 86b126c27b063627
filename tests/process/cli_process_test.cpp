// kad-cli run as a production line runs it, against kad-unitsim as a USB unit on a folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "demo_data.h"
#include "pagesets/page_file.h"
#include "platform/ini_file.h"
#include "process/cli_report.h"
#include "process/pseudo_terminal.h"
#include "process/x_session.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "unit_state.h"

namespace kad::test {
namespace {

const std::filesystem::path kBin = KAD_TEST_BIN_DIR;

struct CliRun {
  int exitStatus = -1;
  std::string output;
  bool unitEndedOnItsOwn = false;
  unitsim::UnitMemory unit;
  std::chrono::steady_clock::duration took{};  // from kad-cli's start to its end
};

// A demo program directory with kad-cli in it and a simulated unit on a drive folder.
class CliUpdate {
 public:
  // `cli` is the kad-cli of a build: "kad-cli" (the configured profile) or "kad-cli-engenharia".
  explicit CliUpdate(int wordsPerPage = 512, const char* cli = "kad-cli") {
    std::filesystem::create_directories(program());
    std::filesystem::create_directories(drive());
    unitsim::writeDemoProgramDirectory(program(), wordsPerPage);
    std::filesystem::copy_file(kBin / cli, program() / "kad-cli");
  }
  std::filesystem::path program() const { return dir.path() / "program"; }
  std::filesystem::path drive() const { return dir.path() / "drive"; }
  std::filesystem::path pageSet() const { return program() / "RQV527E1" / "HARD_PF"; }
  std::filesystem::path cliOutput() const { return dir.path() / "cli.txt"; }
  std::map<std::string, std::string> cliEnvironment() const {
    auto environment = extraEnvironment;
    environment["KAD_USB_DRIVES"] = drive().string();
    return environment;
  }

  // Starts the simulated unit and waits until it is ready: it has saved its first state once
  // its exchange file is complete.
  void plugInUnit(const std::vector<std::string>& unitOptions) {
    std::filesystem::remove(state());  // a unit of an earlier run's
    std::vector<std::string> unitArguments = {"usb",     "--drive",  drive().string(), "--model", "E1",
                                              "--state", state().string(), "--exit-after-last", "--poll-ms", "20",
                                              "--max-seconds", "60"};
    unitArguments.insert(unitArguments.end(), unitOptions.begin(), unitOptions.end());
    unit_ = startAsUser(kBin / "kad-unitsim", unitArguments, {}, dir.path() / "unit.txt");
    for (int i = 0; i < 100 && !std::filesystem::exists(state()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  pid_t startCli(const std::vector<std::string>& arguments) {
    return startAsUser(program() / "kad-cli", arguments, cliEnvironment(), cliOutput());
  }
  // The programs run through this command when it is set (one that runs them as another user).
  std::vector<std::string> runAs;
  // Environment variables of kad-cli besides the drive folder.
  std::map<std::string, std::string> extraEnvironment;

  // The usual production-line run on a unit with these options.
  CliRun run(const std::vector<std::string>& unitOptions,
             const std::vector<std::string>& cliOptions = {"--yes", "--timeout", "60"}) {
    plugInUnit(unitOptions);
    const auto started = std::chrono::steady_clock::now();
    const int exitStatus = waitFor(startCli(cliOptions), std::chrono::seconds(90));
    const auto took = std::chrono::steady_clock::now() - started;
    CliRun result = finish(exitStatus, readWholeFile(cliOutput()));
    result.took = took;
    return result;
  }

  // After kad-cli has ended: a unit that took the last record ends on its own
  // (--exit-after-last); one still waiting for a record after a failed run is stopped.
  CliRun finish(int exitStatus, std::string output) {
    CliRun result;
    result.exitStatus = exitStatus;
    result.output = std::move(output);
    if (unit_ > 0) {
      result.unitEndedOnItsOwn = exitStatus == 0 && waitFor(unit_, std::chrono::seconds(30)) == 0;
      if (!result.unitEndedOnItsOwn) {
        ::kill(unit_, SIGTERM);
        waitFor(unit_, std::chrono::seconds(10));
      }
      unit_ = -1;
    }
    if (auto memory = unitsim::loadState(state())) result.unit = *memory;
    return result;
  }

  TempDir dir;

 private:
  std::filesystem::path state() const { return dir.path() / "unit-state.txt"; }
  pid_t startAsUser(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, const std::filesystem::path& output) const {
    if (runAs.empty()) return startProgram(program, arguments, environment, output);
    std::vector<std::string> command(runAs.begin() + 1, runAs.end());
    command.push_back(program.string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return startProgram(runAs.front(), command, environment, output);
  }
  pid_t unit_ = -1;
};

std::vector<std::uint16_t> pageFileWords(const std::filesystem::path& file) {
  const auto parsed = readPageFile(file);
  return parsed.page ? parsed.page->words : std::vector<std::uint16_t>{};
}

TEST(CliProcess, ACompleteE1UpdateWritesEveryPageAndKeepsTheUnitsIdentity) {
  CliUpdate update;
  const auto run = update.run({"--hard", "pc", "--client", "ACME TEL"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("Operation complete."), std::string::npos);
  EXPECT_TRUE(run.unitEndedOnItsOwn);
  ASSERT_TRUE(run.unit.finished) << run.output;
  for (int page = 1; page <= 20; ++page) {
    const auto expected = pageFileWords(update.pageSet() / ("page" + std::to_string(page) + ".tag"));
    ASSERT_TRUE(run.unit.flash.count(page)) << "page " << page << " was not written";
    const auto& held = run.unit.flash.at(page);
    ASSERT_GE(held.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Page 15 carries the unit's module word in word 16.
      const std::uint16_t want = page == 15 && i == 16 ? 0x4567 : expected[i];
      ASSERT_EQ(held[i], want) << "page " << page << " word " << i;
    }
  }
  // Page 25 is the second half of page 12.
  const auto half = pageFileWords(update.pageSet() / "page25.tag");
  ASSERT_GE(run.unit.flash.at(12).size(), 32768 + half.size());
  EXPECT_TRUE(std::equal(half.begin(), half.end(), run.unit.flash.at(12).begin() + 32768));
  // Page 0 came last, with the unit's own client name laid in from word 70.
  const auto pageZero = run.unit.pageZero();
  const std::string client = "ACME TEL";
  for (std::size_t i = 0; i < client.size(); ++i) EXPECT_EQ(pageZero[70 + i], client[i]) << i;
  EXPECT_EQ(pageZero[4], 200);
  EXPECT_EQ(run.unit.events.size(), 23u);
}

TEST(CliProcess, AUnitThatNeverTakesARecordEndsWithExitCodeOne) {
  CliUpdate update;
  const auto run = update.run({"--hard", "pc", "--fault", "never"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("The unit is not responding, try again later."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Operation complete."), std::string::npos);
  EXPECT_TRUE(run.unit.events.empty());
}

TEST(CliProcess, AMissingPageFileEndsBeforeAnythingIsWritten) {
  CliUpdate update;
  std::filesystem::remove(update.pageSet() / "page12.tag");
  const auto run = update.run({"--hard", "pc"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("page12.tag was not found! Operation aborted..."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("page11.tag OK!"), std::string::npos);
  EXPECT_TRUE(run.unit.events.empty());
  EXPECT_FALSE(run.unit.finished);
}

TEST(CliProcess, AServerDrippingBytesIsCutOffByTheTimeLimit) {
  CliUpdate update;
  LoopbackHttpServer server;
  server.drip("/qe01/Software/KAD/versions.txt", 2);
  platform::IniFile brand(update.program() / "DORN.ini");
  brand.writeString("Atualiza", "Automatico", "Sim");  // the check at start fetches the list
  brand.writeString("Atualiza", "Servidor", server.baseUrl());
  const auto run = update.run({"--hard", "pc"}, {"--yes", "--timeout", "3"});
  EXPECT_EQ(run.exitStatus, 3) << run.output;
  EXPECT_LT(run.took, std::chrono::seconds(8)) << run.output;
  EXPECT_TRUE(run.unit.events.empty());
}

TEST(CliProcess, AFolderChooserWithoutATerminalEndsTheRunAtOnce) {
  CliUpdate update;
  std::filesystem::remove(update.pageSet() / "page0.tag");  // the set is not found: the operator is asked to search
  const auto run = update.run({"--hard", "pc"}, {"--yes"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("-> no folder chosen"), std::string::npos) << run.output;
  EXPECT_LT(run.took, std::chrono::seconds(20)) << run.output;
  EXPECT_TRUE(run.unit.events.empty());
}

TEST(CliProcess, ASecondKadCliOnTheSameUnitIsToldItIsBusyAndTheUnitGetsOneSet) {
  CliUpdate update;
  const auto secondProgram = update.dir.path() / "second";
  std::filesystem::create_directories(secondProgram);
  unitsim::writeDemoProgramDirectory(secondProgram);
  std::filesystem::copy_file(kBin / "kad-cli", secondProgram / "kad-cli");

  update.plugInUnit({"--hard", "pc"});
  const auto firstOutput = update.cliOutput();
  const pid_t first = update.startCli({"--yes", "--timeout", "60"});
  // The first one is writing once it opens its first page file.
  for (int i = 0; i < 600 && readWholeFile(firstOutput).find("Opening") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(readWholeFile(firstOutput).find("Opening"), std::string::npos) << readWholeFile(firstOutput);
  const auto secondOutput = update.dir.path() / "second.txt";
  const int secondStatus = waitFor(startProgram(secondProgram / "kad-cli", {"--yes", "--timeout", "60"},
                                                update.cliEnvironment(), secondOutput),
                                   std::chrono::seconds(30));

  const int firstStatus = waitFor(first, std::chrono::seconds(90));
  const CliRun run = update.finish(firstStatus, readWholeFile(firstOutput));
  const auto second = readWholeFile(secondOutput);
  EXPECT_EQ(secondStatus, 1) << second;
  EXPECT_NE(second.find("The unit is being updated by another uploader."), std::string::npos) << second;
  EXPECT_EQ(second.find("Opening"), std::string::npos) << second;
  EXPECT_EQ(run.exitStatus, 0) << readWholeFile(firstOutput);
  EXPECT_TRUE(run.unit.finished);
  EXPECT_EQ(run.unit.events.size(), 23u) << "one page set of 23 records";
}

// The unit holds the file's words at the start of what it took.
bool startsWith(const std::vector<std::uint16_t>& held, const std::vector<std::uint16_t>& file) {
  return !file.empty() && held.size() >= file.size() && std::equal(file.begin(), file.end(), held.begin());
}

// The engineering build's kad-cli, its page set the entry last chosen in the firmware-folder
// list; the unit's calibration words hold 0x1234 and 0x5678.
class EngineeringCliUpdate : public CliUpdate {
 public:
  EngineeringCliUpdate() : CliUpdate(512, "kad-cli-engenharia") {
    platform::IniFile ini(program() / "KAD.ini");
    ini.writeString("Lab E1", "Diretorio", pageSet().string());
    ini.writeInteger("Config", "Diretorio", 0);
  }
  CliRun run(std::vector<std::string> cliOptions) {
    cliOptions.insert(cliOptions.end(), {"--link", "usb", "--timeout", "60"});
    return CliUpdate::run({"--hard", "pc", "--calibration", "0x1234,0x5678"}, cliOptions);
  }
};

// "Somente página" 7: the RAM program as the first record, page 7 as the last, nothing else;
// "Gravar páginas" is pressed by kad-cli, as the engineering build leaves it to the operator.
TEST(CliProcess, EngineeringOnlyPageWritesTheRamProgramThenThatPageAlone) {
  EngineeringCliUpdate update;
  const auto run = update.run({"--only-page", "7"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_TRUE(run.unitEndedOnItsOwn) << run.output;
  ASSERT_EQ(run.unit.events.size(), 2u) << run.output;
  const auto& first = run.unit.events[0];
  EXPECT_EQ(first.kind, unitsim::EventKind::RamProgram);
  EXPECT_TRUE(first.firstRecord());
  EXPECT_TRUE(startsWith(run.unit.ramProgram, pageFileWords(update.program() / "user.tag")));
  const auto& last = run.unit.events[1];
  EXPECT_EQ(last.kind, unitsim::EventKind::Page);
  EXPECT_EQ(last.page, 7);
  EXPECT_TRUE(last.lastRecord());
  ASSERT_EQ(run.unit.flash.count(7), 1u);
  EXPECT_TRUE(startsWith(run.unit.flash.at(7), pageFileWords(update.pageSet() / "page7.tag")));
  EXPECT_EQ(run.unit.pageZero()[184], 0x1234) << "page 0 was not written";
}

// "Apagar Calibração" (ticked after "Somente página" 0, which enables it on an E1) asks before
// connecting; Yes writes page 0 with both calibration words erased, No writes nothing.
TEST(CliProcess, EngineeringEraseCalibrationAsksAndErasesBothCalibrationWordsOnYes) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    EngineeringCliUpdate update;
    const auto run = update.run({"--only-page", "0", "--erase-calibration", yes ? "--yes" : "--no"});
    EXPECT_NE(run.output.find("THE CALIBRATION IS GOING TO BE ERASED!"), std::string::npos) << run.output;
    const auto pageZero = run.unit.pageZero();
    if (yes) {
      EXPECT_EQ(run.exitStatus, 0) << run.output;
      ASSERT_EQ(run.unit.events.size(), 2u) << run.output;
      EXPECT_EQ(run.unit.events[1].page, 0);
      EXPECT_EQ(pageZero[184], 0xFFFF);
      EXPECT_EQ(pageZero[185], 0xFFFF);
    } else {
      EXPECT_EQ(run.exitStatus, 1) << run.output;
      EXPECT_TRUE(run.unit.events.empty()) << run.output;
      EXPECT_EQ(pageZero[184], 0x1234);
      EXPECT_EQ(pageZero[185], 0x5678);
    }
  }
}

// A write option whose box the build keeps disabled for the model and link is refused before
// anything is connected, naming the box.
TEST(CliProcess, AWriteOptionWhoseBoxTheBuildKeepsDisabledIsAUsageError) {
  struct Case {
    const char* cli;
    std::vector<std::string> arguments;
    const char* says;
  };
  const Case cases[] = {
      {"kad-cli-engenharia", {"--erase-calibration"}, "--erase-calibration: \"Erase calibration\" is disabled"},
      // No window of the customer build reaches the box: a unit's calibration is never erased there.
      {"kad-cli", {"--all-pages", "--erase-calibration"},
       "--erase-calibration: \"Erase calibration\" is offered only by the engineering builds"},
      {"kad-cli-engenharia", {"--all-pages", "--only-page", "3"}, "--only-page: \"Only page\" is disabled"},
      {"kad-cli-engenharia", {"--select-modules"}, "--select-modules: \"Select Modules\" is disabled"},
      {"kad-cli-engenharia", {"--link", "serial", "--sync-time"}, "--sync-time: \"Sinc. Data/Hora\" is disabled"},
      {"kad-cli-engenharia", {"--link", "usb", "--loader"}, "--loader: \"Upload LOADER\" is disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    CliUpdate update(512, c.cli);
    update.plugInUnit({"--hard", "pc"});
    auto arguments = c.arguments;
    arguments.insert(arguments.end(), {"--yes", "--timeout", "30"});
    const int status = waitFor(update.startCli(arguments), std::chrono::seconds(40));
    const CliRun run = update.finish(status, readWholeFile(update.cliOutput()));
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("KAD waiting"), std::string::npos) << run.output;
    EXPECT_TRUE(run.unit.events.empty());
  }
}

// Every argument is checked before the engine starts: a usage error leaves the program
// directory as it was (no brand file answered, no KAD.ini), and says what is wrong.
TEST(CliProcess, UsageErrorsChangeNoFileAndSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {{"--help"}, 0, {"--wait-for-unit", "Exit codes", "4  the unit was not found", "5  the unit stopped answering"}},
      {{"--version"}, 0, {"kad-cli 1.0"}},
      {{"--link", "usb", "--model", "TP"}, 2, {"offers no usb"}},
      {{"--model", "XYZ"}, 2, {"unknown model XYZ", "E1 (RQV527E1)", "TIMSK (RQV638TIMsk)"}},
      {{"--port", "9"}, 2, {"1 to 8"}},
      {{"--yes", "--no"}, 2, {"--yes excludes --no"}},
      {{"--timeout", "0"}, 2, {"--timeout"}},
      {{"--timeout", "1e10"}, 2, {"--timeout", "up to 315360000 (ten years), not 1e10"}},
      {{"--wait-for-unit", "soon"}, 2, {"--wait-for-unit", "not soon"}},
      {{"--answers", "missing.txt"}, 2, {"missing.txt"}},
      {{"--frobnicate"}, 2, {"--frobnicate"}},
      {{"--all-page"}, 2, {"Did you mean --all-pages for --all-page?"}},
      {{"--mdoel", "E1"}, 2, {"Did you mean --model for --mdoel?"}},
      {{"--timout=5"}, 2, {"Did you mean --timeout for --timout?"}},
  };
  TempDir dir;
  const auto program = dir.path() / "program";
  std::filesystem::create_directories(program);
  std::filesystem::copy_file(kBin / "kad-cli", program / "kad-cli");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const pid_t cli = startProgram(program / "kad-cli", c.arguments, {}, dir.path() / "out.txt");
    EXPECT_EQ(waitFor(cli, std::chrono::seconds(20)), c.exitStatus);
    const auto output = readWholeFile(dir.path() / "out.txt");
    for (const char* part : c.says) EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(program)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"kad-cli"});
  }
}

// On a terminal the progress bars are redrawn only when their text changes, at most about ten
// times a second, and every log line and message starts on a line of its own.
TEST(CliProcess, OnATerminalProgressIsThrottledAndLinesStartFresh) {
  CliUpdate update(4096);  // 512 progress steps a page
  update.plugInUnit({"--hard", "pc"});
  const auto started = std::chrono::steady_clock::now();
  const auto terminal = runOnPseudoTerminal(update.program() / "kad-cli", {"--yes", "--timeout", "60"},
                                            update.cliEnvironment(), std::chrono::seconds(90));
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto run = update.finish(terminal.exitStatus, terminal.output);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  ASSERT_TRUE(run.unit.finished);

  // Each redraw clears the line and writes both bars; a bare clear makes room for a line.
  const std::string redraw = "\r\033[Kcurrent [";
  std::size_t redraws = 0;
  for (auto at = run.output.find(redraw); at != std::string::npos; at = run.output.find(redraw, at + 1)) ++redraws;
  EXPECT_GT(redraws, 0u);
  EXPECT_LE(static_cast<double>(redraws), 10 * seconds + 1) << seconds << " s";  // the update's 11,000 steps
  EXPECT_LT(run.output.size(), 100'000u);
  // What comes before each message and log line: the start, the end of a line, or a cleared line.
  for (const std::string line : {"[Information] Operation complete.", "page20.tag OK!", "Unit disconnected."}) {
    const auto at = run.output.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    const auto before = run.output.substr(0, at);
    const auto lineStart = before.find_last_of('\n');
    const auto sameLine = before.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    // Only a log colour may stand before the text on its line, once a progress line was cleared.
    const auto cleared = sameLine.rfind(redraw);
    const auto rest = cleared == std::string::npos ? sameLine : sameLine.substr(cleared + redraw.size());
    EXPECT_TRUE(rest.empty() || (rest.front() == '\033' && rest.back() == 'm' && rest.find('%') == std::string::npos))
        << line << " follows \"" << rest << "\"";
  }
}

// The instruction box waits for the unit's drive: one plugged in two seconds after kad-cli
// started is found and updated.
TEST(CliProcess, AUnitPluggedInWhileTheInstructionWaitsIsFound) {
  CliUpdate update;
  const pid_t cli = update.startCli({"--yes", "--timeout", "60", "--wait-for-unit", "30"});
  const auto started = std::chrono::steady_clock::now();
  const auto waiting = [&] { return readWholeFile(update.cliOutput()).find("for the unit's drive") != std::string::npos; };
  for (int i = 0; i < 400 && !waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(waiting()) << readWholeFile(update.cliOutput());
  std::this_thread::sleep_until(started + std::chrono::seconds(2));  // the operator is slow to plug it in
  update.plugInUnit({"--hard", "pc"});
  const int exitStatus = waitFor(cli, std::chrono::seconds(90));
  const auto run = update.finish(exitStatus, readWholeFile(update.cliOutput()));
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_TRUE(run.unit.finished);
  EXPECT_EQ(run.output.find("The unit was not found."), std::string::npos);
}

// Without a unit the wait runs out and kad-cli ends with the code of a missing unit, which a
// script tells from a failed update.
TEST(CliProcess, NoUnitEndsWithTheUnitNotFoundCode) {
  for (const char* wait : {"0", "1"}) {
    SCOPED_TRACE(wait);
    CliUpdate update;
    const auto started = std::chrono::steady_clock::now();
    const int exitStatus = waitFor(update.startCli({"--yes", "--wait-for-unit", wait}), std::chrono::seconds(30));
    const auto output = readWholeFile(update.cliOutput());
    EXPECT_EQ(exitStatus, 4) << output;
    EXPECT_NE(output.find("[Error] The unit was not found."), std::string::npos) << output;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(std::atoi(wait)));
  }
}

// Standard error carries the error messages alone, so a script can show or keep just those.
TEST(CliProcess, ErrorMessagesGoToStandardErrorAsWell) {
  CliUpdate update;
  const auto errors = update.program().parent_path() / "errors.txt";
  const pid_t cli = startProgram("/bin/sh", {"-c", "exec \"$0\" --yes 2>\"$1\"", (update.program() / "kad-cli").string(),
                                             errors.string()},
                                 update.cliEnvironment(), update.cliOutput());
  EXPECT_EQ(waitFor(cli, std::chrono::seconds(30)), 4);
  EXPECT_NE(readWholeFile(update.cliOutput()).find("[Error] The unit was not found."), std::string::npos);
  EXPECT_EQ(readWholeFile(errors),
            "[Error] The unit was not found.\nConnect the unit in the USB and try again.\n"
            "kad-cli: the update did not complete: unit-not-found: The unit was not found. Connect the unit in the USB "
            "and try again.\n");
}

std::vector<nlohmann::json> historyLines(const std::filesystem::path& program) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(program / "history.jsonl");
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  return lines;
}

// A completed update: the report holds the unit, the page set and what was written; the summary
// is the last thing printed; the history keeps the update.
TEST(CliProcess, ACompletedUpdateIsReportedSummarisedAndKeptInTheHistory) {
  CliUpdate update;
  const auto reportFile = update.dir.path() / "report.json";
  const auto run = update.run({"--hard", "pc", "--client", "ACME TEL"},
                              {"--yes", "--timeout", "60", "--report", reportFile.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  const auto report = readReport(reportFile);
  expectReportOf(report, 0, "completed", "none", "USB");
  EXPECT_EQ(report["model"], "RQV527E1");
  EXPECT_EQ(report["detail"], "");
  EXPECT_EQ(report["unitAsRead"]["client"], "ACME TEL");
  EXPECT_EQ(report["unitAsRead"]["hardware"], "pc");
  EXPECT_EQ(report["unitAsWritten"]["client"], "ACME TEL");
  EXPECT_EQ(report["unitAsWritten"]["serialNumber"], report["unitAsRead"]["serialNumber"]);
  // The simulated E1 holds every module of its hardware.
  EXPECT_EQ(report["unitAsRead"]["modules"],
            (nlohmann::json{"Frame Relay", "Frame Relay Plus", "PPP", "PPP Plus", "MFC-R2", "VT100", "SLIP Monitor",
                            "X.25", "X.50", "HDLC-CISCO", "DTMF", "ISDN", "Dual Tx/ Rx", "Pulse Mask", "ETHERNET"}));
  EXPECT_EQ(report["unitAsWritten"]["modules"], report["unitAsRead"]["modules"]);  // USB gives the unit its own
  EXPECT_EQ(report["pageSet"]["folder"], (update.pageSet() / "").string());
  EXPECT_EQ(report["written"]["records"], 23);

  const std::string summary = summaryAtTheEnd(run.output);
  for (const std::string& line : std::vector<std::string>{
           "Model: RQV527E1; link: USB\n", "Unit as read: client \"ACME TEL\"",
           "Page set: " + (update.pageSet() / "").string(), "Written: 23 records", "Outcome: completed\n"}) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_EQ(summary.substr(summary.find("Outcome: completed\n")), "Outcome: completed\n") << "printed last";

  const auto history = historyLines(update.program());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].value("outcome", ""), "completed");
  EXPECT_FALSE(history[0].contains("exitCode"));
}

// The endings without a unit on the USB link: none found, and a second Ctrl+C while kad-cli
// waits for the unit's drive (the wait holds the first one back).
TEST(CliProcess, EndingsWithoutAUnitAreReportedAndLeaveNoHistory) {
  struct Case {
    const char* what;
    bool interrupt;
    int exitStatus;
    const char* reason;
  };
  for (const Case c : {Case{"not found", false, 4, "unit-not-found"}, Case{"Ctrl+C twice", true, 130, "interrupted"}}) {
    SCOPED_TRACE(c.what);
    CliUpdate update;
    const auto reportFile = update.dir.path() / "report.json";
    const pid_t cli =
        update.startCli({"--yes", "--wait-for-unit", c.interrupt ? "60" : "0", "--report", reportFile.string()});
    int exitStatus = -1;
    if (c.interrupt) {
      const auto waiting = [&] {
        return readWholeFile(update.cliOutput()).find("for the unit's drive") != std::string::npos;
      };
      while (!waiting() && waitFor(cli, std::chrono::milliseconds(50)) == -1) {
      }
      ASSERT_TRUE(waiting()) << readWholeFile(update.cliOutput());
      // Ctrl+C until the program ends: the first one waits for the drive search, the next ends it.
      do ::kill(cli, SIGINT);
      while ((exitStatus = waitFor(cli, std::chrono::milliseconds(100))) == -1);
    } else {
      exitStatus = waitFor(cli, std::chrono::seconds(30));
    }
    const auto output = readWholeFile(update.cliOutput());
    EXPECT_EQ(exitStatus, c.exitStatus) << output;
    const auto report = readReport(reportFile);
    expectReportOf(report, c.exitStatus, "failed", c.reason, "USB");
    EXPECT_EQ(report["unitAsRead"]["serialNumber"], "");
    EXPECT_EQ(report["written"]["records"], 0);
    EXPECT_FALSE(std::filesystem::exists(update.program() / "history.jsonl")) << "no unit was reached";
    if (!c.interrupt) {
      EXPECT_NE(summaryAtTheEnd(output).find("Outcome: failed (unit-not-found)\nCause: The unit was not found."),
                std::string::npos)
          << output;
    } else {
      EXPECT_NE(output.find("kad-cli: the update did not complete: interrupted"), std::string::npos) << output;
    }
  }
}

// Two updates, read back newest last: as a table and as JSON lines.
TEST(CliProcess, HistoryReadsBackTheUpdates) {
  CliUpdate update;
  ASSERT_EQ(update.run({"--hard", "pc", "--client", "FIRST"}).exitStatus, 0);
  ASSERT_EQ(update.run({"--hard", "pc", "--client", "SECOND"}).exitStatus, 0);

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // what each line starts with or holds, in order
  };
  const Case cases[] = {
      {{"--history"}, {"Date", "FIRST", "SECOND"}},
      {{"--history", "1"}, {"Date", "SECOND"}},
      {{"--history-json"}, {"{\"", "{\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const auto out = update.dir.path() / "history.txt";
    ASSERT_EQ(waitFor(startProgram(update.program() / "kad-cli", c.arguments, {}, out), std::chrono::seconds(20)), 0);
    std::istringstream text(readWholeFile(out));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines.size()) << text.str();
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
    if (c.arguments.front() == "--history") {
      for (const char* column : {"RQV527E1", "USB", "completed"}) {
        EXPECT_NE(lines.back().find(column), std::string::npos) << lines.back();
      }
    } else {
      EXPECT_EQ(nlohmann::json::parse(lines.back()).value("unitAsRead", nlohmann::json::object()).value("client", ""),
                "SECOND");
    }
  }
}

// The names in a folder and what they hold, the folders' own contents included.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    contents[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? readWholeFile(entry) : "";
  }
  return contents;
}

// Installed where its user cannot write, kad-cli keeps its files in the user's data folder: the
// configuration files start there from the program folder's, the update's history lands there,
// the page set shipped beside the program is the one written, and the program folder is left as
// it was. Each run says once where the files are and why; the second keeps what the first left.
// The superuser writes into any folder, so there the programs run as "nobody".
TEST(CliProcess, AReadOnlyProgramFolderKeepsTheFilesInTheUsersDataFolder) {
  namespace fs = std::filesystem;
  CliUpdate update;
  const fs::path dataHome = update.dir.path() / "home" / "data";
  const fs::path data = dataHome / "kad" / "";
  fs::create_directories(dataHome);
  update.extraEnvironment = {{"XDG_DATA_HOME", dataHome.string()}, {"KAD_HOME", ""}};
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || !fs::exists("/usr/bin/setpriv")) {
      GTEST_SKIP() << "run as the superuser, who writes into any folder, without a \"nobody\" user or setpriv to "
                      "run kad-cli as a user who cannot";
    }
    update.runAs = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
    // nobody's own: the data home, the unit's drive and the folder the unit keeps its state in.
    for (const fs::path& folder : {dataHome, update.drive(), update.dir.path()}) {
      ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << folder;
    }
  }
  const auto installed = folderContents(update.program());
  fs::permissions(update.program(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Writable again at the end, however the test ends, so that the temporary folder can go.
  struct Reopen {
    fs::path folder;
    ~Reopen() {
      std::error_code ignored;
      fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  } reopen{update.program()};
  const std::string said = "The program folder " + (update.program() / "").string() +
                           " cannot be written, so the program keeps its settings, downloads and update history in "
                           "your own folder " + data.string() + ".";
  const auto timesSaid = [&](const std::string& output) {
    std::size_t count = 0;
    for (auto at = output.find(said); at != std::string::npos; at = output.find(said, at + 1)) ++count;
    return count;
  };

  const auto first = update.run({"--hard", "pc", "--client", "FIRST"});
  EXPECT_EQ(first.exitStatus, 0) << first.output;
  EXPECT_NE(first.output.find("Operation complete."), std::string::npos) << first.output;
  EXPECT_EQ(timesSaid(first.output), 1u) << first.output;
  EXPECT_EQ(platform::IniFile(data / "DORN.ini").readString("Equipment", "HARD_E1", ""), "$0pf.");
  EXPECT_EQ(historyLines(data).size(), 1u);

  // The second start: what the first left stays, and the place is said again, once.
  std::ofstream(data / "KAD.ini", std::ios::app) << "[Kept]\nFromTheFirstRun=yes\n";
  const auto second = update.run({"--hard", "pc", "--client", "SECOND"});
  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_EQ(timesSaid(second.output), 1u) << second.output;
  EXPECT_EQ(platform::IniFile(data / "KAD.ini").readString("Kept", "FromTheFirstRun", ""), "yes");
  const auto history = historyLines(data);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].value("unitAsRead", nlohmann::json::object()).value("client", ""), "SECOND");

  EXPECT_EQ(folderContents(update.program()), installed) << "the program folder was changed";
}

}  // namespace
}  // namespace kad::test

namespace kad::test {
namespace {

TEST(CliProcess, AnswerRulesComeBeforeTheDefaultAnswer) {
  TempDir dir;
  std::filesystem::copy_file(kBin / "kad-cli", dir.path() / "kad-cli");
  std::filesystem::create_directories(dir.path() / "no-drive");
  std::ofstream(dir.path() / "answers.txt") << "# first-start question\nno automática|automatic\n";
  // No brand file yet: the first start asks about the automatic update check.
  const pid_t cli = startProgram(dir.path() / "kad-cli", {"--yes", "--answers", (dir.path() / "answers.txt").string()},
                                 {{"KAD_USB_DRIVES", (dir.path() / "no-drive").string()}}, dir.path() / "out.txt");
  EXPECT_EQ(waitFor(cli, std::chrono::seconds(30)), 4);  // no unit on the drive
  const auto output = readWholeFile(dir.path() / "out.txt");
  EXPECT_NE(output.find("Deseja habilitar a verificação automática"), std::string::npos) << output;
  EXPECT_NE(output.find("  -> No"), std::string::npos) << output;
  EXPECT_EQ(platform::IniFile(dir.path() / "DORN.ini").readString("Atualiza", "Automatico", ""), "N?o");
}

}  // namespace
}  // namespace kad::test
