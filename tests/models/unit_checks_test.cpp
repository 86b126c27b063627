/*
 * Tests the unit-identity checks of the selected model. Each case builds a harness with a user
 * profile, starts it idle and selects a model. It then writes identity fields through editIdentity
 * and queues the dialog expected along with its answer. Finally it calls one check and compares
 * the result and the dialogs shown. CheckUnitMatchesModel is driven by family code and revision,
 * checkUsbModelByte by the USB model byte and code field, and checkTpDeviceType by a device type.
 * A rejected USB or TP check re-enables ButIniciar, which a form observer counts as the end of the
 * connection.
 */
#include <gtest/gtest.h>

#include "support/kad_harness.h"

namespace kad {
namespace {

using test::KadHarness;
using enum EquipmentModel;

TEST(UnitChecks, ConnectedFamilyAgainstTheSelectedModel) {
  // dialog is a fragment matched against the message or title, and nullptr means no dialog may
  // appear. answer is what the scripted dialog returns, and passes is the return value expected
  // from the check.
  struct Case {
    const char* profile;
    EquipmentModel model;
    std::uint16_t family, revision;
    const char* dialog;  // part of the message (or title) shown; none: silent
    ui::Answer answer;
    bool passes;
  };
  // The profile decides how a mismatch is handled. With family 201 and revision 2 on E1, "Cliente"
  // shows an error and fails. "Engenharia" asks whether to proceed, and the answer sets the
  // result: Yes gives true and No gives false.
  const Case cases[] = {
      // E1 and T1 tell themselves apart only from revision 2 on.
      {"Cliente", E1, 201, 1, nullptr, ui::Answer::Ok, true},
      {"Cliente", E1, 201, 2, "ERROR! The connected unit isn't the selected one.", ui::Answer::Ok, false},
      {"Engenharia", E1, 201, 2, "Do you wish to proceed?", ui::Answer::Yes, true},
      {"Engenharia", E1, 201, 2, "Do you wish to proceed?", ui::Answer::No, false},
      {"Cliente", T1, 200, 1, nullptr, ui::Answer::Ok, true},
      {"NEB", T1, 200, 3, "Please check the setup.", ui::Answer::Ok, false},
      {"Cliente", TIM, 201, 0, "Warning", ui::Answer::Ok, false},  // the one error with a warning title
      {"Cliente", DSL2, 201, 0, "Error", ui::Answer::Ok, false},
      {"RG", TIMSK, 300, 0, nullptr, ui::Answer::Ok, true},  // a TIM unit may take the TIMSK firmware
      {"RG", TIM, 301, 0, "Selected unit: RQV638TIM", ui::Answer::Ok, false},
      {"Cliente", E1, 400, 0, "Connected unit: RQV749DSL2+", ui::Answer::Ok, false},
      {"Cliente", DSL2, 400, 0, nullptr, ui::Answer::Ok, true},
      {"Cliente", E1, 999, 0, "Unknown", ui::Answer::Ok, false},
      {"Cliente", OPM, 999, 0, nullptr, ui::Answer::Ok, true},  // only the line testers are judged
      {"Cliente", TP, 201, 5, nullptr, ui::Answer::Ok, true},
      // Units with an old firmware report no identity.
      {"Cliente", E1, 31104, 0, nullptr, ui::Answer::Ok, true},
      {"Engenharia", E1, 31104, 0, "RQV527E1", ui::Answer::No, false},
      {"Engenharia", DSL2, 31104, 0, "RQV749DSL2+", ui::Answer::Yes, true},
  };
  for (const Case& c : cases) {
    // All rows run in one test, so the trace names profile, model, family and revision to tell
    // which row failed.
    SCOPED_TRACE(std::string(c.profile) + " model " + std::to_string(static_cast<int>(c.model)) + " unit " +
                 std::to_string(c.family) + " rev " + std::to_string(c.revision));
    // A fresh harness per row keeps queued dialogs and identity fields from leaking into the next
    // row.
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    m.selectModel(c.model);
    m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.UnitFamilyCode = c.family; });
    m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.UnitRevision = c.revision; });
    // The expectation is queued before the check because the dialog is shown and answered while
    // the check runs.
    if (c.dialog) h.dialogs.expectMessage(c.dialog, c.answer);
    EXPECT_EQ(m.unitChecks().CheckUnitMatchesModel(), c.passes);
    // allAnswered proves the expected dialog did appear, and the size check proves no extra one
    // did.
    EXPECT_TRUE(h.dialogs.allAnswered());
    EXPECT_EQ(h.dialogs.shown().size(), c.dialog ? 1u : 0u);
  }
}

// Family 31104 passes silently on "Cliente" in the table, but with specialMode set it is
// questioned even on the harness's default profile, and answering No fails the check.
TEST(UnitChecks, OldFirmwareIsQuestionedInTheSpecialMode) {
  KadHarness h;
  auto& m = h.startIdle();
  m.connectionFlags().specialMode = true;
  m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.UnitFamilyCode = 31104; });
  h.dialogs.expectMessage("RQV527E1", ui::Answer::No);
  EXPECT_FALSE(m.unitChecks().CheckUnitMatchesModel());
}

// One harness is reused so FamilyCode202 carries over between steps. Tracing the steps: 202 on E1
// sets the flag, 300 on TIMSK leaves it true, 200 on E1 clears it, and 202 sets it again.
TEST(UnitChecks, TheTtLineFlagFollowsTheLastE1Unit) {
  KadHarness h;
  auto& m = h.startIdle();
  struct Step {
    std::uint16_t family;
    EquipmentModel model;
    bool flag;
  };
  // 202 sets it, 300 leaves it, 200 clears it.
  for (const Step& s : {Step{202, E1, true}, Step{300, TIMSK, true}, Step{200, E1, false}, Step{202, E1, true}}) {
    m.selectModel(s.model);
    m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.UnitFamilyCode = s.family; });
    EXPECT_TRUE(m.unitChecks().CheckUnitMatchesModel());
    EXPECT_EQ(m.unitChecks().identity().FamilyCode202, s.flag) << s.family;
  }
  // A TT unit with a model of another family is reported by its code and still marks the flag.
  m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.FamilyCode202 = false; });
  m.selectModel(DSL2);
  m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.UnitFamilyCode = 202; });
  // Two dialogs are expected in this order: first one naming the unit by its code, then the
  // mismatch error.
  h.dialogs.expectMessage("QUAVELDEN8");
  h.dialogs.expectMessage("ERROR! The connected unit isn't the selected one.");
  EXPECT_FALSE(m.unitChecks().CheckUnitMatchesModel());
  EXPECT_TRUE(m.unitChecks().identity().FamilyCode202);
}

TEST(UnitChecks, UsbModelByte) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    int modelByte;
    std::string code;
    bool modulesChecked;
    const char* message;  // none: accepted
  };
  // OTDR170 on "Cliente" accepts byte 6 but not 5, while "Engenharia" accepts 5. For OPM and
  // MEGOMETRO, byte 1 is accepted only with particular code-field contents. A checked modules box
  // excuses MEGOMETRO but not OPM.
  const Case cases[] = {
      {"Cliente", OTDR170, 5, "", false, "The selected unit isn't the RQV467OTDR."},
      {"Cliente", OTDR170, 6, "", false, nullptr},
      {"Cliente", OTDR160, 5, "", false, nullptr},
      {"Cliente", OTDR, 3, "", false, nullptr},
      {"Cliente", CATV, 1, std::string("AB\0\0", 4), false, nullptr},
      {"Cliente", CATV, 2, "", false, "RQV851CATV"},
      // Old OPM units report the CATV byte with a code field that is no short code.
      {"Cliente", OPM, 2, "", false, nullptr},
      {"Cliente", OPM, 1, std::string("ABCD", 4), false, nullptr},
      {"Cliente", OPM, 1, std::string("AB\0\0", 4), false, "RQV431"},
      {"Cliente", OPM, 1, std::string("A1B\0", 4), true, "RQV431"},  // the modules box does not excuse OPM
      // Old megohmmeters report it with "0B" in the code field.
      {"Cliente", MEGOMETRO, 4, "", false, nullptr},
      {"Cliente", MEGOMETRO, 1, std::string("0B\0\0", 4), false, nullptr},
      {"Cliente", MEGOMETRO, 1, std::string("0C\0\0", 4), false, "RQV962M"},
      {"Cliente", MEGOMETRO, 1, std::string("0C\0\0", 4), true, nullptr},
      {"Engenharia", OTDR170, 5, "", false, nullptr},
      {"Cliente", E1, 9, "", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " model " + std::to_string(static_cast<int>(c.model)) + " byte " +
                 std::to_string(c.modelByte));
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    m.selectModel(c.model);
    // The modules box is enabled in every row, so only its checked state differs between rows.
    m["chkSelModulos"].setEnabled(true);
    if (c.modulesChecked) m["chkSelModulos"].setChecked(true);
    m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.usbModelByte = c.modelByte; });
    m.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.usbCodeField = c.code; });
    // The connection is marked open and ButIniciar disabled first, so a rejection shows up as
    // exactly one transition of the button to enabled.
    int ends = 0;
    m.connectionFlags().connectionClosed = false;
    m["ButIniciar"].setEnabled(false);
    m.form.addObserver([&](ui::Control& control, ui::Property property) {
      if (control.name() != "ButIniciar" || property != ui::Property::Enabled || !control.enabled()) return;
      ++ends;
      // This check runs inside the observer, at the moment the button is re-enabled, so it proves
      // the connection ends before any message is shown.
      EXPECT_TRUE(h.dialogs.shown().empty());  // the connection ends before the message
    });
    if (c.message) h.dialogs.expectMessage(c.message);
    EXPECT_EQ(m.unitChecks().checkUsbModelByte(), c.message == nullptr);
    EXPECT_EQ(ends, c.message ? 1 : 0);
    if (c.message) {
      // Every rejection message in this table is shown under the "Information" title.
      EXPECT_EQ(h.dialogs.shown().at(0).title, "Information");
    }
  }
}

TEST(UnitChecks, TpDeviceType) {
  struct Case {
    EquipmentModel model;
    std::uint16_t deviceType;
    const char* message;  // none: accepted
  };
  // TP accepts 836 and 837 and rejects 0x0201. E1 with 836 and TIMSK with 837 are reported as
  // connected TP units. 4660 is incompatible for both TP and DSL2.
  const Case cases[] = {
      {TP, 836, nullptr},
      {TP, 837, nullptr},
      {TP, 0x0201, "isn't RQV183TP"},
      {E1, 0x0201, nullptr},
      {E1, 836, "Connected unit: RQV183TP\n"},
      {TIMSK, 837, "Connected unit: RQV183TP+"},
      {DSL2, 4660, "incompatible"},
      {TP, 4660, "incompatible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(static_cast<int>(c.model)) + " device " + std::to_string(c.deviceType));
    KadHarness h;
    auto& m = h.startIdle();
    m.selectModel(c.model);
    int ends = 0;
    m.connectionFlags().connectionClosed = false;
    m["ButIniciar"].setEnabled(false);
    m.form.addObserver([&](ui::Control& control, ui::Property property) {
      if (control.name() == "ButIniciar" && property == ui::Property::Enabled && control.enabled()) ++ends;
    });
    if (c.message) h.dialogs.expectMessage(c.message);
    EXPECT_EQ(m.unitChecks().checkTpDeviceType(c.deviceType), c.message == nullptr);
    EXPECT_EQ(ends, c.message ? 1 : 0);
    // For 4660, the incompatibility is also written as the last log line, besides the dialog.
    if (c.deviceType == 4660) {
      EXPECT_NE(h.log().back().find("incompatible"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kad
