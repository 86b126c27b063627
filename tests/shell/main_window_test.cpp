/*
 * Drives the main window through KadHarness: each test starts a window, works its controls by name
 * or calls its handlers directly, then checks the status log, colours, files, dialogs and started
 * processes the harness records. Dialogs are scripted before the action that shows them, using
 * expectMessage, expectSaveFile and expectOpenFile, and some tests then check allAnswered(). Most
 * table-driven tests build a new harness for each case, so window state from one case does not
 * reach the next. The tests cover the status log, progress labels, restart, operator-field
 * colours, keyboard short cuts and mode requests typed into the log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "window/main_window_form.h"
#include "support/kad_harness.h"

namespace kad {
namespace {

// The eight operator fields walked by the erase test. MaskNSerie is the masked serial-number
// field, so it is filled with a mask-shaped number instead of a single letter.
constexpr const char* kOperatorFieldNames[] = {"EditNomeCliente", "MaskNSerie", "EditTipoHard", "EditCPU",
                                            "EditEquip",       "EditBateria", "EditDisplay", "EditSliver"};


using test::KadHarness;
namespace colors = ui::colors;

TEST(StatusLog, KeepsTheLastFifteenLinesInView) {
  struct Case {
    int lines, top;
  };
  // top is the list's expected topIndex. With 15 lines everything fits, so top is 0. With 16 lines
  // the list scrolls by one. With 40 lines it scrolls to 40 - 15 = 25, which keeps the last
  // fifteen lines in view.
  for (const Case& c : {Case{15, 0}, Case{16, 1}, Case{40, 25}}) {
    KadHarness h;
    auto& m = h.startIdle();
    // Clearing first removes the start-up lines, so the number of lines appended here alone
    // decides the scroll position.
    m.ButLimparClick();
    for (int i = 0; i < c.lines; ++i) m.appendLog("line " + std::to_string(i));
    EXPECT_EQ(m["ListStatus"].topIndex(), c.top) << c.lines;
    EXPECT_EQ(h.log().back(), "line " + std::to_string(c.lines - 1));
  }
}

TEST(StatusLog, FirstMatchingRuleColoursTheLineInTheCurrentLanguage) {
  struct Case {
    const char* line;
    ui::Color text, background;
  };
  // Each case tests one rule in the order the rules are tried. The first line contains "error" but
  // must still come out lime, so the success rule has to win over the error rule. A line that
  // matches no rule stays black on the default background.
  const Case cases[] = {
      {"Page 3: FLASH successfully written! (error count 0)", colors::Black, colors::Lime},
      {"Could not read: error 5", colors::White, colors::Red},
      {"Error", colors::White, colors::Red},
      {"Handshake failed", colors::White, colors::Red},
      {"Communication established.", colors::White, colors::Blue},
      {"The update process finished!", colors::White, colors::Blue},
      {"COM1 OK!", colors::Black, colors::Yellow},
      {"Opening page1.tag", colors::Black, colors::Aqua},
      {"Loader mode halted!", colors::White, colors::Grey},
      {"The date and the time will be updated during the update process.", colors::White, colors::Grey},
      {"Unit: RQV527E1", colors::Black, colors::Default},
      // Written in Portuguese before a switch to English: no rule matches any more.
      {"FLASH gravada com sucesso!", colors::Black, colors::Default},
  };
  KadHarness h;
  auto& m = h.startIdle();
  m.ButLimparClick();
  // Because the log was cleared, case i lands at list index i, which is the index onDrawItem(i) is
  // asked for.
  for (const Case& c : cases) m.appendLog(c.line);
  auto& list = m["ListStatus"];
  // ASSERT rather than EXPECT, so the loop never calls a draw callback the list does not have.
  ASSERT_TRUE(list.onDrawItem);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const auto style = list.onDrawItem(i);
    EXPECT_EQ(style.text, cases[i].text) << cases[i].line;
    EXPECT_EQ(style.background, cases[i].background) << cases[i].line;
  }
}

// A box asked with no text (a text the catalog lacks in that language) is logged as the
// program's fault and shown with a text that says so, in the window's language.
TEST(StatusLog, ABoxWithoutATextIsLoggedAndShownWithATextInTheWindowsLanguage) {
  struct Case {
    const char* language;
    const char* shown;
  };
  for (const Case& c : {Case{"English", "This message has no text: please report it to support."},
                        Case{"Portuguese", "Esta mensagem não tem texto: por favor, informe o suporte."}}) {
    SCOPED_TRACE(c.language);
    KadHarness h;
    auto& m = h.startIdle(c.language);
    // The expected text is queued before the box is asked for, because the harness answers boxes
    // in the order they were scripted.
    h.dialogs.expectMessage(c.shown);
    // The empty text is what triggers the fallback. The title is passed so that the log line can
    // quote it.
    m.dialogs().showOk(m.text(TextId::TitleWarning), "", ui::Icon::Warning);
    EXPECT_TRUE(h.dialogs.allAnswered());
    EXPECT_EQ(h.log().back(),
              "Programming error: the message box \"" + m.text(TextId::TitleWarning) + "\" was asked without a text.");
  }
}

TEST(StatusLog, HintShowsTheSelectedLine) {
  KadHarness h;
  auto& m = h.startIdle();
  m.appendLog("a rather long line that does not fit the list");
  auto& list = m["ListStatus"];
  // Index 2 is the appended line, because this test does not clear the log and the two start-up
  // lines sit at 0 and 1.
  list.setItemIndex(2);
  // The click is what copies the selected line into the hint.
  list.click();
  EXPECT_EQ(list.hint(), "a rather long line that does not fit the list");
}

TEST(StatusLog, SavingAsksBeforeReplacingAndWritesCrLfLines) {
  struct Case {
    const char* name;
    bool exists;
    std::optional<ui::Answer> answer;  // the replace question, when asked
    bool cancelDialog;
    bool written;
  };
  // There are four paths. A new file is written without asking. An existing file is overwritten
  // after Yes and left alone after No. Cancelling the save dialog stops before any question is
  // asked.
  for (const Case& c : {Case{"new", false, std::nullopt, false, true}, Case{"yes", true, ui::Answer::Yes, false, true},
                        Case{"no", true, ui::Answer::No, false, false},
                        Case{"cancel", true, std::nullopt, true, false}}) {
    KadHarness h;
    auto& m = h.startIdle();
    m.ButLimparClick();
    m.appendLog("first");
    // A line with non-ASCII text checks that lines are written byte for byte as they were logged.
    m.appendLog("Versão 2");
    const auto file = h.dir.path() / "saved.log";
    if (c.exists) h.writeFile("saved.log", "old content");
    // Passing std::nullopt makes the scripted save dialog return as cancelled.
    h.dialogs.expectSaveFile(c.cancelDialog ? std::nullopt : std::optional<std::string>(file.string()));
    if (c.answer) h.dialogs.expectMessage("saved.log already exists", *c.answer);
    m["ButSalvar"].click();
    // Each line ends in CR LF, including the last one. When nothing is written, the file keeps its
    // old content, or the test expects an empty read when the file never existed.
    EXPECT_EQ(h.readFile("saved.log"), c.written ? "first\r\nVersão 2\r\n" : (c.exists ? "old content" : ""))
        << c.name;
    EXPECT_TRUE(h.dialogs.allAnswered()) << c.name;
    // Saving adds no log line, so only the two appended lines remain.
    EXPECT_EQ(h.log().size(), 2u);
  }
}

TEST(StatusLog, SavingToAnUnwritablePlaceReportsItAndKeepsTheLog) {
  KadHarness h;
  auto& m = h.startIdle();
  // The "missing" subfolder is never created, so opening the file for writing fails.
  h.dialogs.expectSaveFile((h.dir.path() / "missing" / "saved.log").string());
  h.dialogs.expectMessage("Could not open the file");
  m["ButSalvar"].click();
  // The failure is reported by a box, not a log line, so only the two start-up lines are in the
  // log.
  EXPECT_EQ(h.log().size(), 2u);
}

TEST(StatusLog, ClearingRemovesEveryLine) {
  KadHarness h;
  auto& m = h.startIdle();
  // The button is clicked instead of calling ButLimparClick, which also checks that the button is
  // wired to the handler.
  m["ButLimpar"].click();
  EXPECT_TRUE(h.log().empty());
}

TEST(MainWindow, PercentLabelsUseIntegerDivision) {
  struct Case {
    int position, max;
    const char* label;
  };
  KadHarness h;
  auto& m = h.startIdle();
  // Integer division truncates: 1/3 gives 100/3 = 33, and 2/3 gives 66 rather than 67. A max of 0
  // shows 0% instead of dividing by zero.
  for (const Case& c : {Case{1, 3, "33%"}, Case{2, 3, "66%"}, Case{3, 3, "100%"}, Case{0, 1, "0%"}, Case{5, 0, "0%"}}) {
    m.progress().setCurrent(c.position, c.max);
    // The total bar's max is twice the current max, so 1/3 shows 1*100/6 = 16% on the total label.
    m.progress().setTotal(c.position, c.max * 2);
    m.progress().show();  // as the window's refresh does
    EXPECT_EQ(m["lblPorcAtual"].caption(), c.label) << c.position << "/" << c.max;
    // This repeats the window's formula, including the guard against a zero max.
    const int total = c.max > 0 ? c.position * 100 / (c.max * 2) : 0;
    EXPECT_EQ(m["lblPorcTotal"].caption(), std::to_string(total) + "%");
  }
}

TEST(MainWindow, ShortCodesAreTwoOrThreeAsciiLettersOrDigits) {
  struct Case {
    std::string text;
    bool shortCode;
  };
  // A short code is exactly two or three characters, each an ASCII letter or digit. "é" has a
  // valid length in bytes but fails because its bytes are not ASCII. An embedded NUL fails too.
  for (const Case& c : {Case{"0B", true}, Case{"A1z", true}, Case{"A", false}, Case{"ABCD", false},
                        Case{"A-", false}, Case{"", false}, Case{"é", false}, Case{std::string("A\0", 2), false}}) {
    EXPECT_EQ(isShortCode(c.text), c.shortCode) << c.text;
  }
}

TEST(MainWindow, RestartQuitsTheLoopAndStartsTheProgramAgain) {
  KadHarness h;
  auto& m = h.startIdle();
  // Restarting asks the loop to quit and starts the program's own executable again, with no
  // arguments, in the program folder.
  m.restartProgram();
  EXPECT_TRUE(h.loop.quitRequested());
  ASSERT_EQ(h.processes.started.size(), 1u);
  EXPECT_EQ(h.processes.started[0].program, platform::executablePath());
  EXPECT_TRUE(h.processes.started[0].arguments.empty());
  EXPECT_EQ(h.processes.started[0].workingDirectory, h.programDir());
  m["StringGrid"].setEnabled(true);
  EXPECT_TRUE(m["StringGrid"].enabled());
}

// Whether a value typed into each field is the operator's (lime) and whether the field can be
// edited at all, per profile and model.
TEST(OperatorFields, LimeAndClickRulesPerProfileAndModel) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    const char* field;
    bool lime, editable;
  };
  using enum EquipmentModel;
  // lime: setText turns the field lime, marking the value as the operator's. editable: clicking
  // leaves the field enabled with all its text selected. The hardware type counts as the
  // operator's only for some models in Engenharia: OTDR160 and CATV, not E1. Under RG, CPU is the
  // operator's on both TIM and OPM, while Equip and Sliver are not. Cliente and NEB allow no
  // editing.
  const Case cases[] = {
      {"Engenharia", E1, "EditNomeCliente", true, true},   {"Engenharia", E1, "EditSliver", true, true},
      {"Engenharia", E1, "EditTipoHard", false, true},     {"Engenharia", OTDR160, "EditTipoHard", true, true},
      {"Engenharia", CATV, "EditTipoHard", true, true},    {"TesteProducao", TIM, "EditDisplay", true, true},
      {"RG", TIM, "EditCPU", true, true},                  {"RG", OPM, "EditCPU", true, true},
      {"RG", OPM, "EditEquip", false, true},               {"RG", TIM, "EditSliver", false, true},
      {"RG", OPM, "EditBateria", false, false},            {"RG", TIM, "EditTipoHard", true, true},
      {"RG", E1, "MaskNSerie", false, false},              {"Cliente", TIM, "EditCPU", false, false},
      {"NEB", E1, "EditNomeCliente", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.field + " model " + std::to_string(static_cast<int>(c.model)));
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    m.selectModel(c.model);
    auto& field = m[c.field];
    // Each field is enabled first, so the click alone decides whether it stays enabled.
    field.setEnabled(true);
    field.setText(field.name() == "MaskNSerie" ? "12.34.567" : "B");
    EXPECT_EQ(field.color() == colors::Lime, c.lime);
    field.click();
    EXPECT_EQ(field.enabled(), c.editable);
    EXPECT_EQ(field.allSelected(), c.editable);
  }
}

// A user edit upper-cases the text, turns it lime and sets the mark. A marked field ignores the
// unit's value until the operator empties it.
TEST(OperatorFields, ATypedValueSurvivesTheUnitsReadUntilItIsDeleted) {
  KadHarness h("RG");
  auto& m = h.startIdle();
  m.selectModel(EquipmentModel::TIM);
  auto& cpu = m["EditCPU"];
  cpu.setEnabled(true);
  cpu.userSetText("b2");
  EXPECT_EQ(cpu.text(), "B2");
  EXPECT_EQ(cpu.color(), colors::Lime);
  EXPECT_TRUE(cpu.mark());
  // The field is marked, so the unit's value "A1" does not overwrite "B2".
  showUnitValue(m["EditCPU"], "A1", m.profile());
  EXPECT_EQ(cpu.text(), "B2");

  // Emptying the field clears the mark and turns it silver.
  cpu.userSetText("");
  EXPECT_EQ(cpu.color(), colors::Silver);
  EXPECT_FALSE(cpu.mark());
  // Once unmarked, the field shows the unit's value.
  showUnitValue(m["EditCPU"], "A1", m.profile());
  EXPECT_EQ(cpu.text(), "A1");
  // The unit's value is not the operator's: the next unit's value replaces it.
  EXPECT_FALSE(cpu.mark());
  showUnitValue(m["EditCPU"], "A2", m.profile());
  EXPECT_EQ(cpu.text(), "A2");

  // The serial number is empty when it holds only its mask.
  auto& serial = m["MaskNSerie"];
  serial.setEnabled(true);
  serial.userSetText("12.34.567");
  EXPECT_TRUE(serial.mark());
  // Setting the serial back to its bare mask clears the mark and the colour, just as emptying a
  // plain field does.
  serial.userSetText(kEmptySerialNumber);
  EXPECT_FALSE(serial.mark());
  EXPECT_EQ(serial.color(), colors::Silver);
}

TEST(OperatorFields, TheUnitsHardwareTypeAlwaysReplacesATypedOne) {
  for (const char* profile : {"RG", "Engenharia", "Cliente"}) {
    KadHarness h(profile);
    auto& m = h.startIdle();
    m.selectModel(EquipmentModel::OPM);
    auto& tipo = m["EditTipoHard"];
    // setText is not a user edit, so no mark is set. In every profile listed, the unit's hardware
    // type then replaces the text.
    tipo.setText("ZZ");
    EXPECT_FALSE(tipo.mark()) << profile;
    showUnitValue(m["EditTipoHard"], "PF", m.profile());
    EXPECT_EQ(tipo.text(), "PF") << profile;
  }
}

TEST(OperatorFields, UnitValuesAreAquaInTheEngineeringBuild) {
  for (const char* profile : {"Engenharia", "Cliente"}) {
    KadHarness h(profile);
    auto& m = h.startIdle();
    // Only the Engenharia profile paints a unit value aqua. Cliente shows it in another colour.
    showUnitValue(m["EditNomeCliente"], "ACME", m.profile());
    EXPECT_EQ(m["EditNomeCliente"].color() == colors::Aqua, std::string(profile) == "Engenharia") << profile;
  }
}

TEST(OperatorFields, EraseFieldsOnlyInTheEngineeringBuildAndKeepsTheHardwareType) {
  for (const char* profile : {"Engenharia", "Cliente"}) {
    KadHarness h(profile);
    auto& m = h.startIdle();
    const bool engineering = std::string(profile) == "Engenharia";
    // Every field is filled, with a mask-shaped value for the serial field, so the test can tell
    // which fields the erase clears.
    for (const char* field : kOperatorFieldNames) m[field].setText(std::string(field) == "MaskNSerie" ? "12.34.567" : "X");
    m.ButApagaCamposClick();
    for (const char* field : kOperatorFieldNames) {
      // In Cliente the erase changes nothing. In Engenharia it clears every field except
      // EditTipoHard. A cleared serial goes back to its bare mask, and every other cleared field
      // becomes empty.
      const bool kept = !engineering || std::string(field) == "EditTipoHard";
      const std::string expected = kept ? (std::string(field) == "MaskNSerie" ? "12.34.567" : "X")
                                        : (std::string(field) == "MaskNSerie" ? kEmptySerialNumber : "");
      EXPECT_EQ(m[field].text(), expected) << profile << " " << field;
      if (!kept) {
        EXPECT_FALSE(m[field].mark()) << field;
        EXPECT_EQ(m[field].color(), colors::Silver) << field;
      }
    }
  }
}

TEST(Shortcuts, KeysRunTheirActionOnlyWhenTheirButtonIsEnabled) {
  KadHarness h;
  auto& m = h.startIdle();
  int starts = 0, writes = 0, stops = 0;
  // The real actions are replaced by counters, so key presses are counted without running any
  // communication.
  m["ButIniciar"].onClick = [&] { ++starts; };
  m["ButPaginas"].onClick = [&] { ++writes; };
  // Escape reaches the window through stopAndReset, so that hook is counted too.
  m.stopAndReset = [&] { ++stops; };

  EXPECT_FALSE(m.form.shortCut(ui::Key::Escape, 0));  // ButCancelar starts disabled
  EXPECT_FALSE(m.form.shortCut(ui::Key::F6, 0));      // so does ButPaginas
  // F5 runs ButIniciar's action because that button is enabled at start.
  EXPECT_TRUE(m.form.shortCut(ui::Key::F5, 0));
  EXPECT_EQ(starts, 1);

  m["ButCancelar"].setEnabled(true);
  m["ButPaginas"].setEnabled(true);  // enabled but still invisible
  m["ButIniciar"].setEnabled(false);
  // Escape marks the connection as cancelled by the user, then calls stopAndReset.
  EXPECT_TRUE(m.form.shortCut(ui::Key::Escape, 0));
  EXPECT_TRUE(m.connectionFlags().userCancelled);
  EXPECT_EQ(stops, 1);
  // F6 works while ButPaginas is invisible, so only the button's enabled state matters.
  EXPECT_TRUE(m.form.shortCut(ui::Key::F6, 0));
  EXPECT_EQ(writes, 1);
  // F5 is refused now that ButIniciar is disabled. F2 is not handled at all.
  EXPECT_FALSE(m.form.shortCut(ui::Key::F5, 0));
  EXPECT_FALSE(m.form.shortCut(ui::Key::F2, 0));
  EXPECT_EQ(starts, 1);
}

TEST(Shortcuts, F1OpensTheBrandsHelpFile) {
  struct Case {
    const char* profile;
    const char* helpFile;
  };
  // F1 launches "helpProgram" from the program folder, passing the profile's help file as its only
  // argument: helpkad.hlp for Cliente and helpneb-up.hlp for NEB.
  for (const Case& c : {Case{"Cliente", "helpkad.hlp"}, Case{"NEB", "helpneb-up.hlp"}}) {
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    // Both the helper and the help file are created, so that both exist in the program folder.
    h.writeFile("helpProgram", "");
    h.writeFile(c.helpFile, "help");
    EXPECT_TRUE(m.form.shortCut(ui::Key::F1, 0));
    ASSERT_EQ(h.processes.started.size(), 1u);
    EXPECT_EQ(h.processes.started[0].program, h.programDir() / "helpProgram");
    EXPECT_EQ(h.processes.started[0].arguments, (std::vector<std::string>{(h.programDir() / c.helpFile).string()}));
  }
}

TEST(Shortcuts, ModeRequestsFromTheLog) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    bool startEnabled;
    ui::Key key;
    unsigned modifiers;
    bool special, loader;
  };
  using enum EquipmentModel;
  // Both modifiers are required. In the cases below, Ctrl+F9 alone requests nothing. Ctrl+Shift+F9
  // asks for special mode for E1 and TIMSK, and Ctrl+Shift+F12 asks for loader mode for DSL2.
  // Nothing is requested when ButIniciar is disabled, in Engenharia, or for OPM and TP.
  constexpr unsigned kCtrlShift = ui::Ctrl | ui::Shift;
  const Case cases[] = {
      {"Cliente", E1, true, ui::Key::F9, kCtrlShift, true, false},
      {"Cliente", DSL2, true, ui::Key::F12, kCtrlShift, false, true},
      {"RG", TIMSK, true, ui::Key::F9, kCtrlShift, true, false},
      {"Cliente", E1, true, ui::Key::F9, ui::Ctrl, false, false},
      {"Cliente", E1, false, ui::Key::F9, kCtrlShift, false, false},
      {"Engenharia", E1, true, ui::Key::F9, kCtrlShift, false, false},
      {"Cliente", OPM, true, ui::Key::F12, kCtrlShift, false, false},
      {"Cliente", TP, true, ui::Key::F9, kCtrlShift, false, false},
  };
  for (const Case& c : cases) {
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    m.selectModel(c.model);
    m["ButIniciar"].setEnabled(c.startEnabled);
    // An honoured request asks for its file at once.
    if (c.special || c.loader) {
      // The message and the open-file dialog are queued in the order the window shows them.
      // Rejected requests queue nothing.
      h.dialogs.expectMessage("You must inform the");
      h.dialogs.expectOpenFile((h.programDir() / "chosen.tag").string());
    }
    // The keys go to the status list's keyDown, not to the form's short cuts.
    m["ListStatus"].keyDown(c.key, c.modifiers);
    // load() reads the connection flags, which are atomics.
    EXPECT_EQ(m.connectionFlags().specialModeRequested.load(), c.special) << c.profile << " " << static_cast<int>(c.model);
    EXPECT_EQ(m.connectionFlags().loaderMode.load(), c.loader) << c.profile << " " << static_cast<int>(c.model);
  }
}

}  // namespace
}  // namespace kad
