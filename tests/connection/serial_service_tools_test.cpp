// The service tools on the serial link, against the simulated unit: "Desbloq. Grava Flash" on a
// TIM unit, and the special mode's preparation when the unit is identified.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "demo_data.h"
#include "serial_line.h"
#include "support/environment.h"
#include "support/in_memory_unit_line.h"
#include "support/temp_dir.h"

namespace kad {
namespace {

using test::InMemorySerial;
using ui::Answer;
using ui::Key;

const std::string kGravaFlaLoaded = "gravafla.tag successfully loaded. Grava Flash unlocked!";
const std::string kGravaFlaError = "Error while loading gravafla.tag to the unit's RAM.";

// A small RAM program in the program folder.
std::vector<std::uint16_t> writeGravaFla(const std::filesystem::path& programDir) {
  const std::vector<std::uint16_t> words = {0x1111, 0x2222, 0x3333, 0xABCD, 0x0042};
  std::ofstream(programDir / "gravafla.tag") << unitsim::pageFileText(0xC100, words);
  return words;
}

bool logHas(const test::KadHarness& h, const std::string& line) {
  const auto log = h.log();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The simulated unit on a pseudo-terminal, answering on its own thread as COM2.
class PtyUnit {
 public:
  explicit PtyUnit(EquipmentModel model) {
    options_.identity.model = model;
    options_.link = folder_.path() / "unit-tty";
    unit_ = std::make_unique<unitsim::SerialLineUnit>(options_);
    std::string error;
    plugged_ = unit_->plugIn(error);
    EXPECT_TRUE(plugged_) << error;
    thread_ = std::thread([this] { unit_->run([this] { return stop_.load(); }); });
    test::setEnvironment("KAD_COM2", options_.link);
  }
  ~PtyUnit() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    test::unsetEnvironment("KAD_COM2");
  }

 private:
  test::TempDir folder_;
  unitsim::SerialUnitOptions options_;
  std::unique_ptr<unitsim::SerialLineUnit> unit_;
  bool plugged_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void connectOnCom2(TKadMain& m, EquipmentModel model) {
  m.selectModel(model);
  m["RadioSerial"].setChecked(true);
  m.links().RadioCOMClick(2);
  m["ButIniciar"].click();
  m.serialConnection().joinConnectionThread();
}

// Over a pseudo-terminal to the simulated TIM unit: enabled once the unit is identified, the
// program sent, and the unit still connected.
TEST(SerialServiceTools, UnlockFlashOverAPseudoTerminalKeepsTheUnitConnected) {
  PtyUnit unit(EquipmentModel::TIM);
  test::KadHarness h("RG");
  auto& m = h.startIdle();
  writeGravaFla(h.dir.path());
  connectOnCom2(m, EquipmentModel::TIM);
  ASSERT_TRUE(logHas(h, "Data successfully obtained!"));
  ASSERT_TRUE(m["ButEspecial"].enabled());
  EXPECT_EQ(m["ButEspecial"].caption(), "Unlock Flash");
  m["EditPag"].setText("5");

  m["ButEspecial"].click();
  EXPECT_EQ(h.log().back(), kGravaFlaLoaded);
  EXPECT_EQ(m["EditPag"].text(), "0");
  EXPECT_FALSE(m["ButIniciar"].enabled()) << "the unit stays connected";
  EXPECT_TRUE(logHas(h, "gravafla.tag opened."));
  m.connection().ButCancelarClick();
  EXPECT_EQ(h.logBeforeSummary().back(), "Serial connection closed.");
}

// The words on the line and in the unit's RAM, and what stops the unlock: a block that does
// not arrive, or, in the engineering build, a firmware folder that is not chosen or not known.
TEST(SerialServiceTools, UnlockFlashLoadsGravaflaIntoRamAtC100UnlessSomethingStopsIt) {
  enum class Outcome { Loaded, NotLoaded, NotStarted };
  struct Case {
    const char* name;
    const char* profile;
    const char* folder;  // the text of the firmware-folder list
    bool lineLost, cancelled;
    const char* box;  // none when nothing stops it
    Outcome outcome;
  };
  const Case cases[] = {
      {"loaded", "RG", "", false, false, nullptr, Outcome::Loaded},
      {"line lost", "RG", "", true, false, "Error while loading", Outcome::NotLoaded},
      {"cancelled", "RG", "", false, true, "Operation aborted!", Outcome::NotLoaded},
      {"engineering, a known folder", "Engenharia", "Lab", false, false, nullptr, Outcome::Loaded},
      {"engineering, no folder", "Engenharia", "", false, false, "You must select a folder!", Outcome::NotStarted},
      {"engineering, an unknown folder", "Engenharia", "Ghost", false, false, "Invalid folder!", Outcome::NotStarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unitsim::UnitIdentity tim;
    tim.model = EquipmentModel::TIM;
    InMemorySerial s({}, c.profile, tim);
    auto& m = *s.h.main;
    m.programIni().writeString("Lab", "Diretorio", "/lab");
    const auto words = writeGravaFla(s.h.dir.path());
    m.selectModel(EquipmentModel::TIM);
    m["RadioSerial"].setChecked(true);
    m["chkAllPages"].setChecked(true);  // the engineering build connects with a write option
    m["ButIniciar"].click();
    m.serialConnection().joinConnectionThread();
    ASSERT_TRUE(m["ButEspecial"].enabled());
    m["ComboDir"].setText(c.folder);
    const std::size_t mark = s.trace->fromPc.size();
    const auto logBefore = s.h.log();
    if (c.lineLost) s.line->close();  // the cable pulled
    if (c.cancelled) m.connection().ButCancelarClick();
    if (c.box) s.h.dialogs.expectMessage(c.box);
    m.serviceButton().ButEspecialClick();
    EXPECT_TRUE(s.h.dialogs.allAnswered());
    EXPECT_FALSE(m.connectionFlags().userCancelled);
    switch (c.outcome) {
      case Outcome::Loaded: {
        EXPECT_EQ(s.h.log().back(), kGravaFlaLoaded);
        EXPECT_FALSE(m["ButIniciar"].enabled()) << "the unit stays connected";
        // Page 0's first bank, the TIM unit's key word, then the program from 0xC100 on.
        const std::vector<std::string> expected = {"W 007D=0000", "W 0079=4321", "W C100=1111", "N 2222",
                                                   "N 3333",      "N ABCD",      "N 0042"};
        EXPECT_EQ(s.commandsSince(mark), expected);
        for (std::size_t i = 0; i < words.size(); ++i) {
          EXPECT_EQ(s.unit.word(static_cast<std::uint16_t>(0xC100 + i)), words[i]) << i;
        }
        break;
      }
      case Outcome::NotLoaded:
        EXPECT_EQ(s.h.log().back(), kGravaFlaError);
        EXPECT_TRUE(m["ButIniciar"].enabled()) << "the connection ended";
        break;
      case Outcome::NotStarted:
        EXPECT_TRUE(s.commandsSince(mark).empty());
        EXPECT_FALSE(m["ButIniciar"].enabled()) << "the unit stays connected";
        if (std::string(c.folder).empty()) EXPECT_EQ(s.h.log(), logBefore);
        else EXPECT_EQ(s.h.log().back(), "Invalid folder! Check if the selected folder still exists.");
        break;
    }
    EXPECT_EQ(m["EditPag"].text(), "0");
  }
}

// A special mode asked for before connecting turns, at the serial identification, into
// "Somente página" 0 with the calibration question asked once; the connection end says it
// is over.
TEST(SerialServiceTools, SpecialModeIsPreparedWhenTheSerialUnitIsIdentified) {
  for (const bool erase : {true, false}) {
    SCOPED_TRACE(erase ? "erase" : "keep");
    PtyUnit unit(EquipmentModel::E1);
    test::KadHarness h("RG");
    auto& m = h.startIdle();
    const auto service = h.dir.path() / "page0.tag";
    std::ofstream(service) << unitsim::pageFileText(0x8000, {1, 2, 3});
    h.dialogs.expectMessage("You must inform the page0.tag file's path.");
    h.dialogs.expectOpenFile(service.string());
    m["ListStatus"].keyDown(Key::F9, ui::Ctrl | ui::Shift);
    ASSERT_TRUE(m.connectionFlags().specialModeRequested);

    h.dialogs.expectMessage("Do you wish to erase the unit's calibration?", erase ? Answer::Yes : Answer::No);
    connectOnCom2(m, EquipmentModel::E1);
    EXPECT_TRUE(h.dialogs.allAnswered());
    EXPECT_TRUE(logHas(h, "Data successfully obtained!"));
    EXPECT_TRUE(m["chkPageX"].checked());
    EXPECT_EQ(m["EditPag"].text(), "0");
    EXPECT_TRUE(m.connectionFlags().specialMode);
    EXPECT_FALSE(m.connectionFlags().specialModeRequested);
    EXPECT_EQ(m.personal().data().eraseAnsweredInSpecialMode, erase);

    m.connection().ButCancelarClick();
    EXPECT_TRUE(logHas(h, "Special mode halted!"));
    EXPECT_FALSE(m["chkPageX"].checked());
    EXPECT_FALSE(m.connectionFlags().specialMode);
  }
}

}  // namespace
}  // namespace kad
