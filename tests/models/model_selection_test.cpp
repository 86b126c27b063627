/*
 * Tests what selecting a model or a link does to the main window. It covers the Unit and Mode
 * values stored in KAD.ini, which link radios are offered and which mode ends up chosen, the
 * layout of the unit fields, option states per profile, the interlocks between the option boxes,
 * and the serial port buttons. Almost every case builds its own harness, so it starts from a
 * window that has just started. The larger tables write expected states as strings with one letter
 * per control, read in a fixed order. Serial devices are pointed to by KAD_COMn environment
 * variables, which are set before the window starts and unset after the check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "window/link_selection.h"
#include "core/config_keys.h"
#include "platform/serial_port.h"
#include "support/environment.h"
#include "support/kad_harness.h"
#include "ui/timers.h"

namespace kad {
namespace {

using test::KadHarness;
using enum EquipmentModel;

// Reads KAD.ini from disk, so it returns what the window wrote rather than what it holds in
// memory; storedMode does the same for the mode.
std::string storedUnit(const KadHarness& h) {
  return platform::IniFile(h.programDir() / "KAD.ini").readString("Config", "Unit", "");
}
std::string storedMode(const KadHarness& h) {
  return platform::IniFile(h.programDir() / "KAD.ini").readString("Config", "Mode", "");
}

TEST(ModelSelection, StartUpLeavesE1AndUsbSelected) {
  // Both languages give the same model, link and stored values.
  for (const char* language : {"English", "Portuguese"}) {
    KadHarness h;
    auto& m = h.startIdle(language);
    EXPECT_EQ(m.models().currentModel(), E1);
    EXPECT_TRUE(m["RadioE1"].checked());
    EXPECT_TRUE(m["RadioUSB"].checked());
    EXPECT_EQ(m.links().linkMode(), LinkMode::USB);
    EXPECT_EQ(storedUnit(h), "RQV527E1") << language;
    EXPECT_EQ(storedMode(h), "USB");
  }
}

TEST(ModelSelection, OutOfRangeCodesSelectE1) {
  KadHarness h;
  auto& m = h.startIdle();
  // TP is selected first so that the E1 result comes from the fallback for code 13 and not from
  // the start-up state.
  m.selectModel(TP);
  m.selectModel(static_cast<EquipmentModel>(13));
  EXPECT_EQ(m.models().currentModel(), E1);
  EXPECT_TRUE(m["RadioE1"].checked());
  EXPECT_EQ(storedUnit(h), "RQV527E1");
}

// The link modes each model offers, and where each selected mode ends up.
TEST(ModelSelection, LinkModesFollowTheModel) {
  struct Case {
    EquipmentModel model;
    bool serial, ethernet, usb;
    LinkMode fromSerial, fromEthernet, fromUsb;
  };
  using enum LinkMode;
  // Each row lists which of the Serial, Ethernet and USB radios are enabled, then the mode chosen
  // when starting from each one. A mode the model does not offer moves to one it does: T1 from USB
  // goes to Serial, TIM from Ethernet goes to Serial, and TP always ends on Ethernet.
  const Case cases[] = {
      {E1, true, true, true, Serial, Ethernet, USB},        {T1, true, true, false, Serial, Ethernet, Serial},
      {TIM, true, false, true, Serial, Serial, USB},        {TIMSK, true, false, true, Serial, Serial, USB},
      {DSL2, true, true, false, Serial, Ethernet, Serial},  {TP, false, true, false, Ethernet, Ethernet, Ethernet},
      {OPM, false, false, true, USB, USB, USB},             {OTDR, false, false, true, USB, USB, USB},
      {OTDR160, false, false, true, USB, USB, USB},         {OTDR170, false, false, true, USB, USB, USB},
      {CATV, false, false, true, USB, USB, USB},            {MEGOMETRO, false, false, true, USB, USB, USB},
      {CPU206, false, false, true, USB, USB, USB},
  };
  // The radios and names are listed in the order of LinkMode's values, since both arrays are
  // indexed by a mode cast to int.
  const char* radios[] = {"RadioEthernet", "RadioSerial", "RadioUSB"};
  const char* names[] = {"Ethernet", "Serial", "USB"};
  for (const Case& c : cases) {
    for (LinkMode start : {Serial, Ethernet, USB}) {
      SCOPED_TRACE("model " + std::to_string(static_cast<int>(c.model)) + " from " + names[static_cast<int>(start)]);
      KadHarness h("Engenharia");
      auto& m = h.startIdle();
      m[radios[static_cast<int>(start)]].setChecked(true);
      m.selectModel(c.model);
      EXPECT_EQ(m["RadioSerial"].enabled(), c.serial);
      EXPECT_EQ(m["RadioEthernet"].enabled(), c.ethernet);
      EXPECT_EQ(m["RadioUSB"].enabled(), c.usb);
      // Picks the column for the starting mode.
      const LinkMode expected = start == Serial ? c.fromSerial : start == Ethernet ? c.fromEthernet : c.fromUsb;
      EXPECT_EQ(m.links().linkMode(), expected);
      EXPECT_TRUE(m[radios[static_cast<int>(expected)]].checked());
      // The stored mode follows the chosen mode in every case.
      EXPECT_EQ(storedMode(h), names[static_cast<int>(expected)]);
    }
  }
}

TEST(ModelSelection, TimUnderEthernetRunsTheSerialSetupOnce) {
  KadHarness h;
  auto& m = h.startIdle();
  m["RadioEthernet"].setChecked(true);
  int serialRuns = 0;
  // The old handler is copied before it is replaced, so the counting wrapper still runs the real
  // serial setup.
  auto serial = m["RadioSerial"].onClick;
  m["RadioSerial"].onClick = [&] {
    ++serialRuns;
    serial();
  };
  // TIM offers no Ethernet, so selecting it runs the serial setup exactly once and shows the port
  // group.
  m.selectModel(TIM);
  EXPECT_EQ(serialRuns, 1);
  EXPECT_TRUE(m["GroupCOM"].visible());
  // Selecting it again re-applies the selected mode, once.
  m["RadioTIM"].click();
  EXPECT_EQ(serialRuns, 2);
}

TEST(ModelSelection, FieldLayoutLabelsAndPositions) {
  struct Case {
    EquipmentModel model;
    std::vector<std::pair<const char*, std::string>> fields;  // edit, label text; top to bottom
    int clientLength;
    const char* especial;
  };
  // Fields are listed top to bottom, and a field's place gives its tops and tab order: TP's
  // EditCPU is third, so its label top is 56, its field top is 55 and its tab order is 2.
  const Case cases[] = {
      {T1, {{"EditCPU", "CPU"}, {"EditEquip", "TSET"}, {"EditBateria", "BATERY"}}, 16, "Sync Time/ Date"},
      {DSL2, {{"EditCPU", "CPU"}, {"EditEquip", "SLIVER"}, {"EditBateria", "BATERY"}}, 16, "Sync Time/ Date"},
      {TP,
       {{"EditDisplay", "DISPLAY"}, {"EditEquip", "BASE"}, {"EditCPU", "CPU"}, {"EditSliver", "SLIVER"},
        {"EditBateria", "BATERY"}},
       16,
       "Sync Time/ Date"},
      {OPM, {{"EditEquip", "LPC"}}, 13, "Sync Time/ Date"},
      {OTDR170, {{"EditEquip", "LPC"}, {"EditSliver", "OTDR"}}, 13, "Sync Time/ Date"},
      {CATV, {{"EditEquip", "LPC"}, {"EditSliver", "CATV"}}, 13, "Sync Time/ Date"},
      {MEGOMETRO, {{"EditEquip", "LPC"}, {"EditSliver", "MEGOHM"}}, 13, "Sync Time/ Date"},
      {TIM, {{"EditCPU", "CPU"}, {"EditEquip", "TIM"}, {"EditBateria", "BATERY"}}, 16, "Unlock Flash"},
  };
  // Entry i is the top of the i-th shown label or field.
  const int labelTops[] = {17, 36, 56, 76, 95};
  const int fieldTops[] = {15, 35, 55, 74, 93};
  // Every edit with its label; the edits that a model leaves out must be hidden along with their
  // labels.
  const std::pair<const char*, const char*> all[] = {{"EditCPU", "lblCPU"}, {"EditEquip", "lblEQUIP"},
                                                     {"EditBateria", "lblBAT"}, {"EditDisplay", "lblDISPLAY"},
                                                     {"EditSliver", "lblSLIVER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(static_cast<int>(c.model)));
    KadHarness h;
    auto& m = h.startIdle();
    m.selectModel(CPU206);  // hides everything first, so the selection must show it again
    m.selectModel(c.model);
    for (const auto& [edit, label] : all) {
      auto shown = std::find_if(c.fields.begin(), c.fields.end(), [&](const auto& f) { return f.first == std::string(edit); });
      EXPECT_EQ(m[edit].visible(), shown != c.fields.end()) << edit;
      EXPECT_EQ(m[label].visible(), shown != c.fields.end()) << label;
      if (shown == c.fields.end()) continue;
      const auto row = shown - c.fields.begin();
      EXPECT_EQ(m[label].caption(), shown->second) << label;
      EXPECT_EQ(m[label].bounds().top, labelTops[row]) << label;
      EXPECT_EQ(m[edit].bounds().top, fieldTops[row]) << edit;
      EXPECT_EQ(m[edit].tabOrder(), row) << edit;
    }
    // The client fields stay shown for every model in the table.
    for (const char* client : {"EditNomeCliente", "MaskNSerie", "EditTipoHard", "Label4", "Label5", "lblTipoHard"}) {
      EXPECT_TRUE(m[client].visible()) << client;
    }
    // The client name is limited to 16 characters, or 13 for the USB-only instruments listed.
    EXPECT_EQ(m["EditNomeCliente"].maxLength(), c.clientLength);
    EXPECT_EQ(m["ButEspecial"].caption(), c.especial);
  }

  // CPU206 alone hides every client and unit field and checks chkAllPages.
  KadHarness h;
  auto& m = h.startIdle();
  m.selectModel(CPU206);
  for (const char* name : {"EditNomeCliente", "MaskNSerie", "EditTipoHard", "Label4", "Label5", "lblTipoHard",
                           "EditCPU", "EditEquip", "EditBateria", "EditDisplay", "EditSliver", "lblCPU", "lblEQUIP",
                           "lblBAT", "lblDISPLAY", "lblSLIVER"}) {
    EXPECT_FALSE(m[name].visible()) << name;
  }
  EXPECT_TRUE(m["chkAllPages"].checked());
}

// Option boxes and fields after selecting a model, per profile. Enabled states: E enabled,
// D disabled; check states: x checked, o unchecked; '.' not judged.
TEST(ModelSelection, OptionStatesPerProfile) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    LinkMode link;
    // chkApagar chkAllPages chkPageX chkLoader chkGravComPagCalib chkDataHora chkSincDataHora chkSelModulos
    const char* enabled;
    const char* checked;
    // EditTipoHard EditCPU EditEquip EditBateria EditDisplay EditSliver EditNomeCliente
    const char* fields;
    bool botaoZ;
    char especial;  // ButEspecial: x shown, o hidden, '.' not judged
  };
  using enum LinkMode;
  // The eight letters of enabled and checked follow the box order above, and the seven of fields
  // follow the field order.
  const Case cases[] = {
      // The link handlers run after the profile's states: USB takes the loader away and offers
      // the date/time box to the E1 family, a serial link takes the date/time box away.
      {"Engenharia", E1, USB, "DEEDDEDE", "oooooooo", "DEEEDDE", true, '.'},
      {"TesteProducao", E1, Serial, "DEEEDDDE", "oooooooo", "DEEEDDE", true, '.'},
      {"Engenharia", T1, Serial, "DEEEDEDE", "oooooooo", "DEEEDDE", false, '.'},  // T1 re-applies no link
      {"Engenharia", TIM, Serial, "DEEEEDDE", "oooooooo", "DEEEDDE", true, 'x'},
      {"Engenharia", TIMSK, USB, "DEEDEEDE", "oooooooo", "DEEEDDE", false, 'x'},
      {"Engenharia", DSL2, Serial, "DEEEDDDE", "oooooooo", "DEEEDDE", false, '.'},
      {"Engenharia", TP, Ethernet, "DDDDDDEE", "oxoooooo", "DEEEEEE", false, '.'},
      {"Engenharia", OPM, USB, "DDDDEDDE", "oxoooooo", "EDEDDDE", false, '.'},
      {"Engenharia", CATV, USB, "DDDDEDDE", "oxoooooo", "EDEDDEE", false, '.'},
      {"Engenharia", CPU206, USB, "DDDDDDDE", "oxoooooo", ".DDDDDE", false, '.'},
      {"RG", TIM, Serial, "DEEEEDDE", "oxoooooo", "DEEEDDE", true, 'x'},
      {"RG", OPM, USB, "DDDDDDDE", "oxoooooo", "EDEDDDE", false, 'o'},
      {"RG", E1, USB, "DDDDDEDE", "oxoooooo", "DDDDDDD", false, 'o'},
      {"RG", DSL2, Serial, "DDDDDDDD", "oxoooooo", "DDDDDDD", false, 'o'},
      {"Cliente", E1, USB, "EEDDDEDE", "oxoooooo", "DDDDDDD", false, '.'},
      {"Cliente", E1, Ethernet, "EEDDDDEE", "oxoooooo", "DDDDDDD", false, '.'},
      {"NEB", T1, Serial, "EDDDDDDE", "oxoooooo", "DDDDDDD", false, '.'},
      {"NEB", T1, Ethernet, "EDDDDDEE", "oxoooooo", "DDDDDDD", false, '.'},
      {"Cliente", DSL2, Serial, "EEDDDDDD", "oxoooooo", "DDDDDDD", false, '.'},
      {"Cliente", TP, Ethernet, "EEDDDDED", "oxoooooo", "DDDDDDD", false, '.'},
      {"Cliente", CATV, USB, ".EDDD.DD", "oxoooooo", "DDDDDDD", false, '.'},
  };
  const char* boxes[] = {"chkApagar", "chkAllPages", "chkPageX", "chkLoader", "chkGravComPagCalib", "chkDataHora",
                         "chkSincDataHora", "chkSelModulos"};
  const char* fields[] = {"EditTipoHard", "EditCPU", "EditEquip", "EditBateria", "EditDisplay", "EditSliver",
                          "EditNomeCliente"};
  const char* radios[] = {"RadioEthernet", "RadioSerial", "RadioUSB"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " model " + std::to_string(static_cast<int>(c.model)) + " link " +
                 std::to_string(static_cast<int>(c.link)));
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    if (c.model != E1) m.selectModel(TIM);  // start from another model's states
    // The link is chosen before the model, so each case shows how the selection handles a link
    // that was already chosen.
    m[radios[static_cast<int>(c.link)]].setChecked(true);
    m.selectModel(c.model);
    for (int i = 0; i < 8; ++i) {
      if (c.enabled[i] != '.') {
        EXPECT_EQ(m[boxes[i]].enabled(), c.enabled[i] == 'E') << boxes[i];
      }
      if (c.checked[i] != '.') {
        EXPECT_EQ(m[boxes[i]].checked(), c.checked[i] == 'x') << boxes[i] << " checked";
      }
    }
    for (int i = 0; i < 7; ++i) {
      if (c.fields[i] != '.') {
        EXPECT_EQ(m[fields[i]].enabled(), c.fields[i] == 'E') << fields[i];
      }
    }
    // When botaoZ is shown it must also be enabled.
    EXPECT_EQ(m["botaoZ"].visible(), c.botaoZ);
    if (c.botaoZ) {
      EXPECT_TRUE(m["botaoZ"].enabled());
    }
    if (c.especial != '.') {
      EXPECT_EQ(m["ButEspecial"].visible(), c.especial == 'x');
    }
    // Neither the options group nor the extras group is shown after any selection.
    EXPECT_FALSE(m["GroupOpcoes"].visible());
    EXPECT_FALSE(m["GroupBoxExtras"].visible());
  }
}

TEST(ModelSelection, TheHardwareTypeIsClearedForTheLineTestersInTheServiceBuilds) {
  KadHarness h("Engenharia");
  auto& m = h.startIdle();
  // A type is set first so that clearing it can be seen.
  m["EditTipoHard"].setText("PF");
  m.selectModel(DSL2);
  EXPECT_EQ(m["EditTipoHard"].text(), "");
  EXPECT_FALSE(m["EditTipoHard"].enabled());
}

// ---- Option interlocks ----------------------------------------------------------------------

TEST(OptionInterlocks, OnePageAllPagesAndLoaderExcludeEachOther) {
  // On E1 over a serial link the three boxes lock one another: a single page enables EditPag and
  // the erase box, all pages takes the loader and single page away, and the loader disables the
  // client fields and the other page options.
  KadHarness h("Engenharia");
  auto& m = h.startIdle();
  // The serial link comes first because the other links take the loader away.
  m["RadioSerial"].setChecked(true);
  m.selectModel(E1);
  m["chkPageX"].click();
  EXPECT_TRUE(m["chkPageX"].checked());
  EXPECT_FALSE(m["chkAllPages"].checked());
  EXPECT_FALSE(m["chkAllPages"].enabled());
  EXPECT_FALSE(m["chkLoader"].enabled());
  EXPECT_TRUE(m["EditPag"].enabled());
  EXPECT_TRUE(m["chkApagar"].enabled());

  m["chkPageX"].click();  // unchecked on a serial link
  EXPECT_TRUE(m["chkLoader"].enabled());
  EXPECT_TRUE(m["chkAllPages"].enabled());
  EXPECT_FALSE(m["EditPag"].enabled());
  EXPECT_FALSE(m["chkApagar"].enabled());

  // All pages takes the loader and single page away and enables erasing; unchecking it gives both
  // back.
  m["chkAllPages"].click();
  EXPECT_FALSE(m["chkLoader"].enabled());
  EXPECT_FALSE(m["chkPageX"].enabled());
  EXPECT_TRUE(m["chkApagar"].enabled());
  m["chkAllPages"].click();
  EXPECT_TRUE(m["chkPageX"].enabled());
  EXPECT_TRUE(m["chkLoader"].enabled());

  m["chkLoader"].click();
  for (const char* name : {"EditNomeCliente", "MaskNSerie", "EditCPU", "EditSliver", "EditTipoHard", "chkPageX",
                           "chkAllPages", "chkGravComPagCalib", "chkApagar"}) {
    EXPECT_FALSE(m[name].enabled()) << name;
  }
  m["chkLoader"].click();
  for (const char* name : {"EditNomeCliente", "MaskNSerie", "EditCPU", "EditSliver", "chkPageX", "chkAllPages"}) {
    EXPECT_TRUE(m[name].enabled()) << name;
  }
  // After the loader is unchecked everything returns except the calibration box.
  EXPECT_FALSE(m["chkGravComPagCalib"].enabled());  // E1 has no calibration page to write
}

TEST(OptionInterlocks, PageNumberIsZeroToTwenty) {
  struct Case {
    const char* text;
    const char* message;  // none: accepted
  };
  // Pages 0 to 20 are accepted; anything else, including a negative or non-numeric text, shows a
  // message, and the empty field has a message of its own.
  for (const Case& c : {Case{"0", nullptr}, Case{"20", nullptr}, Case{"7", nullptr}, Case{"21", "Invalid page number"},
                        Case{"99", "Invalid page number"}, Case{"", "fill in a page number"},
                        Case{"A1", "Invalid page number"}, Case{"-1", "Invalid page number"}}) {
    KadHarness h("Engenharia");
    auto& m = h.startIdle();
    auto& field = m["EditPag"];
    field.setText(c.text);
    if (c.message) h.dialogs.expectMessage(c.message);
    field.userExit();
    // The field keeps the focus only when its text was refused.
    EXPECT_EQ(field.focused(), c.message != nullptr) << c.text;
    EXPECT_TRUE(h.dialogs.allAnswered()) << c.text;
  }
}

TEST(OptionInterlocks, CalibrationFileMustBeABinFile) {
  struct Case {
    std::optional<std::string> chosen;
    bool invalid;
    bool kept;
  };
  // A .bin file is kept whatever the case of its extension; any other file is refused with a
  // message; a cancelled choice shows no message. In each case where the file is not kept, the box
  // ends unchecked and the chosen file is cleared.
  for (const Case& c : {Case{"/cal/otdr.BIN", false, true}, Case{"/cal/otdr.bin", false, true},
                        Case{"/cal/page.tag", true, false}, Case{"/cal/bin", true, false},
                        Case{std::nullopt, false, false}}) {
    const std::string name = c.chosen.value_or("(cancelled)");
    KadHarness h("Engenharia");
    auto& m = h.startIdle();
    m.selectModel(OTDR);
    // An old path is stored first, so the clearing is visible.
    m.models().setChosenFile(static_cast<EquipmentModel>(static_cast<int>(OTDR)), "/old/path.bin");
    h.dialogs.expectMessage("calibration file's path");
    h.dialogs.expectOpenFile(c.chosen);
    if (c.invalid) h.dialogs.expectMessage("Invalid file");
    // The click shows a note about the path, then the open-file dialog, and finally the refusal if
    // there is one.
    m["chkGravComPagCalib"].click();
    EXPECT_EQ(m["chkGravComPagCalib"].checked(), c.kept) << name;
    EXPECT_EQ(m.models().chosenFile(static_cast<EquipmentModel>(static_cast<int>(OTDR))), c.kept ? *c.chosen : "") << name;
    EXPECT_TRUE(h.dialogs.allAnswered()) << name;
  }
}

TEST(OptionInterlocks, CalibrationPageForTheLineTestersLocksTheOtherOptions) {
  KadHarness h("Engenharia");
  auto& m = h.startIdle();
  m["RadioSerial"].setChecked(true);
  m.selectModel(TIM);
  m["chkGravComPagCalib"].click();
  // Writing TIM's calibration page disables the loader, both page options and erasing.
  for (const char* name : {"chkLoader", "chkAllPages", "chkPageX", "chkApagar"}) EXPECT_FALSE(m[name].enabled()) << name;
  m["chkGravComPagCalib"].click();
  // Unchecking frees the loader and the page options again.
  for (const char* name : {"chkLoader", "chkAllPages", "chkPageX"}) EXPECT_TRUE(m[name].enabled()) << name;
}

TEST(OptionInterlocks, CatvLineupFile) {
  KadHarness h;
  auto& m = h.startIdle();
  m.selectModel(CATV);
  auto& box = m["chkSelModulos"];
  // For CATV the module box is captioned for the line-up.
  EXPECT_EQ(box.caption(), "Update line-up");
  // The box is enabled by hand so that it can be clicked.
  box.setEnabled(true);
  h.dialogs.expectMessage("line-up");
  h.dialogs.expectOpenFile("/units/line-up.CSV");
  box.click();
  EXPECT_TRUE(box.checked());
  EXPECT_EQ(m.models().chosenFile(static_cast<EquipmentModel>(static_cast<int>(CATV))), "/units/line-up.CSV");
  // Choosing a CSV file checks the box, stores the file and logs the coming line-up update.
  EXPECT_EQ(h.log().back(), "The unit's lineup will be updated in the next load process.");
  box.click();
  // Unchecking logs a normal update.
  EXPECT_EQ(h.log().back(), "The unit will be updated normally.");

  h.dialogs.expectMessage("line-up");
  h.dialogs.expectOpenFile("/units/line-up.txt");
  h.dialogs.expectMessage("Invalid file");
  // A .txt file is refused: the box stays unchecked and the stored file is cleared.
  box.click();
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(m.models().chosenFile(static_cast<EquipmentModel>(static_cast<int>(CATV))), "");
}

// ---- Link-mode and port choices -------------------------------------------------------------

TEST(LinkChoice, SerialOffersThePortsWhoseDeviceExists) {
  // Ports 1 to 8 are mapped before the window starts, and only port 3 points to a device file that
  // exists.
  KadHarness h("Engenharia");
  h.writeFile("tty3", "");
  for (int port = 1; port <= 8; ++port) {
    const std::string device = port == 3 ? (h.dir.path() / "tty3").string() : (h.dir.path() / "absent").string();
    test::setEnvironment("KAD_COM" + std::to_string(port), device);
  }
  auto& m = h.startIdle();
  m["RadioSerial"].setChecked(true);
  // Each variable is unset as soon as its port is checked.
  for (int port = 1; port <= 8; ++port) {
    test::unsetEnvironment("KAD_COM" + std::to_string(port));
    EXPECT_EQ(m["RadioCOM" + std::to_string(port)].enabled(), port == 3) << port;
  }
  EXPECT_TRUE(m["GroupCOM"].visible());
  EXPECT_TRUE(m["chkLoader"].enabled());
  EXPECT_FALSE(m["chkDataHora"].enabled());
  EXPECT_EQ(storedMode(h), "Serial");

  // Choosing COM3 gives port 3, the name COM3 and Port=3 in KAD.ini.
  m["RadioCOM3"].setChecked(true);
  EXPECT_EQ(m.links().comPort(), 3);
  EXPECT_EQ(m.links().comPortName(), "COM3");
  EXPECT_EQ(platform::IniFile(h.programDir() / "KAD.ini").readInteger("Config", "Port", 0), 3);
  // Once KAD_COM2 is unset, port 2's device path no longer comes from the variable.
  EXPECT_NE(m.links().comPortDevicePath(2), h.dir.path() / "absent") << "without KAD_COM2 the port map names COM2's device";
}

// An adapter plugged in or pulled out while the serial link is chosen: the port watch offers or
// withdraws its button, as choosing the link again would; on another link it leaves them alone.
TEST(LinkChoice, ThePortButtonsFollowAdaptersPluggedInWhileTheSerialLinkIsChosen) {
  using namespace std::chrono_literals;
  // KAD_COM2 names a device that does not exist yet, so its button starts disabled.
  KadHarness h;
  const auto adapter = h.dir.path() / "ttyUSB-later";
  test::setEnvironment("KAD_COM2", adapter.string());
  auto& m = h.startIdle();
  // Timers are bound to the harness loop, so advancing the loop runs the port watch.
  ui::bindTimers(m.form, h.loop);
  m["RadioSerial"].click();
  const bool offeredAtFirst = m["RadioCOM2"].enabled();
  h.writeFile("ttyUSB-later", "");  // plugged in
  h.loop.advance(2s);
  const bool offeredOncePlugged = m["RadioCOM2"].enabled();
  const std::string hint = m["RadioCOM2"].hint();
  // Pulling the device out withdraws the button at the next tick.
  std::filesystem::remove(adapter);  // pulled out
  h.loop.advance(2s);
  const bool offeredOncePulled = m["RadioCOM2"].enabled();
  h.writeFile("ttyUSB-later", "");
  m["RadioEthernet"].click();
  // On Ethernet the button is disabled by hand and the device is present, yet after 4 s it stays
  // disabled, so the watch does not touch it off the serial link.
  m["RadioCOM2"].setEnabled(false);
  h.loop.advance(4s);
  const bool offeredOnEthernet = m["RadioCOM2"].enabled();
  test::unsetEnvironment("KAD_COM2");

  EXPECT_FALSE(offeredAtFirst);
  EXPECT_TRUE(offeredOncePlugged);
  // The button's hint is the device path it stands for.
  EXPECT_EQ(hint, adapter.string());
  EXPECT_FALSE(offeredOncePulled);
  EXPECT_FALSE(offeredOnEthernet);
}

TEST(LinkChoice, EachModeSetsItsOptions) {
  struct Case {
    const char* profile;
    const char* radio;
    bool comShown, loader, dataHora, sincDataHora, eraseShown;
  };
  // GroupCOM is shown only on the serial link. USB enables the date box and Ethernet the sync box.
  // The erase-fields button is shown in Engenharia and hidden for Cliente.
  for (const Case& c : {Case{"Engenharia", "RadioEthernet", false, false, false, true, true},
                        Case{"Engenharia", "RadioUSB", false, false, true, false, true},
                        Case{"Cliente", "RadioSerial", true, false, false, false, false}}) {
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    // The loader is checked and the serial link chosen first, so a click on another radio shows
    // what that radio clears.
    m["chkLoader"].setChecked(true);
    m["RadioSerial"].setChecked(true);
    // The erase-fields button is shown by hand so that hiding it can be seen.
    m["ButApagaCampos"].setVisible(true);
    m[c.radio].click();
    SCOPED_TRACE(std::string(c.profile) + " " + c.radio);
    EXPECT_EQ(m["GroupCOM"].visible(), c.comShown);
    if (std::string(c.radio) != "RadioSerial") {
      EXPECT_FALSE(m["chkLoader"].checked());
    }
    EXPECT_EQ(m["chkDataHora"].enabled(), c.dataHora);
    EXPECT_EQ(m["chkSincDataHora"].enabled(), c.sincDataHora);
    EXPECT_EQ(m["ButApagaCampos"].visible(), c.eraseShown);
  }
}

}  // namespace
}  // namespace kad
