// The service tools of kad-main in a real X server, operated with the keyboard as a person
// would: the engineering build's add-folder dialog and "Serviço" window, the about box of both
// brands in both languages, and the customer build's request for the special mode's file. A
// picture of each window goes to the artifacts folder; docs/screenshots keeps copies.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <thread>

#include "demo_data.h"
#include "platform/ini_file.h"
#include "process/x_session.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace kad::test {
namespace {

const std::filesystem::path kBin = KAD_TEST_BIN_DIR;
const std::filesystem::path kPictures = KAD_TEST_ARTIFACT_DIR;

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// One kad-main of a build in a demo program folder, on a private X server.
class XMain {
 public:
  XMain(XSession& x, const char* build, const std::string& title) : x_(x), title_(title) {
    unitsim::writeDemoProgramDirectory(program());  // English
    std::filesystem::copy_file(kBin / build, program() / "kad-main");
  }
  ~XMain() {
    if (main_ <= 0) return;
    ::kill(main_, SIGTERM);  // closes the window as the operator would
    waitFor(main_, std::chrono::seconds(20));
  }
  bool start() {
    main_ = startProgram(program() / "kad-main", {}, {{"DISPLAY", x_.display()}, {"QT_QPA_PLATFORM", "xcb"}},
                         dir.path() / "main.txt");
    return shows(title_);
  }
  bool shows(const std::string& title) const {
    return waitUntil([&] { return !x_.windows(title).empty(); }, std::chrono::seconds(30));
  }
  bool gone(const std::string& title) const {
    return waitUntil([&] { return x_.windows(title).empty(); }, std::chrono::seconds(10));
  }
  // Keys typed into the main window, then the window they open, pictured.
  bool opens(const std::string& keys, const std::string& title, const char* picture) const {
    return x_.pressKeys(title_, keys) && shows(title) && x_.screenshot(title, kPictures / picture);
  }
  std::filesystem::path program() const { return dir.path() / "program"; }
  std::string output() const { return readWholeFile(dir.path() / "main.txt"); }

  TempDir dir;

 private:
  XSession& x_;
  std::string title_;
  pid_t main_ = -1;
};

const std::string kDornTitle = "^KAD - Dorn Uploader - RQV527PU v1.0$";

TEST(ServiceToolsProcess, EngineeringBuildFolderListAboutBoxInBothLanguagesAndServiceWindow) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  XMain main(x, "kad-main-engenharia", kDornTitle);
  ASSERT_TRUE(main.start()) << main.output();

  // "Add": a name, a typed firmware folder and Enter, which moves the tree there; then "OK".
  const auto firmware = main.program() / "RQV527E1" / "HARD_PF";
  // "Add" by its mnemonic ("A" belongs to "Cancel", whose "C" the menu bar has).
  ASSERT_TRUE(x.pressKeys(kDornTitle, "alt+d"));
  ASSERT_TRUE(main.shows("^Add folder$"));
  ASSERT_TRUE(x.typeText("^Add folder$", "Lab E1"));
  ASSERT_TRUE(x.pressKeys("^Add folder$", "Tab ctrl+a"));
  ASSERT_TRUE(x.typeText("^Add folder$", firmware.string()));
  ASSERT_TRUE(x.pressKeys("^Add folder$", "Return"));
  EXPECT_TRUE(x.screenshot("^Add folder$", kPictures / "xvfb_add_folder_dialog.png"));
  ASSERT_TRUE(x.pressKeys("^Add folder$", "alt+o"));
  EXPECT_TRUE(main.gone("^Add folder$"));
  EXPECT_TRUE(waitUntil(
      [&] { return platform::IniFile(main.program() / "KAD.ini").readString("Lab E1", "Diretorio", "") == firmware.string(); },
      std::chrono::seconds(10)));

  // The about box from the help menu, closed with Enter; again after switching to Portuguese.
  ASSERT_TRUE(main.opens("alt+h a", "^About KAD$", "xvfb_about_dorn_english.png"));
  ASSERT_TRUE(x.pressKeys("^About KAD$", "Return"));
  ASSERT_TRUE(main.gone("^About KAD$"));
  // F1 without a help file: a box says which file was looked for and where the README is.
  ASSERT_TRUE(main.opens("F1", "^Information$", "xvfb_help_file_missing.png"));
  ASSERT_TRUE(x.pressKeys("^Information$", "Return"));
  ASSERT_TRUE(main.gone("^Information$"));
  ASSERT_TRUE(x.pressKeys(kDornTitle, "alt+s"));
  ASSERT_TRUE(main.shows("^Select your language$"));
  ASSERT_TRUE(x.pressKeys("^Select your language$", "alt+p Return"));
  ASSERT_TRUE(main.gone("^Select your language$"));
  ASSERT_TRUE(main.opens("alt+a s", "^Sobre KAD$", "xvfb_about_dorn_portuguese.png"));
  ASSERT_TRUE(x.pressKeys("^Sobre KAD$", "Return"));
  ASSERT_TRUE(main.gone("^Sobre KAD$"));

  // "Serviço" from the configuration menu, closed with Esc.
  ASSERT_TRUE(main.opens("alt+c s", "^Serviço$", "xvfb_service_window.png"));
  ASSERT_TRUE(x.pressKeys("^Serviço$", "Escape"));
  EXPECT_TRUE(main.gone("^Serviço$"));
}

TEST(ServiceToolsProcess, NebBuildAboutBox) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  const std::string title = "^NEB-UP - NEB Uploader - RQV527PU v1.0$";
  XMain main(x, "kad-main-neb", title);
  std::filesystem::copy_file(main.program() / "DORN.ini", main.program() / "NEB.ini");  // no first-start question
  ASSERT_TRUE(main.start()) << main.output();
  EXPECT_TRUE(main.opens("alt+h a", "^About NEB-UP$", "xvfb_about_neb_english.png"));
}

// The customer build: Ctrl+Shift+F9 in the status log asks for the page0.tag of the special
// mode, first in a box, then in the open-file dialog.
TEST(ServiceToolsProcess, CustomerBuildSpecialModeAsksForItsFile) {
  XSession x;
  if (!x.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  XMain main(x, "kad-main", kDornTitle);
  ASSERT_TRUE(main.start()) << main.output();
  ASSERT_TRUE(x.clickAt(kDornTitle, 100, 300));  // a line of the status log
  ASSERT_TRUE(x.pressKeys(kDornTitle, "ctrl+shift+F9"));
  ASSERT_TRUE(main.shows("^Warning$"));
  ASSERT_TRUE(x.pressKeys("^Warning$", "Return"));
  ASSERT_TRUE(main.shows("^Open$"));
  EXPECT_TRUE(x.screenshot("^Open$", kPictures / "xvfb_special_mode_open_file.png"));
  ASSERT_TRUE(x.pressKeys("^Open$", "Escape"));
  EXPECT_TRUE(main.gone("^Open$"));
}

}  // namespace
}  // namespace kad::test
