#include <gtest/gtest.h>

#include "support/usb_fixture.h"

namespace kad {
namespace {

namespace fs = std::filesystem;
using test::KadHarness;
using test::UsbFixture;
using ui::Answer;
using ui::Key;
constexpr unsigned kCtrlShift = ui::Ctrl | ui::Shift;

bool logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(ServiceModes, TheChosenFileDecidesWhetherARequestStands) {
  struct Case {
    const char* name;
    Key key;
    std::optional<std::string> chosen;  // relative to the program folder
    bool special, loader;
    const char* message;  // shown after the choice, if any
    const char* logLine;
  };
  const Case cases[] = {
      {"special, tag file", Key::F9, "svc/page0.tag", true, false, nullptr,
       "The special mode will be activated in the next load process!"},
      {"loader, upper-case extension", Key::F12, "svc/LOADER.TAG", false, true, nullptr,
       "The loader mode will be activated in the next load process!"},
      {"special, cancelled", Key::F9, std::nullopt, false, false, nullptr, nullptr},
      {"loader, cancelled", Key::F12, std::nullopt, false, false, nullptr, nullptr},
      // Another extension drops the loader mode but leaves a special-mode request as it was.
      {"special, other extension", Key::F9, "svc/page0.bin", true, false, "Invalid file!",
       "Invalid file! Check if the selected file still exists."},
      {"loader, other extension", Key::F12, "svc/loader", false, false, "Invalid file!",
       "Invalid file! Check if the selected file still exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KadHarness h;
    auto& m = h.startIdle();
    m["chkSelModulos"].setEnabled(true);
    h.dialogs.expectMessage(c.key == Key::F9 ? "You must inform the page0.tag file's path."
                                             : "You must inform the loader.tag file's path.");
    h.dialogs.expectOpenFile(c.chosen ? std::optional((h.programDir() / *c.chosen).string()) : std::nullopt);
    if (c.message) h.dialogs.expectMessage(c.message);
    const auto before = h.log().size();
    m["ListStatus"].keyDown(c.key, kCtrlShift);
    EXPECT_TRUE(h.dialogs.allAnswered());
    EXPECT_EQ(m.connectionFlags().specialModeRequested.load(), c.special);
    EXPECT_EQ(m.connectionFlags().loaderMode.load(), c.loader);
    const bool stands = c.logLine && !c.message;
    EXPECT_EQ(m.serviceModes().serviceFile().empty(), !stands);
    ASSERT_EQ(h.log().size(), before + (c.logLine ? 1 : 0));
    if (c.logLine) {
      EXPECT_EQ(h.log().back(), c.logLine);
    }
    // Only a special mode that stands locks "Selecionar Módulos".
    EXPECT_EQ(m["chkSelModulos"].enabled(), !(stands && c.special));
  }
}

// The file dialog opens in the program folder, then where the last file was chosen.
TEST(ServiceModes, TheFileDialogOpensWhereTheLastFileWasChosen) {
  KadHarness h;
  auto& m = h.startIdle();
  const fs::path service = h.dir.path() / "svc";
  for (int request = 0; request < 2; ++request) {
    h.dialogs.expectMessage("You must inform the page0.tag file's path.");
    h.dialogs.expectOpenFile((service / "page0.tag").string());
    m["ListStatus"].keyDown(Key::F9, kCtrlShift);
  }
  EXPECT_EQ(h.dialogs.openedIn(), (std::vector<std::string>{h.programDir().string(), service.string()}));
}

TEST(ServiceModes, LoaderModeOnUsbIsRefusedWithOnlyTheSerialOnlyBox) {
  UsbFixture f;
  auto& m = f.start();
  f.h.dialogs.expectMessage("You must inform the loader.tag file's path.");
  f.h.dialogs.expectOpenFile((f.h.programDir() / "loader.tag").string());
  m["ListStatus"].keyDown(Key::F12, kCtrlShift);
  const auto before = f.h.log();
  f.h.dialogs.expectMessage("This module is only available for serial connection...");
  m["ButIniciar"].click();
  EXPECT_EQ(f.h.log(), before);
  EXPECT_TRUE(m["ButIniciar"].enabled());
  EXPECT_TRUE(m.connectionFlags().connectionClosed);
}

TEST(ServiceModes, UnlockFlashOnAUsbTimShowsOnlyTheSerialOnlyBox) {
  UsbFixture f;
  auto& m = f.start(EquipmentModel::TIM);
  const auto before = f.h.log();
  f.h.dialogs.expectMessage("Dispon?vel apenas via serial!");
  m.serviceButton().ButEspecialClick();
  ASSERT_TRUE(f.h.dialogs.allAnswered());
  EXPECT_EQ(f.h.dialogs.shown().back().title, "Error");
  EXPECT_EQ(f.h.dialogs.shown().back().text, "Dispon?vel apenas via serial!");
  EXPECT_EQ(f.h.log(), before);
}

TEST(ServiceModes, TheTpButtonSchedulesTheDateAndTime) {
  KadHarness h;
  auto& m = h.startIdle();
  m.selectModel(EquipmentModel::TP);
  m.serviceButton().ButEspecialClick();
  EXPECT_EQ(h.log().back(), "The date and the time will be updated during the update process.");
  EXPECT_TRUE(m.tpPackages().state().timeSyncRequested);
}

// The special mode end to end on a simulated E1 unit: the request, the connection that turns
// it into a page-0-only write with the calibration question, the write, the connection end.
TEST(ServiceModes, SpecialModeWritesOnlyPageZeroFromTheChosenFolder) {
  for (const bool erase : {true, false}) {
    SCOPED_TRACE(erase ? "calibration erased" : "calibration kept");
    UsbFixture f;
    const fs::path service = f.h.dir.path() / "service";
    fs::create_directories(service);
    UsbFixture::writePage(service / "page0.tag");
    fs::remove(f.pageSet() / "page0.tag");  // only the chosen folder's page 0 may be sent
    auto& unit = f.plugIn();
    auto& m = f.h.start();  // the real "Gravar páginas" runs after the identification
    std::atomic<int> uploadsEnded = 0;
    m.connection().setOnUploadThreadEnd([&] { ++uploadsEnded; });

    f.h.dialogs.expectMessage("You must inform the page0.tag file's path.");
    f.h.dialogs.expectOpenFile((service / "page0.tag").string());
    m["ListStatus"].keyDown(Key::F9, kCtrlShift);

    f.h.dialogs.expectMessage("Plug the USB in the unit");
    f.h.dialogs.expectMessage("Do you wish to erase the unit's calibration?", erase ? Answer::Yes : Answer::No);
    f.h.dialogs.expectMessage("Operation complete.");
    m["ButIniciar"].click();
    m.connection().joinUploadThread();
    ASSERT_TRUE(f.h.dialogs.allAnswered());
    EXPECT_EQ(uploadsEnded, 1);
    EXPECT_EQ(m.connection().lastOutcome(), UploadOutcome::Completed);

    // The RAM program, then page 0 as the last record: nothing else.
    f.letUnitLook();
    const auto memory = unit.memory();
    ASSERT_EQ(memory.events.size(), 2u);
    EXPECT_TRUE(memory.events[0].firstRecord());
    EXPECT_EQ(memory.events[1].page, 0);
    EXPECT_TRUE(memory.events[1].lastRecord());
    ASSERT_EQ(memory.flash.count(0), 1u);
    EXPECT_EQ(memory.flash.size(), 1u);
    const auto& page0 = memory.flash.at(0);
    ASSERT_GT(page0.size(), 185u);
    EXPECT_EQ(page0[184] == 0xFFFF && page0[185] == 0xFFFF, erase);

    // The connection end switches the mode off and says so; the next connection is a normal one.
    const auto log = f.h.log();
    EXPECT_TRUE(logged(log, "Special mode halted!"));
    EXPECT_FALSE(m["chkPageX"].checked());
    EXPECT_FALSE(m.connectionFlags().specialMode);
    EXPECT_FALSE(m.connectionFlags().specialModeRequested);
    EXPECT_FALSE(m.personal().data().eraseAnsweredInSpecialMode);
  }
}

TEST(ServiceModes, TheEngineeringBuildIgnoresTheKeysAndNeverTurnsPageOnly) {
  UsbFixture f("Engenharia");
  auto& m = f.start();
  m["ListStatus"].keyDown(Key::F9, kCtrlShift);
  m["ListStatus"].keyDown(Key::F12, kCtrlShift);
  EXPECT_FALSE(m.connectionFlags().specialModeRequested);
  EXPECT_FALSE(m.connectionFlags().loaderMode);
  // Even a request that is somehow there is not applied at identification.
  m.connectionFlags().specialModeRequested = true;
  m.serviceModes().prepareSpecialMode(EquipmentModel::E1);
  EXPECT_FALSE(m.connectionFlags().specialMode);
  EXPECT_FALSE(m["chkPageX"].checked());
}

}  // namespace
}  // namespace kad
