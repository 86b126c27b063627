// kad-cli on the serial link against kad-unitsim as a unit on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "demo_data.h"
#include "process/cli_report.h"
#include "process/x_session.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace kad::test {
namespace {

const std::filesystem::path kBin = KAD_TEST_BIN_DIR;

// A demo program directory with kad-cli in it and a serial unit on a pseudo-terminal.
class SerialCliRun {
 public:
  explicit SerialCliRun(std::string cli = "kad-cli") : cli_(std::move(cli)) {
    std::filesystem::create_directories(program());
    unitsim::writeDemoProgramDirectory(program(), 64);
    std::filesystem::copy_file(kBin / cli_, program() / cli_);
  }
  ~SerialCliRun() { switchOffUnit(); }
  void switchOffUnit() {
    if (unit_ > 0) {
      ::kill(unit_, SIGTERM);
      waitFor(unit_, std::chrono::seconds(10));
      unit_ = -1;
    }
  }
  std::filesystem::path program() const { return dir.path() / "program"; }
  std::filesystem::path link() const { return dir.path() / "unit-tty"; }
  std::filesystem::path state() const { return dir.path() / "unit-state.txt"; }

  // Starts the unit and waits until its line is there (it writes its state once it is).
  void switchOnUnit(const std::vector<std::string>& unitOptions) {
    std::vector<std::string> arguments = {"serial", "--link", link().string(), "--state", state().string(),
                                          "--max-seconds", "60"};
    arguments.insert(arguments.end(), unitOptions.begin(), unitOptions.end());
    unit_ = startProgram(kBin / "kad-unitsim", arguments, {}, dir.path() / "unit.txt");
    for (int i = 0; i < 200 && !std::filesystem::exists(state()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // Runs kad-cli to its end; returns its exit status (-1 when it was still running after
  // `limit`), its output in `output`, and with `errorsApart` its standard error alone in
  // `errors` (else in `output` too).
  int runCli(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
             bool errorsApart = false, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto errorFile = errorsApart ? dir.path() / "cli-errors.txt" : std::filesystem::path();
    const pid_t cli = startProgram(program() / cli_, arguments, environment, dir.path() / "cli.txt", errorFile);
    const int status = waitFor(cli, limit);
    if (status == -1) {
      ::kill(cli, SIGKILL);
      waitFor(cli, std::chrono::seconds(10));
    }
    output = wholeFile(dir.path() / "cli.txt");
    errors = errorsApart ? wholeFile(errorFile) : std::string();
    return status;
  }

  TempDir dir;
  std::string output;
  std::string errors;

 private:
  std::string cli_;
  pid_t unit_ = -1;
};

// A port that cannot be opened says why, on standard error too, right after the open error.
TEST(CliSerialProcess, APortThatCannotBeOpenedSaysWhy) {
  SerialCliRun run;
  const std::string device = (run.dir.path() / "no-such-tty").string();
  const int status = run.runCli({"--model", "E1", "--link", "serial", "--port", device, "--yes", "--timeout", "50"}, {},
                                true);
  EXPECT_NE(status, 0) << run.output;
  EXPECT_NE(run.errors.find("Error! Could not open a connection on " + device + ".\n" + device +
                            " could not be opened: No such file or directory. There is no such device; check that the "
                            "adapter is plugged in and that the right port is chosen.\n"),
            std::string::npos)
      << run.errors;
}

TEST(CliSerialProcess, IdentifiesTheUnitAndWritesEveryPageThenPageZero) {
  struct Case {
    const char* what;
    bool portAsPath;
  };
  for (const Case c : {Case{"COM1 through KAD_COM1", false}, Case{"a device path", true}}) {
    SCOPED_TRACE(c.what);
    SerialCliRun run;
    run.switchOnUnit({"--model", "E1", "--client", "ACME TEL", "--hard", "pc"});
    const std::vector<std::string> port =
        c.portAsPath ? std::vector<std::string>{"--port", run.link().string()} : std::vector<std::string>{"--port", "1"};
    std::vector<std::string> arguments = {"--model", "E1", "--link", "serial", "--yes", "--timeout", "50"};
    arguments.insert(arguments.end(), port.begin(), port.end());
    const std::map<std::string, std::string> environment =
        c.portAsPath ? std::map<std::string, std::string>{} : std::map<std::string, std::string>{{"KAD_COM1", run.link().string()}};
    const int status = run.runCli(arguments, environment);
    const std::string& out = run.output;

    EXPECT_EQ(status, 0) << out;
    const std::string device = c.portAsPath ? run.link().string() : "COM1";
    EXPECT_NE(out.find(device + " initialized."), std::string::npos) << out;
    // One header, for the connection, naming the unit, the link and the port in use.
    const auto count = [&](const std::string& part) {
      std::size_t n = 0;
      for (auto at = out.find(part); at != std::string::npos; at = out.find(part, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("Communication Mode: "), 1u) << out;
    const std::string portLine = c.portAsPath ? device : device + " (" + run.link().string() + ")";
    EXPECT_EQ(count("Communication Mode: Serial\nPort: " + portLine + "\n"), 1u) << out;
    EXPECT_NE(out.find("Communication established."), std::string::npos) << out;
    EXPECT_NE(out.find("Unit: client \"ACME TEL \", serial number \"12.34.567\", hardware \"pc\", CPU \"12\", "
                       "EQUIP \"34\", BATERIA \"56\""),
              std::string::npos)
        << out;
    // New hardware has every module.
    for (const char* line : {"Module: Frame Relay - Yes", "Module: X.25 - Yes", "Module: ETHERNET - Yes"}) {
      EXPECT_NE(out.find(line), std::string::npos) << line << '\n' << out;
    }
    EXPECT_NE(out.find("Operation complete."), std::string::npos) << out;
    EXPECT_NE(out.find("Serial connection closed."), std::string::npos) << out;
    const std::string unitState = wholeFile(run.state());
    EXPECT_NE(unitState.find("handshakes 1"), std::string::npos) << unitState;
    // Pages 1 to 20 (page25.tag the second half of page 12), page 0 last.
    EXPECT_NE(unitState.find("banks written in order: 2 4 6 8 10 12 14 16 18 20 22 24 25 26 28 30 32 34 36 38 40 0\n"),
              std::string::npos)
        << unitState;
  }
}

// The refusal is told in the log only (no box): it reaches standard error as well.
TEST(CliSerialProcess, ARefusedHandshakeEndsTheRun) {
  SerialCliRun run;
  run.switchOnUnit({"--fault", "refuse-handshake"});
  const int status = run.runCli({"--model", "E1", "--link", "serial", "--port", run.link().string(), "--yes",
                                 "--timeout", "50"},
                                {}, true);
  const std::string refused = "Communication failed! Check if the KAD version is compatible with your unit.";
  EXPECT_EQ(status, 1) << run.output << run.errors;
  EXPECT_NE(run.output.find(refused), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find(refused), std::string::npos) << "standard error:\n" << run.errors;
  EXPECT_EQ(run.output.find("Unit: client"), std::string::npos);
}

// Where "Gravar páginas" stops for the operator to fix the module grid of an old E1 written
// whole, kad-cli, with nobody to fix it, ends at once with the reason and code 1, without
// --timeout: a unit whose line turns to noise during the identity reads, and a sound unit with
// three of its four module slots filled.
TEST(CliSerialProcess, AModuleCheckThatWaitsForTheOperatorEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> unitOptions;
  };
  for (const Case& c : {Case{"echo turned to noise after 150 bytes", {"--fault", "garble-after-byte:150"}},
                        Case{"old hardware, three modules", {"--hard", "k", "--module-word", "0x1123"}}}) {
    SCOPED_TRACE(c.what);
    SerialCliRun run;
    run.switchOnUnit(c.unitOptions);
    const auto started = std::chrono::steady_clock::now();
    const int status = run.runCli({"--model", "E1", "--link", "serial", "--port", run.link().string(), "--yes"}, {},
                                  true, std::chrono::seconds(45));
    const std::string notInstalled = "Module not installed. Install the module before enabling it.";
    ASSERT_NE(status, -1) << "still waiting\n" << run.output << run.errors;
    EXPECT_EQ(status, 1) << run.output << run.errors;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_NE(run.output.find("[Warning] " + notInstalled), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("kad-cli: " + notInstalled), std::string::npos) << "standard error:\n" << run.errors;
    EXPECT_EQ(run.output.find("Operation complete."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Serial connection closed."), std::string::npos) << run.output;
    // Nothing was written to the unit.
    EXPECT_NE(wholeFile(run.state()).find("banks written in order:\n"), std::string::npos) << wholeFile(run.state());
  }
}

// The banks a unit's state file lists as programmed, in order.
std::vector<int> banksWritten(const std::string& unitState) {
  const std::string label = "banks written in order:";
  const auto at = unitState.find(label);
  if (at == std::string::npos) return {};
  std::istringstream line(unitState.substr(at + label.size(), unitState.find('\n', at) - at - label.size()));
  std::vector<int> banks;
  for (int bank = 0; line >> bank;) banks.push_back(bank);
  return banks;
}

// A unit that falls silent, and one whose adapter is pulled out (the line hangs up), both after
// page 5's bank: the run ends with code 5 and keeps the page, and the next run resumes.
TEST(CliSerialProcess, AUnitThatStopsAnsweringEndsWithCodeFiveAndTheNextRunResumes) {
  for (const char* fault : {"silent-after:5", "hang-up-after:5"}) {
    SCOPED_TRACE(fault);
    SerialCliRun run;
    const std::vector<std::string> arguments = {"--model", "E1", "--link",  "serial",  "--port",
                                                run.link().string(), "--yes", "--timeout", "60"};
    run.switchOnUnit({"--fault", fault});
    const auto reportFile = run.dir.path() / "report.json";
    auto reported = arguments;
    reported.insert(reported.end(), {"--report", reportFile.string()});
    EXPECT_EQ(run.runCli(reported, {}), 5) << run.output;
    const auto report = readReport(reportFile);
    expectReportOf(report, 5, "unit-stopped-answering", "unit-stopped-answering", "Serial");
    EXPECT_EQ(report["written"]["pages"], (nlohmann::json{1, 2, 3, 4, 5}));
    EXPECT_EQ(report["unitAsRead"]["client"], "ACME TEL ");
    EXPECT_NE(run.output.find("There was an error on the serial port and the program must reload."), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Run the same command again to go on from page 5.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error while uploading the unit!"), std::string::npos) << run.output;
    // Page 5 stopped at its routine: no answer said it was programmed, so it is written again.
    const std::string record = wholeFile(run.program() / "KAD.ini");
    EXPECT_NE(record.find("[ErroSerial]"), std::string::npos) << record;
    // The page, and the fingerprint of the page set it stopped in.
    EXPECT_TRUE(std::regex_search(record, std::regex(R"(\[ErroSerial\]\n200/12\.34\.567/ACME%20TEL=5/[0-9a-f]{16}\n)")))
        << record;
    const std::vector<int> firstRun = banksWritten(wholeFile(run.state()));
    EXPECT_EQ(firstRun, (std::vector<int>{2, 4, 6, 8, 10})) << "page 0 untouched";

    // The unit is switched on again; the run goes on from page 5.
    run.switchOffUnit();
    std::filesystem::remove(run.state());
    run.switchOnUnit({});
    EXPECT_EQ(run.runCli(arguments, {}), 0) << run.output;
    const auto question = run.output.find("Do you wish to continue from where it stopped?");
    EXPECT_NE(question, std::string::npos) << run.output;
    EXPECT_LT(run.output.find("The last update of this unit stopped at page 5."), question) << run.output;
    const std::vector<int> secondRun = banksWritten(wholeFile(run.state()));
    EXPECT_EQ(secondRun, (std::vector<int>{10, 12, 14, 16, 18, 20, 22, 24, 25, 26, 28, 30, 32, 34, 36, 38, 40, 0}));
    // Together the two runs programmed every page, page 0 last.
    std::set<int> together(firstRun.begin(), firstRun.end());
    together.insert(secondRun.begin(), secondRun.end());
    for (int page = 1; page <= 20; ++page) EXPECT_TRUE(together.contains(2 * page)) << "page " << page << " never written";
    EXPECT_EQ(wholeFile(run.program() / "KAD.ini").find("[ErroSerial]"), std::string::npos);
  }
}

TEST(CliSerialProcess, ACompletedSerialUpdateReportsTheBanksItWrote) {
  SerialCliRun run;
  run.switchOnUnit({"--model", "E1", "--client", "ACME TEL", "--hard", "pc"});
  const auto reportFile = run.dir.path() / "report.json";
  ASSERT_EQ(run.runCli({"--model", "E1", "--link", "serial", "--port", run.link().string(), "--yes", "--timeout", "50",
                        "--report", reportFile.string()},
                       {}),
            0)
      << run.output;
  const auto report = readReport(reportFile);
  expectReportOf(report, 0, "completed", "none", "Serial");
  EXPECT_EQ(report["model"], "RQV527E1");
  EXPECT_EQ(report["unitAsRead"]["hardware"], "pc");
  EXPECT_EQ(report["written"]["banks"], banksWritten(wholeFile(run.state())).size());
  const auto pages = report["written"]["pages"];
  ASSERT_EQ(pages.size(), 21u) << pages;
  EXPECT_EQ(pages.back(), 0) << "page 0 last";
  EXPECT_NE(summaryAtTheEnd(run.output).find("Outcome: completed"), std::string::npos) << run.output;
  std::ifstream history(run.program() / "history.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(history, line));
  EXPECT_EQ(nlohmann::json::parse(line).value("link", ""), "Serial");
}

// A unit that never answers the greeting: the time limit ends the wait (exit 3), or one Ctrl+C
// cancels it as "Cancelar" does (exit 1); either way the report says why.
TEST(CliSerialProcess, AWaitForASilentUnitEndsByTheTimeLimitOrCtrlC) {
  struct Case {
    const char* what;
    bool interrupt;
    int exitStatus;
    const char* outcome;
    const char* reason;
  };
  for (const Case c :
       {Case{"--timeout", false, 3, "failed", "timed-out"}, Case{"Ctrl+C", true, 1, "cancelled", "cancelled"}}) {
    SCOPED_TRACE(c.what);
    SerialCliRun run;
    PtyPair silentUnit;
    const auto reportFile = run.dir.path() / "report.json";
    const auto output = run.dir.path() / "cli.txt";
    const pid_t cli = startProgram(run.program() / "kad-cli",
                                   {"--model", "E1", "--link", "serial", "--port", silentUnit.devicePath().string(),
                                    "--yes", "--timeout", c.interrupt ? "60" : "2", "--report", reportFile.string()},
                                   {}, output);
    if (c.interrupt) {
      const auto waiting = [&] { return wholeFile(output).find("Press F2 + ON/ OFF") != std::string::npos; };
      while (!waiting() && waitFor(cli, std::chrono::milliseconds(50)) == -1) {
      }
      ASSERT_TRUE(waiting()) << wholeFile(output);
      ::kill(cli, SIGINT);
    }
    EXPECT_EQ(waitFor(cli, std::chrono::seconds(30)), c.exitStatus) << wholeFile(output);
    const auto report = readReport(reportFile);
    expectReportOf(report, c.exitStatus, c.outcome, c.reason, "Serial");
    EXPECT_EQ(report["unitAsRead"]["serialNumber"], "");
    EXPECT_NE(wholeFile(output).find(std::string("kad-cli: the update did not complete: ") + c.reason),
              std::string::npos)
        << wholeFile(output);
    EXPECT_FALSE(std::filesystem::exists(run.program() / "history.jsonl"));
  }
}

// "Gravar LOADER" of the engineering build writes page 0 of the firmware folder chosen in the
// list, as "Gravar páginas" does: the folder must be listed and known before the port opens.
TEST(CliSerialProcess, TheEngineeringLoaderTakesPageZeroFromTheListedFolder) {
  struct Case {
    const char* what;
    std::string kadIni;  // besides the demo's files; %s stands for the demo's page set
    int exitStatus;
    const char* says;
  };
  const Case cases[] = {
      {"a listed folder", "[Config]\nDiretorio=0\n[Demo E1]\nDiretorio=%s\n", 0, "Loader successfully uploaded!"},
      {"an empty list", "", 1, "You must select a folder!"},
      {"a listed entry without its folder", "[Config]\nDiretorio=0\n[Gone]\nNome=x\n", 1,
       "Invalid folder! Check if the selected folder still exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialCliRun run("kad-cli-engenharia");
    std::string kadIni = c.kadIni;
    if (const auto at = kadIni.find("%s"); at != std::string::npos) {
      kadIni.replace(at, 2, (run.program() / "RQV527E1" / "HARD_PF").string());
    }
    std::ofstream(run.program() / "KAD.ini") << kadIni;
    run.switchOnUnit({"--bootloader"});
    const int status = run.runCli({"--model", "E1", "--link", "serial", "--port", run.link().string(), "--loader",
                                   "--yes", "--timeout", "50"},
                                  {});
    EXPECT_EQ(status, c.exitStatus) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    const std::string unitState = wholeFile(run.state());
    if (c.exitStatus == 0) {
      EXPECT_NE(unitState.find("loader started"), std::string::npos) << unitState;
      EXPECT_EQ(banksWritten(unitState), std::vector<int>{0});
    } else {
      EXPECT_EQ(run.output.find(" opened successfully."), std::string::npos) << "the port stays closed\n" << run.output;
      EXPECT_EQ(run.output.find("Serial connection closed."), std::string::npos) << run.output;
      EXPECT_EQ(unitState.find("loader started"), std::string::npos) << unitState;
      EXPECT_TRUE(banksWritten(unitState).empty()) << unitState;
    }
  }
}

}  // namespace
}  // namespace kad::test
