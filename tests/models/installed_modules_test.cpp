/*
 * Tests the module grid: which rows read as installed from the model, hardware type and module
 * word, how many extras count as chosen, how a double-click toggles them and how cells are
 * coloured. GridWindow writes DORN.ini, starts the window, selects the model, sets the unit's
 * hardware text and module word, and runs ReadInstalledModules, so every test begins with a grid
 * already read. Column 0 holds the module names and column 1 holds "Yes" or "No". The first rows
 * are base modules and the rows after them are extras.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "models/installed_modules.h"
#include "support/kad_harness.h"

namespace kad {
namespace {

using test::KadHarness;

// A window (English) whose unit has been identified with the hardware type and module word.
struct GridWindow {
  GridWindow(EquipmentModel model, const char* hardware, std::uint16_t moduleWord) {
    // The ini sets English so that captions and "Yes" compare in English.
    h.writeFile("DORN.ini", "[Config]\nLanguage=English\n[Atualiza]\nAutomatico=N?o\n");
    auto& m = h.start();
    m.selectModel(model);
    // editIdentity hands the unit's identity to the lambda, which changes only the hardware text.
    m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareTypeText = hardware; });
    m.personal().data().moduleWord = moduleWord;
    // The read runs in the constructor, so a failing read fails whichever test built the fixture.
    EXPECT_TRUE(m.moduleGrid().ReadInstalledModules());
  }
  TKadMain& main() { return *h.main; }
  // Names of the rows whose column 1 reads "Yes", in row order.
  std::vector<std::string> installed() const {
    std::vector<std::string> names;
    auto& grid = h.main->form["StringGrid"];
    for (int row = 0; row < grid.rowCount(); ++row) {
      if (grid.cell(1, row) == "Yes") names.push_back(grid.cell(0, row));
    }
    return names;
  }
  // Drops the base rows (six on T1, seven on the other models) and keeps the installed extras. min
  // keeps the erase within range: with only 5 installed rows the result is empty.
  std::vector<std::string> extras() const {
    auto names = installed();
    const std::size_t base = h.main->models().currentModel() == EquipmentModel::T1 ? 6 : 7;
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(base, names.size())));
    return names;
  }
  int selectedCount() const {
    return static_cast<int>(h.main->personal().selectedModuleCount());
  }
  // The mouse-up with the cell comes first because the double-click itself carries no position; it
  // acts on the cell the mouse-up chose.
  void doubleClick(int col, int row) {
    h.main->moduleGrid().StringGridMouseUp(col, row);
    h.main->form["StringGrid"].doubleClick();
  }
  KadHarness h;
};

TEST(ModuleGrid, SlotsFromTheModuleWord) {
  struct Case {
    EquipmentModel model;
    const char* hardware;
    std::uint16_t word;
    std::vector<std::string> extras;
    int errorLines;
  };
  // errorLines counts the log lines that report an error while checking for extras. A grid has 15
  // rows on E1 and 11 on T1.
  const std::vector<Case> cases = {
      // Invalid on E1 with slot 1 = 0: replaced by 4, 5, 6, 7.
      {EquipmentModel::E1, "a", 0x0000, {"ISDN", "Dual Tx/ Rx", "Pulse Mask", "ETHERNET"}, 0},
      // Invalid on E1 with slot 1 not 0: kept as read.
      {EquipmentModel::E1, "a", 0x3210, {"X.25", "X.50", "HDLC-CISCO", "DTMF"}, 0},
      {EquipmentModel::T1, "a", 0x0256, {"X.25", "HDLC-CISCO", "Dual Tx/ Rx", "Pulse Mask"}, 0},
      // Valid, but indices 1 and 3 have no T1 row.
      {EquipmentModel::T1, "a", 0x0137, {"X.25", "ETHERNET"}, 2},
      // Invalid on T1: 0, 2, 5, 6.
      {EquipmentModel::T1, "a", 0xFFFF, {"X.25", "HDLC-CISCO", "Dual Tx/ Rx", "Pulse Mask"}, 0},
  };
  for (const Case& c : cases) {
    // The trace shows the module word in hex, as the table writes it.
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    GridWindow w(c.model, c.hardware, c.word);
    EXPECT_EQ(w.extras(), c.extras);
    EXPECT_EQ(w.selectedCount(), static_cast<int>(c.extras.size()));
    const auto log = w.h.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Error while checking for extra modules installed."), c.errorLines);
    EXPECT_EQ(w.main()["StringGrid"].rowCount(), c.model == EquipmentModel::E1 ? 15 : 11);
  }
}

TEST(ModuleGrid, RowsOfTheOtherModelsAndNewHardware) {
  struct Case {
    EquipmentModel model;
    const char* hardware;
    std::vector<std::string> installed;
  };
  const std::vector<Case> cases = {
      {EquipmentModel::OTDR, "a1", {"OPM", "SLS", "VFL"}},
      {EquipmentModel::OTDR, "C3", {"OPM", "SLS"}},
      {EquipmentModel::TIM, "x", {"Frequency Response", "Longitudinal Balance", "DTMF"}},
      {EquipmentModel::TP, "x", {"IPTV", "SGW", "Certification", "Power Meter", "Wifi", "Gprs browser"}},
      {EquipmentModel::CATV, "x", {}},
  };
  for (const Case& c : cases) {
    GridWindow w(c.model, c.hardware, 0);
    // OTDR's row set changes with the hardware text ("a1" against "C3"), and CATV lists no
    // installed row.
    EXPECT_EQ(w.installed(), c.installed) << static_cast<int>(c.model) << " " << c.hardware;
  }
  // New hardware has every extra module, none of them chosen.
  GridWindow e1(EquipmentModel::E1, "PC", 0x0000);
  EXPECT_EQ(e1.installed().size(), 15u);
  EXPECT_EQ(e1.selectedCount(), 0);
  EXPECT_EQ(e1.main().moduleGrid().StringGridDrawCell(1, 14).background, ui::colors::Blue);
}

TEST(ModuleGrid, TheTpListingIsSkippedOnceAfterTheWritePreparationEndedTheConnection) {
  GridWindow w(EquipmentModel::TP, "x", 0);
  auto& m = w.main();
  // The grid is emptied first, and the flag then applies to the next read only.
  m.moduleGrid().resetModuleGrid();
  m.moduleGrid().setSkipNextTpListing(true);
  // The skipped read leaves a single row; the read after it lists all six TP rows, so the flag
  // lasts for one read.
  m.moduleGrid().ReadInstalledModules();
  EXPECT_EQ(m["StringGrid"].rowCount(), 1);
  m.moduleGrid().ReadInstalledModules();
  EXPECT_EQ(m["StringGrid"].rowCount(), 6);
}

TEST(ModuleGrid, DoubleClickTogglesExtrasWithinTheRules) {
  // With word 0 on E1 the four replacement extras are chosen, which is the limit, so a fifth is
  // refused.
  GridWindow w(EquipmentModel::E1, "nd", 0x0000);  // ISDN, Dual, Pulse Mask, ETHERNET: four chosen
  auto& m = w.main();
  auto& d = w.h.dialogs;

  d.expectMessage("You may install only 4 extra modules.");
  w.doubleClick(1, 7);  // X.25: a fifth
  EXPECT_EQ(w.selectedCount(), 4);

  w.doubleClick(1, 14);  // ETHERNET off frees a slot
  EXPECT_EQ(m["StringGrid"].cell(1, 14), "No");
  w.doubleClick(1, 7);
  EXPECT_EQ(m["StringGrid"].cell(1, 7), "Yes");
  // moduleSelected counts from the first extra row: X.25 on row 7 is index 0, and ETHERNET on row
  // 14 is index 7.
  EXPECT_TRUE(m.personal().moduleSelected(0));
  EXPECT_FALSE(m.personal().moduleSelected(7));

  d.expectMessage("This module can't be uninstalled.");
  // A base row only shows the message and stays installed.
  w.doubleClick(1, 3);  // a base module

  d.expectMessage("Incompatible");
  w.doubleClick(1, 11);  // ISDN on "nd": refused, whichever way
  EXPECT_EQ(m["StringGrid"].cell(1, 11), "Yes");

  w.doubleClick(0, 8);  // the name column does not react
  // allAnswered confirms that every queued message was shown.
  EXPECT_TRUE(d.allAnswered());

  // Colours: extras green, base blue, not installed red; text white.
  EXPECT_EQ(m.moduleGrid().StringGridDrawCell(1, 7).background, ui::colors::Green);
  EXPECT_EQ(m.moduleGrid().StringGridDrawCell(1, 0).background, ui::colors::Blue);
  EXPECT_EQ(m.moduleGrid().StringGridDrawCell(1, 14).background, ui::colors::Red);
  EXPECT_EQ(m.moduleGrid().StringGridDrawCell(1, 14).text, ui::colors::White);
  EXPECT_EQ(m.moduleGrid().StringGridDrawCell(0, 0).background, ui::colors::Default);
}

TEST(ModuleGrid, WithOnlyOnePageTheModulesCannotChange) {
  GridWindow w(EquipmentModel::E1, "a", 0x0000);
  auto& m = w.main();
  // Checking chkPageX locks the modules.
  m["chkPageX"].setChecked(true);
  // Base rows ignore the click without a message.
  w.doubleClick(1, 3);  // rows 0 to 6: nothing
  w.h.dialogs.expectMessage("It is not possible to modify the modules updating only one page.");
  // An extra row is refused with a message and stays "No".
  w.doubleClick(1, 9);
  EXPECT_EQ(m["StringGrid"].cell(1, 9), "No");
}

TEST(ModuleGrid, HardwareRulesOfTheE1Extras) {
  struct Case {
    int row;
    const char* type;
    bool allowed;
  };
  // Row 11 is refused for "nd" in either case, row 12 for "l", row 13 for "i" and "la", and row 14
  // for "j"; the other types in the table are allowed, as is row 7.
  for (const Case& c : {Case{11, "nd", false}, Case{11, "ND", false}, Case{11, "a", true}, Case{12, "l", false},
                        Case{12, "m", true}, Case{13, "i", false}, Case{13, "j", true}, Case{13, "la", false},
                        Case{14, "j", false}, Case{14, "k", true}, Case{7, "a", true}}) {
    EXPECT_EQ(extraModuleAllowed(c.row, c.type), c.allowed) << c.row << " " << c.type;
  }
}

}  // namespace
}  // namespace kad
