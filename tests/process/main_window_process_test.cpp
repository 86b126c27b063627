// kad-main in a real X server, operated with the keyboard: the language dialog, F5, the
// instruction box, and the upload of a simulated USB unit to its end.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "demo_data.h"
#include "pagesets/page_file.h"
#include "platform/ini_file.h"
#include "process/x_session.h"
#include "support/loopback_http_server.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "unit_state.h"

namespace kad::test {
namespace {

const std::filesystem::path kBin = KAD_TEST_BIN_DIR;
// "Salvar Log" in the main window, below the status log.
constexpr std::pair<int, int> kSaveLogButton{60, 548};

bool waitForWindow(const XSession& x, const std::string& title, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!x.windows(title).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool waitForFile(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Operated with the keyboard alone: the language dialog opened with its menu's mnemonic and
// answered with Enter, then F5, the instruction box, and the upload to its end. Pictures of
// each step go to the artifacts folder: the identity fields must be readable while the unit
// is being written.
TEST(MainWindowProcess, KeyboardAloneSwitchesTheLanguageAndUpdatesASimulatedUsbUnit) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  TempDir dir;
  const auto program = dir.path() / "program";
  const auto drive = dir.path() / "drive";
  const std::filesystem::path pictures = KAD_TEST_ARTIFACT_DIR;
  std::filesystem::create_directories(drive);
  unitsim::writeDemoProgramDirectory(program);  // English
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  const auto state = dir.path() / "unit-state.txt";
  // The unit takes a record every half second or so, time enough for a picture mid-way.
  const pid_t unit = startProgram(kBin / "kad-unitsim",
                                  {"usb", "--drive", drive.string(), "--model", "E1", "--hard", "pc", "--state",
                                   state.string(), "--exit-after-last", "--poll-ms", "250", "--max-seconds", "120"},
                                  {}, dir.path() / "unit.txt");
  ASSERT_TRUE(waitForFile([&] { return std::filesystem::exists(state); }, std::chrono::seconds(10)));
  const pid_t main = startProgram(program / "kad-main", {},
                                  {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KAD_USB_DRIVES", drive.string()}},
                                  dir.path() / "main.txt");
  const std::string title = "^KAD - Dorn Uploader - RQV527PU v1.0$";
  ASSERT_TRUE(waitForWindow(x, title, std::chrono::seconds(30))) << readWholeFile(dir.path() / "main.txt");
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_idle.png"));

  // "Select language" by its mnemonic (the menu bar's letters come first), "Português" by
  // its own, and Enter.
  ASSERT_TRUE(x.pressKeys(title, "alt+s"));
  ASSERT_TRUE(waitForWindow(x, "^Select your language$", std::chrono::seconds(10)));
  ASSERT_TRUE(x.pressKeys("^Select your language$", "alt+p"));
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_language.png"));
  ASSERT_TRUE(x.pressKeys("^Select your language$", "Return"));
  const auto language = [&] {
    return platform::IniFile(program / "DORN.ini").readString("Config", "Language", "");
  };
  ASSERT_TRUE(waitForFile([&] { return language() == "Portuguese"; }, std::chrono::seconds(10))) << language();

  ASSERT_TRUE(x.pressKeys(title, "F5"));
  ASSERT_TRUE(waitForWindow(x, "^Informação$", std::chrono::seconds(10))) << "no instruction box";
  ASSERT_TRUE(x.pressKeys("^Informação$", "Return"));

  // Mid-way: the unit has taken a few records; the window shows its identity.
  ASSERT_TRUE(waitForFile(
      [&] {
        const auto memory = unitsim::loadState(state);
        return memory && memory->events.size() >= 4;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_during_update.png"));

  // The upload runs on its own; its end shows "Operation complete." in a second box.
  ASSERT_EQ(waitFor(unit, std::chrono::seconds(90)), 0) << "the unit did not take the whole update";
  ASSERT_TRUE(waitForWindow(x, "^Informação$", std::chrono::seconds(10)));
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_update.png"));
  x.pressKeys("^Informação$", "Return");
  // The summary follows the flow's last line, and the update's history line with it.
  ASSERT_TRUE(waitForFile([&] { return !readWholeFile(program / "history.jsonl").empty(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_usb_summary.png"));
  const auto memory = unitsim::loadState(state);
  ASSERT_TRUE(memory);
  EXPECT_TRUE(memory->finished);
  EXPECT_EQ(memory->events.size(), 23u);

  ::kill(main, SIGTERM);  // closes the window as the operator would
  EXPECT_EQ(waitFor(main, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "main.txt");
}

// An Ethernet E1 unit connects to kad-main (KAD_LINK chooses the link the window does not show)
// and is written while the window shows its identity and progress; pictures go to the artifacts
// folder. The unit takes its time over each bank, time enough for a picture mid-way.
TEST(MainWindowProcess, AnEthernetUnitIsWrittenWhileTheWindowShowsIt) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  TempDir dir;
  const auto program = dir.path() / "program";
  const std::filesystem::path pictures = KAD_TEST_ARTIFACT_DIR;
  unitsim::writeDemoProgramDirectory(program, 4096);  // English
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  const std::string port = std::to_string(freePort());
  const pid_t main = startProgram(program / "kad-main", {},
                                  {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KAD_LINK", "ethernet"},
                                   {"KAD_ETHERNET_PORT", port}, {"KAD_WEB_PORT", std::to_string(freePort())}},
                                  dir.path() / "main.txt");
  const std::string title = "^KAD - Dorn Uploader - RQV527PU v1.0$";
  ASSERT_TRUE(waitForWindow(x, title, std::chrono::seconds(30))) << readWholeFile(dir.path() / "main.txt");
  ASSERT_TRUE(x.pressKeys(title, "F5"));

  const auto state = dir.path() / "unit-state.txt";
  const pid_t unit = startProgram(kBin / "kad-unitsim",
                                  {"ethernet", "--connect", "127.0.0.1:" + port, "--model", "E1", "--hard", "pc",
                                   "--client", "FIBRA SUL", "--bank-ms", "250", "--state", state.string(),
                                   "--connect-seconds", "30"},
                                  {}, dir.path() / "unit.txt");
  ASSERT_TRUE(waitForFile(
      [&] {
        const auto memory = unitsim::loadState(state);
        return memory && memory->events.size() >= 8;
      },
      std::chrono::seconds(60)))
      << readWholeFile(dir.path() / "unit.txt");
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_ethernet_upload.png"));

  // The unit ends when the uploader has ended the connection; "Operation complete." follows.
  ASSERT_EQ(waitFor(unit, std::chrono::seconds(60)), 0) << "the unit was not written to the end";
  ASSERT_TRUE(waitForWindow(x, "^Information$", std::chrono::seconds(10)));
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_ethernet_done.png"));
  x.pressKeys("^Information$", "Return");
  const auto memory = unitsim::loadState(state);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->events.size(), 22u) << "20 pages, page25.tag and page 0";

  ::kill(main, SIGTERM);
  EXPECT_EQ(waitFor(main, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "main.txt");
}

// A serial E1 unit on a pseudo-terminal (KAD_LINK and KAD_COM1 choose the link and the port the
// window does not show): F5, the unit answers, and the delivered build writes it to the end.
TEST(MainWindowProcess, ASerialUnitIsWrittenToTheEnd) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  TempDir dir;
  const auto program = dir.path() / "program";
  const std::filesystem::path pictures = KAD_TEST_ARTIFACT_DIR;
  unitsim::writeDemoProgramDirectory(program, 512);  // English
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  const auto link = dir.path() / "unit-tty";
  const auto state = dir.path() / "unit-state.txt";
  const pid_t unit = startProgram(kBin / "kad-unitsim",
                                  {"serial", "--link", link.string(), "--model", "E1", "--hard", "pc", "--client",
                                   "FIBRA SUL", "--state", state.string(), "--max-seconds", "120"},
                                  {}, dir.path() / "unit.txt");
  ASSERT_TRUE(waitForFile([&] { return std::filesystem::exists(state); }, std::chrono::seconds(10)));
  const pid_t main = startProgram(program / "kad-main", {},
                                  {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KAD_LINK", "serial"},
                                   {"KAD_COM1", link.string()}},
                                  dir.path() / "main.txt");
  const std::string title = "^KAD - Dorn Uploader - RQV527PU v1.0$";
  ASSERT_TRUE(waitForWindow(x, title, std::chrono::seconds(30))) << readWholeFile(dir.path() / "main.txt");
  ASSERT_TRUE(x.pressKeys(title, "F5"));

  // Pages 1 to 20 with page25.tag, then page 0; "Operation complete." follows in its box.
  ASSERT_TRUE(waitForWindow(x, "^Information$", std::chrono::seconds(90))) << readWholeFile(dir.path() / "main.txt");
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_serial_done.png"));
  x.pressKeys("^Information$", "Return");
  EXPECT_NE(readWholeFile(state).find("banks written in order: 2 4 6 8 10 12 14 16 18 20 22 24 25 26 28 30 32 34 36 38 40 0\n"),
            std::string::npos)
      << readWholeFile(state);

  // The update's line in the program folder's history, which kad-cli reads back.
  ASSERT_TRUE(
      waitForFile([&] { return readWholeFile(program / "history.jsonl").ends_with("\n"); }, std::chrono::seconds(10)));
  std::filesystem::copy_file(kBin / "kad-cli", program / "kad-cli");
  const auto historyOutput = dir.path() / "history.txt";
  ASSERT_EQ(waitFor(startProgram(program / "kad-cli", {"--history-json"}, {}, historyOutput), std::chrono::seconds(20)),
            0);
  const auto record = nlohmann::json::parse(readWholeFile(historyOutput), nullptr, false);
  ASSERT_TRUE(record.is_object()) << readWholeFile(historyOutput);
  EXPECT_EQ(record["link"], "Serial");
  EXPECT_EQ(record["outcome"], "completed");
  EXPECT_EQ(record["unitAsRead"]["client"], "FIBRA SUL ");  // as the serial unit gives it

  // "Salvar Log" keeps the summary with the rest of the log.
  const auto savedLog = dir.path() / "saved.log";
  ASSERT_TRUE(x.clickAt(title, kSaveLogButton.first, kSaveLogButton.second));
  ASSERT_TRUE(waitForWindow(x, "^Salvar LOG em arquivo$", std::chrono::seconds(10)));
  ASSERT_TRUE(x.typeText("^Salvar LOG em arquivo$", savedLog.string()));
  ASSERT_TRUE(x.pressKeys("^Salvar LOG em arquivo$", "Return"));
  ASSERT_TRUE(waitForFile([&] { return readWholeFile(savedLog).find("Outcome: ") != std::string::npos; },
                          std::chrono::seconds(10)));
  const auto saved = readWholeFile(savedLog);
  EXPECT_NE(saved.find("--- Update summary ---\r\nModel: RQV527E1; link: Serial\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Unit as read: client \"FIBRA SUL"), std::string::npos) << saved;
  EXPECT_TRUE(saved.ends_with("Outcome: completed\r\n")) << saved;
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_serial_summary.png"));

  ::kill(main, SIGTERM);
  EXPECT_EQ(waitFor(main, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "main.txt");
  ::kill(unit, SIGTERM);
  waitFor(unit, std::chrono::seconds(10));
}

// The processes running this program file (the test's own copy), found by their executable.
std::vector<pid_t> processesOf(const std::filesystem::path& program);

// A serial unit that is never switched on: Esc on the switch-on prompt ends the wait and the
// connection, and the same kad-main, not a new one, takes F5 again.
TEST(MainWindowProcess, EscOnTheSwitchOnPromptEndsTheWaitWithoutARestart) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  TempDir dir;
  const auto program = dir.path() / "program";
  const std::filesystem::path pictures = KAD_TEST_ARTIFACT_DIR;
  unitsim::writeDemoProgramDirectory(program, 512);  // English
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  const auto link = dir.path() / "unit-tty";
  const auto state = dir.path() / "unit-state.txt";
  // In its boot loader the unit stays silent to the monitor's handshake: a unit not switched on.
  const pid_t unit = startProgram(kBin / "kad-unitsim",
                                  {"serial", "--link", link.string(), "--bootloader", "--state", state.string(),
                                   "--max-seconds", "120"},
                                  {}, dir.path() / "unit.txt");
  ASSERT_TRUE(waitForFile([&] { return std::filesystem::exists(state); }, std::chrono::seconds(10)));
  const pid_t main = startProgram(program / "kad-main", {},
                                  {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KAD_LINK", "serial"},
                                   {"KAD_COM1", link.string()}},
                                  dir.path() / "main.txt");
  const std::string title = "^KAD - Dorn Uploader - RQV527PU v1.0$";
  const std::string prompt = "^Turn on the unit$";
  const auto promptGone = [&] { return x.windows(prompt).empty(); };
  ASSERT_TRUE(waitForWindow(x, title, std::chrono::seconds(30))) << readWholeFile(dir.path() / "main.txt");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // F5 reaches the window only while no connection runs: the second prompt shows that the
    // first connection ended.
    ASSERT_TRUE(x.pressKeys(title, "F5"));
    ASSERT_TRUE(waitForWindow(x, prompt, std::chrono::seconds(20))) << readWholeFile(dir.path() / "main.txt");
    if (attempt == 1) {
      EXPECT_TRUE(x.screenshot(prompt, pictures / "kad_main_xvfb_switch_on_prompt.png"));
    }
    ASSERT_TRUE(x.pressKeys(prompt, "Escape"));
    ASSERT_TRUE(waitForFile(promptGone, std::chrono::seconds(10)));
  }
  EXPECT_TRUE(x.screenshot(pictures / "kad_main_xvfb_prompt_cancelled.png"));
  int status = 0;
  EXPECT_EQ(::waitpid(main, &status, WNOHANG), 0) << "kad-main ended";
  EXPECT_EQ(processesOf(program / "kad-main"), std::vector<pid_t>{main}) << "kad-main was started anew";

  ::kill(main, SIGTERM);
  EXPECT_EQ(waitFor(main, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "main.txt");
  ::kill(unit, SIGTERM);
  waitFor(unit, std::chrono::seconds(10));
}


std::vector<pid_t> processesOf(const std::filesystem::path& program) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error) == program) found.push_back(std::stoi(name));
  }
  return found;
}

// The record of the simulated unit: its family code, serial number and client name.
constexpr const char* kUnitsRecord = "200/12.34.567/ACME%20TEL";

// A serial unit that falls silent mid-way: the watchdog keeps the page (the last one whose
// programming no answer confirmed), says so, and kad-main
// starts anew once it has let go of its folder, so the new one is not "another KAD".
TEST(MainWindowProcess, ASilentSerialUnitRestartsKadMainWhichKeepsThePage) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  TempDir dir;
  const auto program = dir.path() / "program";
  unitsim::writeDemoProgramDirectory(program, 512);
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  const auto link = dir.path() / "unit-tty";
  const auto state = dir.path() / "unit-state.txt";
  const pid_t unit = startProgram(kBin / "kad-unitsim",
                                  {"serial", "--link", link.string(), "--fault", "silent-after:5", "--state",
                                   state.string(), "--max-seconds", "120"},
                                  {}, dir.path() / "unit.txt");
  ASSERT_TRUE(waitForFile([&] { return std::filesystem::exists(state); }, std::chrono::seconds(10)));
  const pid_t main = startProgram(program / "kad-main", {},
                                  {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KAD_LINK", "serial"},
                                   {"KAD_COM1", link.string()}},
                                  dir.path() / "main.txt");
  const std::string title = "^KAD - Dorn Uploader - RQV527PU v1.0$";
  ASSERT_TRUE(waitForWindow(x, title, std::chrono::seconds(30))) << readWholeFile(dir.path() / "main.txt");
  ASSERT_TRUE(x.pressKeys(title, "F5"));

  ASSERT_TRUE(waitForWindow(x, "^Error$", std::chrono::seconds(60))) << readWholeFile(dir.path() / "main.txt");
  // Page 5, and the page set it stopped in.
  const auto pageSet = pageSetFingerprint(program / "RQV527E1" / "HARD_PF");
  ASSERT_TRUE(pageSet);
  char fingerprint[17];
  std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(*pageSet));
  const std::string record = std::string("5/") + fingerprint;
  EXPECT_EQ(platform::IniFile(program / "KAD.ini").readString("ErroSerial", kUnitsRecord, ""), record);
  ASSERT_TRUE(x.pressKeys("^Error$", "Return"));
  EXPECT_EQ(waitFor(main, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "main.txt");

  // The new kad-main has the folder and its window.
  std::vector<pid_t> again;
  ASSERT_TRUE(waitForFile([&] { return !(again = processesOf(program / "kad-main")).empty(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(waitForWindow(x, title, std::chrono::seconds(30)));
  EXPECT_EQ(readWholeFile(dir.path() / "main.txt").find("Another KAD"), std::string::npos)
      << readWholeFile(dir.path() / "main.txt");
  EXPECT_EQ(platform::IniFile(program / "KAD.ini").readString("ErroSerial", kUnitsRecord, ""), record)
      << "kept for the next upload";
  EXPECT_NE(readWholeFile(state).find("banks written in order: 2 4 6 8 10\n"), std::string::npos)
      << "page 0 untouched: " << readWholeFile(state);
  for (const pid_t pid : again) ::kill(pid, SIGTERM);
  EXPECT_TRUE(waitForFile([&] { return processesOf(program / "kad-main").empty(); }, std::chrono::seconds(20)));
  ::kill(unit, SIGTERM);
  waitFor(unit, std::chrono::seconds(10));
}

bool waitForText(const std::filesystem::path& file, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (readWholeFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(MainWindowProcess, ASecondKadMainInTheSameFolderSaysSoAndWritesNothing) {
  TempDir dir;
  const auto program = dir.path() / "program";
  unitsim::writeDemoProgramDirectory(program);
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  {
    platform::IniFile brand(program / "DORN.ini");
    brand.writeString("Atualiza", "Automatico", "N?o");
    brand.writeString("Version", "VER_KAD_RQV527E1PU", "0.9");
  }
  const std::map<std::string, std::string> offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
  const pid_t first = startProgram(program / "kad-main", {}, offscreen, dir.path() / "first.txt");
  // The first one has the folder once it has recorded its own version.
  ASSERT_TRUE(waitForText(program / "DORN.ini", "VER_KAD_RQV527E1PU=1.0", std::chrono::seconds(30)))
      << readWholeFile(dir.path() / "first.txt");
  const auto programIni = readWholeFile(program / "KAD.ini");
  const auto brandIni = readWholeFile(program / "DORN.ini");

  const pid_t second = startProgram(program / "kad-main", {}, offscreen, dir.path() / "second.txt");
  // It says so (on its output as in its box) and waits only for the box to be closed.
  EXPECT_TRUE(waitForText(dir.path() / "second.txt", "Another KAD is already running in this folder.",
                          std::chrono::seconds(30)))
      << readWholeFile(dir.path() / "second.txt");
  ::kill(second, SIGKILL);
  waitFor(second, std::chrono::seconds(10));
  EXPECT_EQ(readWholeFile(program / "KAD.ini"), programIni);
  EXPECT_EQ(readWholeFile(program / "DORN.ini"), brandIni);

  ::kill(first, SIGTERM);
  EXPECT_EQ(waitFor(first, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "first.txt");
}

// One kad-main per folder of written files: two installs whose files KAD_HOME keeps in one
// folder admit one window between them, and the files of the first are where KAD_HOME says.
TEST(MainWindowProcess, TheSingleInstanceLockFollowsTheFolderTheFilesAreKeptIn) {
  TempDir dir;
  const auto home = dir.path() / "kad-home";
  std::vector<std::filesystem::path> programs;
  for (const char* name : {"first", "second"}) {
    const auto program = dir.path() / name;
    unitsim::writeDemoProgramDirectory(program);
    std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
    platform::IniFile(program / "DORN.ini").writeString("Version", "VER_KAD_RQV527E1PU", "0.9");
    programs.push_back(program);
  }
  const std::map<std::string, std::string> environment = {{"QT_QPA_PLATFORM", "offscreen"},
                                                          {"KAD_HOME", home.string()}};
  const pid_t first = startProgram(programs[0] / "kad-main", {}, environment, dir.path() / "first.txt");
  // The first one has the folder once it has recorded its own version there.
  ASSERT_TRUE(waitForText(home / "DORN.ini", "VER_KAD_RQV527E1PU=1.0", std::chrono::seconds(30)))
      << readWholeFile(dir.path() / "first.txt");
  EXPECT_EQ(platform::IniFile(programs[0] / "DORN.ini").readString("Version", "VER_KAD_RQV527E1PU", ""), "0.9");

  const pid_t second = startProgram(programs[1] / "kad-main", {}, environment, dir.path() / "second.txt");
  EXPECT_TRUE(waitForText(dir.path() / "second.txt", "Another KAD is already running in this folder.",
                          std::chrono::seconds(30)))
      << readWholeFile(dir.path() / "second.txt");
  ::kill(second, SIGKILL);
  waitFor(second, std::chrono::seconds(10));
  ::kill(first, SIGTERM);
  EXPECT_EQ(waitFor(first, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "first.txt");
}

// A serial port the user may not open (another user's device, which its owner alone may use):
// F5 says why in the error box and in the status log, which the picture shows. The superuser
// opens any device, so kad-main runs as "nobody" on a device of the superuser's.
TEST(MainWindowProcess, ASerialPortTheUserMayNotOpenIsExplainedInTheStatusLog) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody || !std::filesystem::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs the superuser, a \"nobody\" user and setpriv to run kad-main as a user the device refuses";
  }
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  TempDir dir;
  const auto program = dir.path() / "program";
  const std::filesystem::path pictures = KAD_TEST_ARTIFACT_DIR;
  unitsim::writeDemoProgramDirectory(program, 512);  // English
  std::filesystem::copy_file(kBin / "kad-main", program / "kad-main");
  // nobody's own program folder, so that the window keeps its files there.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(program)) {
    ASSERT_EQ(::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ASSERT_EQ(::chown(program.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  PtyPair port;
  const std::string device = port.devicePath().string();
  ASSERT_EQ(::chmod(device.c_str(), 0600), 0);

  const pid_t main = startProgram("/usr/bin/setpriv",
                                  {"--reuid=" + std::to_string(nobody->pw_uid),
                                   "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                   (program / "kad-main").string()},
                                  {{"DISPLAY", x.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KAD_LINK", "serial"},
                                   {"KAD_COM1", device}},
                                  dir.path() / "main.txt");
  const std::string title = "^KAD - Dorn Uploader - RQV527PU v1.0$";
  ASSERT_TRUE(waitForWindow(x, title, std::chrono::seconds(30))) << readWholeFile(dir.path() / "main.txt");
  ASSERT_TRUE(x.pressKeys(title, "F5"));
  // The failure ends the connection without a box; the log, saved with "Salvar Log" into nobody's
  // folder until it holds the cause, says why.
  const std::string cause =
      device + " could not be opened: Permission denied. Your user may not use it; ask for access to it.";
  int saves = 0;
  std::string log;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (log.find("Serial connection closed.") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    const auto savedLog = program / ("saved" + std::to_string(++saves) + ".log");
    ASSERT_TRUE(x.clickAt(title, kSaveLogButton.first, kSaveLogButton.second));
    ASSERT_TRUE(waitForWindow(x, "^Salvar LOG em arquivo$", std::chrono::seconds(10)));
    ASSERT_TRUE(x.typeText("^Salvar LOG em arquivo$", savedLog.string()));
    ASSERT_TRUE(x.pressKeys("^Salvar LOG em arquivo$", "Return"));
    ASSERT_TRUE(waitForFile([&] { return x.windows("^Salvar LOG em arquivo$").empty(); }, std::chrono::seconds(10)));
    log = readWholeFile(savedLog);
  }
  EXPECT_NE(log.find("Error! Could not open a connection on COM1.\r\n" + cause + "\r\n"), std::string::npos) << log;
  EXPECT_TRUE(x.screenshot(title, pictures / "serial_permission.png"));

  ::kill(main, SIGTERM);
  EXPECT_EQ(waitFor(main, std::chrono::seconds(20)), 0) << readWholeFile(dir.path() / "main.txt");
}

}  // namespace
}  // namespace kad::test
