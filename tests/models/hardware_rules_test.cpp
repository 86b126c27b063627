/*
 * Tests the captions that lblCPU, lblEQUIP and lblBAT get from the selected model, the unit's
 * hardware type, the profile and the botaoZ box. Each case starts its own window, selects a model,
 * shows a hardware type in EditTipoHard and compares the three captions as one Labels value. The
 * four constants are the two layouts of E1 and of TIM: the old one ending in the battery label,
 * and the new one that starts with LCD.
 */
#include <gtest/gtest.h>

#include "support/kad_harness.h"
#include "window/main_window_form.h"

namespace kad {
namespace {

using test::KadHarness;
using enum EquipmentModel;

// Defaulted equality and the stream operator let gtest compare whole layouts and print a failing
// one.
struct Labels {
  std::string cpu, equip, bat;
  bool operator==(const Labels&) const = default;
};
// Prints a layout as cpu/equip/bat.
std::ostream& operator<<(std::ostream& out, const Labels& l) { return out << l.cpu << "/" << l.equip << "/" << l.bat; }

Labels labelsOf(const TKadMain& m) { return {m["lblCPU"].caption(), m["lblEQUIP"].caption(), m["lblBAT"].caption()}; }

const Labels kOldE1{"CPU", "TSET", "BATERY"};
const Labels kNewE1{"LCD", "CPU", "TSET"};
const Labels kOldTim{"CPU", "TIM", "BATERY"};
const Labels kNewTim{"LCD", "CPU", "TIM"};

TEST(HardwareRules, TheUnitsHardwareTypeDecidesTheLabels) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    const char* type;
    Labels labels;
  };
  // Under Cliente the E1 type is matched whatever its case ("NC" and "nc" both give the old
  // layout), while PF and the empty type give the new one. TIM's type decides its layout in the
  // same way.
  const Case cases[] = {
      {"Cliente", E1, "NC", kOldE1},     {"Cliente", E1, "nc", kOldE1},    {"Cliente", E1, "od", kOldE1},
      {"Cliente", E1, "PF", kNewE1},     {"Cliente", E1, "", kNewE1},      {"NEB", E1, "LA", kOldE1},
      {"RG", E1, "A", kOldE1},           {"Cliente", TIM, "L", kNewTim},   {"Cliente", TIM, "M", kOldTim},
      {"NEB", TIM, "IA", kOldTim},       {"Cliente", TIMSK, "A", kNewTim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " model " + std::to_string(static_cast<int>(c.model)) + " type " + c.type);
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    m.selectModel(c.model);
    showUnitValue(m["EditTipoHard"], c.type, m.profile());
    // For the empty type the rule check is also run directly with verificaHardZ.
    if (std::string(c.type).empty()) m.models().verificaHardZ();
    EXPECT_EQ(labelsOf(m), c.labels);
  }
}

// In these builds the type text does not choose the layout; the botaoZ box does, and each click
// flips it between the new and the old one.
TEST(HardwareRules, TheOldHardwareBoxDecidesInTheServiceBuilds) {
  struct Case {
    const char* profile;
    EquipmentModel model;
  };
  for (const Case& c : {Case{"Engenharia", E1}, Case{"Engenharia", TIM}, Case{"RG", TIM}}) {
    SCOPED_TRACE(std::string(c.profile) + " model " + std::to_string(static_cast<int>(c.model)));
    const bool e1 = c.model == E1;
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    m.selectModel(c.model);
    m["EditTipoHard"].setEnabled(true);
    m["EditTipoHard"].setText("A");  // an old type, but the box is unchecked
    m.models().verificaHardZ();
    EXPECT_EQ(labelsOf(m), e1 ? kNewE1 : kNewTim);
    // Checking the box gives the old layout, and unchecking it below gives the new one back.
    m["botaoZ"].click();
    EXPECT_EQ(labelsOf(m), e1 ? kOldE1 : kOldTim);
    m["botaoZ"].click();
    EXPECT_EQ(labelsOf(m), e1 ? kNewE1 : kNewTim);
  }
}

// DSL2 keeps CPU/SLIVER/BATERY even for a type that gives E1 the old layout.
TEST(HardwareRules, OtherModelsKeepTheirLabels) {
  KadHarness h;
  auto& m = h.startIdle();
  m.selectModel(DSL2);
  showUnitValue(m["EditTipoHard"], "A", m.profile());
  m.models().verificaHardZ();
  EXPECT_EQ(labelsOf(m), (Labels{"CPU", "SLIVER", "BATERY"}));
  // Selecting E1 outside the engineering build writes the old labels until the unit's type arrives.
  m.selectModel(E1);
  EXPECT_EQ(labelsOf(m), kOldE1);
}

// A language switch translates the battery word and leaves the parts' names where the rules
// put them: a new E1's test-set label stays TSET.
TEST(HardwareRules, ALanguageSwitchKeepsTheLabelsTheRulesChose) {
  // Opens the language form from the Lingua1 menu, checks the given radio and confirms with OK.
  const auto switchTo = [](TKadMain& m, const char* radio) {
    m["Lingua1"].click();
    m.languageForm[radio].setChecked(true);
    m.languageForm["ButOK"].click();
  };
  KadHarness h;
  auto& m = h.startIdle("English");
  m.selectModel(E1);
  showUnitValue(m["EditTipoHard"], "PF", m.profile());
  switchTo(m, "RadioPTBR");
  EXPECT_EQ(labelsOf(m), kNewE1);
  // Showing an old type after the switch gives the old layout with the battery word in Portuguese.
  showUnitValue(m["EditTipoHard"], "NC", m.profile());
  EXPECT_EQ(labelsOf(m), (Labels{"CPU", "TSET", "BATERIA"}));
  switchTo(m, "RadioEnglish");
  // Switching back to English translates the battery word and keeps the old layout.
  EXPECT_EQ(labelsOf(m), kOldE1);
}

TEST(HardwareRules, StartUpAppliesTheRules) {
  KadHarness h;
  auto& m = h.startIdle();
  // At start-up no type has been shown yet, and the new E1 layout is used.
  EXPECT_EQ(labelsOf(m), kNewE1);  // no hardware type yet
}

}  // namespace
}  // namespace kad
