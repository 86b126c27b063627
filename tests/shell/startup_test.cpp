/*
 * Checks what the main window does at start and when its settings change. This covers reading the
 * program file KAD.ini and the brand file (DORN.ini, or NEB.ini for NEB), the first-start question
 * about automatic update checks, the language choice, the layout for each profile, and where
 * settings go when a folder cannot be written. Each test writes files into the harness's temporary
 * program folder before h.start() or h.create(), queues the dialogs it expects, then inspects the
 * controls, the log and the ini files written back. Some tests build TKadMain directly with their
 * own KadMainEnvironment, to swap in a custom Dialogs or a ProgramFiles rooted elsewhere.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/config_keys.h"
#include "core/text_util.h"
#include "platform/utf8_path.h"
#include "support/kad_harness.h"
#include "support/loopback_http_server.h"

namespace kad {
namespace {

using test::KadHarness;

TEST(StartUp, FirstStartAsksInPortugueseAndRecordsTheAnswerAndVersion) {
  KadHarness h;
  // No brand file exists yet, so this is a first start. With no stored language, the question
  // comes in Portuguese.
  h.dialogs.expectMessage("Deseja habilitar a verificação automática", ui::Answer::No);
  auto& main = h.start();
  EXPECT_EQ(main.language(), UiLanguage::Portuguese);
  // The whole brand file is copied, so the second harness can start from the state the first start
  // left behind.
  const std::string dorn = h.readFile("DORN.ini");
  platform::IniFile ini(h.programDir() / "DORN.ini");
  // The No answer is stored under Atualiza/Automatico, and the program's version "1.0" under its
  // Version key.
  EXPECT_EQ(ini.readString("Atualiza", "Automatico", "?"), "N?o");
  EXPECT_EQ(ini.readString("Version", "VER_KAD_RQV527E1PU", ""), "1.0");
  EXPECT_FALSE(main["Atualiz_sempre"].checked());

  // The next start asks nothing and runs no check.
  KadHarness again;
  again.writeFile("DORN.ini", dorn);
  bool checked = false;
  // create() builds the window without running FormCreate, so the update-check hook can be
  // replaced before FormCreate is called.
  again.create().startupUpdateCheck = [&] { checked = true; };
  again.main->FormCreate();
  EXPECT_FALSE(checked);
  // shown() is empty, so no question was asked on the second start.
  EXPECT_TRUE(again.dialogs.shown().empty());
}

// What the window shows behind the first-start question: the names of the hardware fields as
// the question finds them.
class HardwareNamesAtTheQuestion final : public ui::Dialogs {
 public:
  // This runs when the first-start question appears. It reads the labels through main, so main
  // must be set before FormCreate. Every box appends three names, so the test's expectation of
  // exactly three names also means exactly one box was shown.
  ui::Answer showMessageBox(const std::string&, const std::string&, ui::Buttons, ui::Icon) override {
    for (const char* label : {"lblCPU", "lblEQUIP", "lblBAT"}) names.push_back((*main)[label].caption());
    return ui::Answer::No;
  }
  // Every file or folder dialog is answered as cancelled.
  std::optional<std::string> openFile(const ui::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const ui::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> selectFolder(const std::string&) override { return std::nullopt; }
  // This stays null until the test points it at the window it built.
  TKadMain* main = nullptr;
  std::vector<std::string> names;
};

TEST(StartUp, TheFirstStartQuestionShowsOverTheFinishedWindow) {
  KadHarness h;
  HardwareNamesAtTheQuestion question;
  // The environment is built directly, so this Dialogs replaces the harness's scripted one.
  TKadMain main("Cliente", KadMainEnvironment{ProgramFiles(h.programDir()), question, h.loop, h.clock, h.processes});
  question.main = &main;
  main.FormCreate();
  // The labels already hold their final captions when the question appears, the same ones read
  // after start.
  EXPECT_EQ(question.names, (std::vector<std::string>{"LCD", "CPU", "TSET"}));
  EXPECT_EQ(question.names, (std::vector<std::string>{main["lblCPU"].caption(), main["lblEQUIP"].caption(),
                                                      main["lblBAT"].caption()}));
}

TEST(StartUp, YesOnTheFirstStartOrStoredSimRunsTheCheckAtStart) {
  struct Case {
    const char* dorn;
    bool ask;
  };
  // With no stored choice, the window asks and gets Yes. With a stored "Sim", it asks nothing.
  // Either way the check runs and "Sim" is stored.
  for (const Case& c : {Case{"", true}, Case{"[Atualiza]\nAutomatico=Sim\n", false}}) {
    KadHarness h;
    h.writeFile("DORN.ini", c.dorn);
    if (c.ask) h.dialogs.expectMessage("verificação automática", ui::Answer::Yes);
    bool checked = false;
    auto& main = h.create();
    // The hook replaces the real update check, so nothing leaves the test.
    main.startupUpdateCheck = [&] {
      checked = true;
      // The check runs after the window's own set-up, with the window shown.
      EXPECT_TRUE(main.form.root().visible());
    };
    main.FormCreate();
    EXPECT_TRUE(checked) << c.dorn;
    EXPECT_TRUE(main["Atualiz_sempre"].checked());
    EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Atualiza", "Automatico", ""), "Sim");
  }
}

TEST(StartUp, LanguageTextOnlyEnglishExactlySelectsEnglish) {
  struct Case {
    const char* stored;
    UiLanguage expected;
    const char* secondLine;
  };
  // The match is case-sensitive. Only the exact text "English" selects English, while "english",
  // "Portuguese" and an empty value give Portuguese.
  for (const Case& c : {Case{"English", UiLanguage::English, "Communication Mode: USB"},
                        Case{"english", UiLanguage::Portuguese, "Modo de comunicação: USB"},
                        Case{"Portuguese", UiLanguage::Portuguese, "Modo de comunicação: USB"},
                        Case{"", UiLanguage::Portuguese, "Modo de comunicação: USB"}}) {
    KadHarness h;
    // "KAD.ini" says Serial, but the USB selection is recorded before the line is written.
    h.writeFile("KAD.ini", "[Config]\nMode=Serial\nUnit=RQV749DSL2+\n");
    h.writeFile("DORN.ini", std::string("[Config]\nLanguage=") + c.stored + "\n[Atualiza]\nAutomatico=N?o\n");
    auto& main = h.start();
    EXPECT_EQ(main.language(), c.expected) << c.stored;
    // Start-up writes two lines: the unit's name, then the communication mode.
    ASSERT_EQ(h.log().size(), 2u);
    EXPECT_EQ(h.log()[1], c.secondLine);
    // Start-up selects E1, which records its name before the first line reads it.
    EXPECT_EQ(h.log()[0], (c.expected == UiLanguage::English ? "Unit: " : "Equipamento: ") + std::string("RQV527E1"));
    EXPECT_EQ(main.form.root().caption(), main.text(TextId::CapMainTitle) + "1.0");
    // The same literal is expected for both languages, so the title text reads the same in English
    // and Portuguese.
    EXPECT_EQ(main.form.root().caption(), "KAD - Dorn Uploader - RQV527PU v1.0");
  }
}

// Encodes ASCII text as UTF-16 little-endian with a byte-order mark: FF FE, then each character
// followed by a zero byte, so "A" becomes 41 00. This only holds for ASCII input.
std::string asUtf16le(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(StartUp, ConfigurationSavedAsUtf16KeepsEveryKey) {
  KadHarness h;
  h.writeFile("KAD.ini", asUtf16le("[Config]\r\nPort=3\r\n[Bancada]\r\nDiretorio=/srv/pages\r\n"));
  h.writeFile("DORN.ini", asUtf16le("[Config]\r\nLanguage=English\r\n[Atualiza]\r\nAutomatico=N?o\r\n"
                                    "Servidor=http://127.0.0.1:1\r\n[Version]\r\nVER_E1=7\r\n"));
  auto& main = h.start();
  EXPECT_EQ(main.language(), UiLanguage::English);
  // UTF-16 files are full of zero bytes, yet there is no kept-aside line, so they are read rather
  // than treated as damaged.
  EXPECT_EQ(h.log().size(), 2u) << "nothing was kept aside";
  EXPECT_EQ(main.programIni().readInteger("Config", "Port", 0), 3);
  EXPECT_EQ(main.programIni().readString("Bancada", "Diretorio", ""), "/srv/pages");
  // Mode is absent from the file but reads USB, because start-up stores the USB selection.
  EXPECT_EQ(main.programIni().readString("Config", "Mode", ""), "USB");
  EXPECT_EQ(main.brandIni().readString("Atualiza", "Servidor", ""), "http://127.0.0.1:1");
  EXPECT_EQ(main.brandIni().readString("Version", "VER_E1", ""), "7");
  // The program's version is recorded next to the existing VER_E1 key, which is kept.
  EXPECT_EQ(main.brandIni().readString("Version", "VER_KAD_RQV527E1PU", ""), "1.0");
}

// The line says where the file was kept, wholly in the window's language, the reason too. A
// damaged brand file leaves no language to read: Portuguese.
TEST(StartUp, AnUnreadableConfigurationIsKeptAsideAndLoggedInOneLanguage) {
  struct Case {
    const char* damagedFile;
    const char* brandFile;  // when the damaged one is KAD.ini
    const char* expected;   // with {kept} for the name it was kept under
  };
  const Case cases[] = {
      {"DORN.ini", nullptr,
       "DORN.ini não pôde ser lido (ele contém um byte NUL); ele foi guardado como {kept} e as configurações "
       "padrão são usadas."},
      {"KAD.ini", "[Config]\nLanguage=English\n[Atualiza]\nAutomatico=N?o\n",
       "KAD.ini could not be read (it holds a NUL byte); it was kept as {kept} and the default settings are used."},
      {"KAD.ini", "[Config]\nLanguage=Portuguese\n[Atualiza]\nAutomatico=N?o\n",
       "KAD.ini não pôde ser lido (ele contém um byte NUL); ele foi guardado como {kept} e as configurações "
       "padrão são usadas."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    KadHarness h;
    // The explicit length keeps the embedded NUL in the string. Built from a plain char pointer,
    // the string would stop at the NUL.
    const std::string damaged("[Config]\nLanguage=English\n\0[Version]\nVER_E1=7\n", 43);
    h.writeFile(c.damagedFile, damaged);
    // When KAD.ini is damaged, a good brand file is given, so no question is asked and its
    // language is used. When DORN.ini is damaged, start-up treats it as a first start and asks the
    // question.
    if (c.brandFile) h.writeFile("DORN.ini", c.brandFile);
    else h.dialogs.expectMessage("Deseja habilitar a verificação automática", ui::Answer::No);
    h.start();
    std::filesystem::path keptAs;
    for (const auto& entry : std::filesystem::directory_iterator(h.programDir())) {
      if (entry.path().filename().string().starts_with(std::string(c.damagedFile) + ".unreadable-")) keptAs = entry.path();
    }
    ASSERT_FALSE(keptAs.empty());
    EXPECT_EQ(test::readWholeFile(keptAs), damaged);
    // Three lines: the kept-aside line plus the usual unit and mode lines.
    ASSERT_EQ(h.log().size(), 3u);
    std::string expected = c.expected;
    // 6 is the length of "{kept}".
    expected.replace(expected.find("{kept}"), 6, keptAs.filename().string());
    EXPECT_EQ(h.log()[0], expected);
  }
}

// A program folder whose path the system refuses: neither file can be read or moved, and the
// lines say so instead of naming a place they were kept. NEB speaks English.
TEST(StartUp, AProgramFolderWithTooLongAPathKeepsNothingAndSaysSo) {
  struct Case {
    const char* profile;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Cliente",
       {"KAD.ini não pôde ser lido (o caminho da sua pasta é mais longo do que o sistema permite); ele foi deixado "
        "como está, as configurações padrão são usadas e nenhuma configuração é salva enquanto ele não puder ser lido.",
        "DORN.ini não pôde ser lido (o caminho da sua pasta é mais longo do que o sistema permite); ele foi deixado "
        "como está, as configurações padrão são usadas e nenhuma configuração é salva enquanto ele não puder ser lido."}},
      {"NEB",
       {"KAD.ini could not be read (the path of its folder is longer than the system allows); it was left as it is, "
        "the default settings are used and no setting is saved while it cannot be read.",
        "NEB.ini could not be read (the path of its folder is longer than the system allows); it was left as it is, "
        "the default settings are used and no setting is saved while it cannot be read."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    KadHarness h(c.profile);
    // Here a folder name of 300 'p' characters and a trailing separator make a program path the
    // system refuses.
    const auto tooLong = h.dir.path() / std::string(300, 'p') / "";
    h.main = std::make_unique<TKadMain>(
        c.profile, KadMainEnvironment{ProgramFiles(tooLong), h.dialogs, h.loop, h.clock, h.processes, h.serialDevice, h.driveWriter});
    // The first-start question reads the language from the brand file again, which gives Portuguese here.
    h.dialogs.expectMessage("Deseja habilitar a verificação automática", ui::Answer::No);
    h.main->FormCreate();
    const auto log = h.log();
    ASSERT_GE(log.size(), 2u);
    // The first two lines cover KAD.ini, then the brand file, which is NEB.ini for NEB.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), c.expected);
    for (const auto& line : log) {
      EXPECT_EQ(line.find("kept as"), std::string::npos) << line;
      EXPECT_EQ(line.find("guardado como"), std::string::npos) << line;
    }
    // Nothing was created or moved in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(h.dir.path()));
  }
}

TEST(StartUp, ProfilesAndBrands) {
  struct Case {
    const char* name;
    ProfileKind kind;
  };
  // Profile names are matched case-sensitively. Unknown or empty names fall back to the client
  // profile, and TesteProducao counts as engineering.
  for (const Case& c : {Case{"Cliente", ProfileClient}, Case{"RG", ProfileRG}, Case{"NEB", ProfileNeb},
                        Case{"Engenharia", ProfileEngineering}, Case{"TesteProducao", ProfileEngineering},
                        Case{"cliente", ProfileClient}, Case{"engenharia", ProfileClient}, Case{"", ProfileClient}}) {
    EXPECT_EQ(profileFromName(c.name), c.kind) << c.name;
  }

  KadHarness neb("NEB");
  neb.writeFile("NEB.ini", "[Config]\nLanguage=Portuguese\n[Atualiza]\nAutomatico=N?o\n");
  auto& n = neb.start();
  EXPECT_EQ(n.language(), UiLanguage::English);  // the NEB brand always speaks English
  EXPECT_EQ(n.applicationTitle, "NEB Uploader");
  EXPECT_EQ(n.applicationIcon, (neb.programDir() / "neb.ico").string());
  EXPECT_EQ(n.form.root().caption(), "NEB-UP - NEB Uploader - RQV527PU v1.0");
  EXPECT_FALSE(n["Lingua1"].visible());
  EXPECT_FALSE(n["RadioE1"].visible());
  for (const char* radio : {"RadioCATV", "RadioOPM", "RadioMEGOMETRO", "RadioFirmCpu206"}) {
    // In the NEB layout these radios sit at top 0.
    EXPECT_EQ(n[radio].bounds().top, 0) << radio;
  }
  EXPECT_TRUE(n["NebLogo"].visible());
  EXPECT_FALSE(n["DornLogo"].visible());
  // The NEB brand never creates the DORN brand file.
  EXPECT_FALSE(std::filesystem::exists(neb.programDir() / "DORN.ini"));

  KadHarness dorn("Cliente");
  dorn.writeFile("DORN.ini", "[Atualiza]\nAutomatico=N?o\n");
  auto& d = dorn.start();
  EXPECT_EQ(d.applicationTitle, "Uploader DORN");
  EXPECT_TRUE(d["RadioT1"].visible());
  EXPECT_FALSE(d["RadioT1"].enabled());
  EXPECT_TRUE(d["DornLogo"].visible());
}

TEST(StartUp, ArrangementPerProfile) {
  struct Case {
    const char* profile;
    bool optionsShown, comboShown, fieldsEnabled, eraseShown;
    int statusTop, lblAtualLeftShift;
  };
  // The engineering window's positions are the baseline the other profiles are measured against.
  KadHarness reference("Engenharia");
  auto& engineering = reference.start();
  const auto formStatus = engineering["GroupStatus"].bounds();
  const int formLblAtualLeft = engineering["lblAtual"].bounds().left;
  // Cliente and NEB move the status group up by 50 and lblAtual left by 2. RG keeps the status
  // group's top and moves lblAtual right by 2.
  for (const Case& c : {Case{"Cliente", false, false, false, false, formStatus.top - 50, -2},
                        Case{"NEB", false, false, false, false, formStatus.top - 50, -2},
                        Case{"RG", false, false, false, false, formStatus.top, +2},
                        Case{"Engenharia", false, true, true, true, formStatus.top, 0}}) {
    KadHarness h(c.profile);
    h.writeFile("DORN.ini", "[Atualiza]\nAutomatico=N?o\n");
    h.writeFile("NEB.ini", "[Atualiza]\nAutomatico=N?o\n");
    auto& m = h.start();
    SCOPED_TRACE(c.profile);
    EXPECT_EQ(m["ComboDir"].visible(), c.comboShown);
    EXPECT_EQ(m["EditNomeCliente"].enabled(), c.fieldsEnabled);
    EXPECT_EQ(m["ButApagaCampos"].visible(), c.eraseShown);
    EXPECT_EQ(m["GroupStatus"].bounds().top, c.statusTop);
    EXPECT_EQ(m["lblAtual"].bounds().left, formLblAtualLeft + c.lblAtualLeftShift);
    EXPECT_FALSE(m["GroupEquip"].visible());
    EXPECT_FALSE(m["ButPaginas"].visible());
    // The engineering build's configuration menu holds the "Serviço" window instead.
    EXPECT_EQ(m["Ver_atualiz"].showing(), std::string(c.profile) != "Engenharia");
    if (std::string(c.profile) != "Engenharia") {
      EXPECT_TRUE(m["chkAllPages"].checked());
      EXPECT_EQ(m["ProgressTotal"].bounds().top, 55);
    }
    EXPECT_TRUE(m["RadioUSB"].checked());
    EXPECT_EQ(m.links().linkMode(), LinkMode::USB);
    EXPECT_EQ(m.models().currentModel(), EquipmentModel::E1);
    EXPECT_EQ(m["lblPorcAtual"].caption(), "0%");
    EXPECT_EQ(m["ProgressAtual"].max(), 1);
  }
}

TEST(StartUp, EngineeringListsTheProgramFileSectionsButConfig) {
  KadHarness h("Engenharia");
  // Neither [Config] nor the serial port map is a folder.
  h.writeFile("KAD.ini",
              "[Bancada]\nDiretorio=/a\n[Config]\nDiretorio=1\n[PortasCOM]\nCOM1=/dev/ttyS0\n[Linha]\nDiretorio=/b\n");
  auto& m = h.start();  // the engineering build never asks the first-start question
  EXPECT_EQ(m["ComboDir"].items(), (std::vector<std::string>{"Bancada", "Linha"}));
  // Index 1, "Linha", is the item selected after start.
  EXPECT_EQ(m["ComboDir"].itemIndex(), 1);
  EXPECT_TRUE(m["botaoZ"].visible());
  EXPECT_FALSE(m["GroupBoxExtras"].visible());
}

TEST(StartUp, MenuAlwaysTogglesTheStoredChoice) {
  KadHarness h;
  h.writeFile("DORN.ini", "[Atualiza]\nAutomatico=N?o\n");
  auto& m = h.start();
  m["Atualiz_sempre"].click();
  EXPECT_TRUE(m["Atualiz_sempre"].checked());
  // Each click flips both the menu check and the stored value, between "Sim" and "N?o".
  EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Atualiza", "Automatico", ""), "Sim");
  m["Atualiz_sempre"].click();
  EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Atualiza", "Automatico", ""), "N?o");
}

TEST(LanguageDialog, SwitchingRecaptionsTheWindowButKeepsEarlierLogLines) {
  KadHarness h;
  h.writeFile("DORN.ini", "[Atualiza]\nAutomatico=N?o\n");
  auto& m = h.start();
  const auto before = h.log();
  // The caption is blanked, so the later check shows that switching languages re-captions the
  // button.
  m["ButIniciar"].setCaption("");
  m["Lingua1"].click();
  // The main window is disabled while the language dialog is open.
  EXPECT_FALSE(m.form.root().enabled());
  // The dialog opens with the current language, Portuguese, selected.
  EXPECT_TRUE(m.languageForm["RadioPTBR"].checked());
  m.languageForm["RadioEnglish"].click();
  m.languageForm["ButOK"].click();
  EXPECT_TRUE(m.form.root().enabled());
  EXPECT_FALSE(m.languageForm.root().visible());
  EXPECT_EQ(m.language(), UiLanguage::English);
  EXPECT_EQ(m["ButIniciar"].caption(), "Start Communication");
  EXPECT_EQ(m["lblBAT"].caption(), "TSET");  // a part's name, the same in every language
  // Log lines already written keep their original language.
  EXPECT_EQ(h.log(), before);
  EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Config", "Language", ""), "English");

  // Cancel writes nothing.
  m["Lingua1"].click();
  m.languageForm["RadioPTBR"].click();
  m.languageForm["ButCancelar"].click();
  EXPECT_EQ(m.language(), UiLanguage::English);
  EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Config", "Language", ""), "English");
  EXPECT_TRUE(m.form.root().enabled());
}

TEST(LanguageDialog, EnterAnswersOkAndEscCancels) {
  KadHarness h;
  h.writeFile("DORN.ini", "[Atualiza]\nAutomatico=N?o\n");
  auto& m = h.start();
  m["Lingua1"].click();
  m.languageForm["RadioPTBR"].click();
  EXPECT_TRUE(m.languageForm.shortCut(ui::Key::Escape, 0));
  EXPECT_FALSE(m.languageForm.root().visible());
  EXPECT_TRUE(m.form.root().enabled());
  // Esc writes nothing, so the Language key is still absent.
  EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Config", "Language", ""), "");

  m["Lingua1"].click();
  m.languageForm["RadioEnglish"].click();
  EXPECT_FALSE(m.languageForm.shortCut(ui::Key::Enter, ui::Alt));  // not a plain Enter
  EXPECT_FALSE(m.languageForm.shortCut(ui::Key::F5, 0));
  EXPECT_TRUE(m.languageForm.shortCut(ui::Key::Enter, 0));
  EXPECT_FALSE(m.languageForm.root().visible());
  EXPECT_EQ(m.language(), UiLanguage::English);
  EXPECT_EQ(platform::IniFile(h.programDir() / "DORN.ini").readString("Config", "Language", ""), "English");
}

// A setting that cannot be saved is said in the log, once per write, naming the file.
TEST(StartUp, ASettingThatCannotBeSavedIsSaidInTheLog) {
  KadHarness h;
  auto& m = h.startIdle();
  // A folder named KAD.ini.tmp plus this process id is created, which blocks the save this test
  // expects to fail.
  std::filesystem::create_directory(h.programDir() / ("KAD.ini.tmp" + std::to_string(::getpid())));
  m["RadioSerial"].click();  // stores the link mode
  const auto log = h.log();
  // Exactly one line is written for this single write.
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "KAD.ini could not be saved; the setting is used until the program closes."),
            1)
      << log.back();
}

// A program folder that takes no new files (installed where the user cannot write) is said once
// at start, naming the folder; the settings of the run are not said again one by one.
TEST(StartUp, AProgramFolderThatTakesNoFilesIsSaidOnceAtStart) {
  KadHarness h;
  const std::string pid = std::to_string(::getpid());
  // These block the folder's write probe and both temporary settings files, for this process id.
  for (const std::string name : {".kad-write-test", "KAD.ini.tmp", "DORN.ini.tmp"}) {
    std::filesystem::create_directory(h.programDir() / (name + pid));
  }
  auto& m = h.startIdle();
  m["RadioSerial"].click();  // stores the link mode
  const auto log = h.log();
  // Only the start-up line names the folder.
  const auto folderLines = std::count_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.starts_with("The program folder " + platform::utf8Of(h.programDir()) + " cannot be written");
  });
  EXPECT_EQ(folderLines, 1);
  // No line is written per setting, even though the link-mode save cannot reach the program
  // folder.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("could not be saved") != std::string::npos; }),
            0);
}

// Where the window keeps its files is said once at start, in the operator's language, when it is
// not the program folder; the settings of the run then go there, and the program folder's
// copies stay as they were.
TEST(StartUp, TheFolderTheFilesAreKeptInIsSaidOnceAndTakesTheSettings) {
  using Reason = ProgramFiles::Reason;
  struct Case {
    Reason reason;
    const char* language;
    const char* said;  // with {program} and {folder}; empty: nothing said
  };
  const Case cases[] = {
      {Reason::ProgramFolder, "English", ""},
      {Reason::ProgramFolderReadOnly, "English",
       "The program folder {program} cannot be written, so the program keeps its settings, downloads and update "
       "history in your own folder {folder}."},
      {Reason::ProgramFolderReadOnly, "Portuguese",
       "A pasta do programa {program} não pode ser gravada, então o programa guarda as configurações, os downloads "
       "e o histórico de atualizações na sua própria pasta {folder}."},
      {Reason::NamedFolder, "English",
       "KAD_HOME names the folder {folder}: the program keeps its settings, downloads and update history there."},
      {Reason::NamedFolderNotWritable, "Portuguese",
       "A pasta {folder} indicada por KAD_HOME não pode ser gravada: as configurações desta execução valem até o "
       "programa ser fechado e depois se perdem. Dê ao seu usuário permissão de escrita na pasta, ou indique outra "
       "em KAD_HOME."},
      {Reason::NothingWritable, "English",
       "The program folder {folder} cannot be written: the settings of this run are used until the program closes "
       "and then lost. Give your user write access to the folder, or install the program in a folder you can "
       "write."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.said).substr(0, 30));
    KadHarness h;
    const std::string brandFile = std::string("[Config]\nLanguage=") + c.language + "\n[Atualiza]\nAutomatico=N?o\n";
    h.writeFile("DORN.ini", brandFile);
    h.writeFile("KAD.ini", "[Config]\nMode=USB\n");
    const auto data = h.dir.path() / "data";
    const auto named = h.dir.path() / "named";
    // The NamedFolder cases stand for a folder named by KAD_HOME.
    const bool namesFolder = c.reason == Reason::NamedFolder || c.reason == Reason::NamedFolderNotWritable;
    if (c.reason == Reason::NamedFolderNotWritable) {  // a folder of settings the user may only read
      std::filesystem::create_directories(named);
      std::ofstream(named / "DORN.ini", std::ios::binary) << brandFile;
    }
    std::vector<std::filesystem::path> readOnly;
    // The program folder counts as unwritable in every case except ProgramFolder and NamedFolder.
    // NothingWritable also shuts the per-user data folder.
    if (c.reason != Reason::ProgramFolder && c.reason != Reason::NamedFolder) readOnly.push_back(h.programDir());
    if (c.reason == Reason::NothingWritable) readOnly.push_back(data);
    // settle gets the candidate folders (the program folder, the named folder or an empty path,
    // and the per-user data folder) and a probe. The probe says no for folders in readOnly, and
    // for every folder when NamedFolderNotWritable.
    h.files = ProgramFiles::settle({h.programDir(), namesFolder ? named : std::filesystem::path(), data},
                                   [&](const std::filesystem::path& folder) {
                                     return c.reason != Reason::NamedFolderNotWritable &&
                                            std::none_of(readOnly.begin(), readOnly.end(), [&](const auto& shut) {
                                              // Appending "" and normalising lets "x" and "x/"
                                              // compare equal.
                                              return (folder / "").lexically_normal() == (shut / "").lexically_normal();
                                            });
                                   });
    // ASSERT rather than EXPECT, so the window is never started when the folder choice differs
    // from the case.
    ASSERT_EQ(h.files->reason(), c.reason);
    auto& m = h.start();

    std::string said = c.said;
    replaceAll(said, "{program}", platform::utf8Of(h.programDir()));
    replaceAll(said, "{folder}", platform::utf8Of(h.files->written()));
    const auto log = h.log();
    // Every line on the files' place names a folder.
    const auto folderLines = std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      // The count covers any line that contains the temporary folder's path.
      return line.find(platform::utf8Of(h.dir.path())) != std::string::npos;
    });
    EXPECT_EQ(folderLines, said.empty() ? 0 : 1);
    if (!said.empty()) {
      EXPECT_EQ(std::count(log.begin(), log.end(), said), 1);
    }

    m["RadioSerial"].click();  // stores the link mode
    // When the chosen folder can be written, the new mode lands in its KAD.ini.
    if (h.files->writable()) {
      EXPECT_EQ(platform::IniFile(h.files->written() / "KAD.ini").readString("Config", "Mode", ""), "Serial");
    }
    // When the settings go elsewhere, the program folder's KAD.ini is left exactly as the test
    // wrote it.
    if (h.files->written() != h.programDir()) {
      EXPECT_EQ(h.readFile("KAD.ini"), "[Config]\nMode=USB\n");
    }
  }
}

}  // namespace
}  // namespace kad
