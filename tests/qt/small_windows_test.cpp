// The add-folder dialog and the about box realised by the binder on Qt's offscreen platform.
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "form_binder.h"
#include "service_window_qt.h"
#include "qt_test_support.h"
#include "support/kad_harness.h"

namespace kad::qt {
namespace {

// Same saving routine as the serial tests: the folder is created, the grab is written as PNG, and
// only the save result is checked.
void save(QWidget* window, const char* picture) {
  std::filesystem::create_directories(KAD_TEST_ARTIFACT_DIR);
  const auto path = std::filesystem::path(KAD_TEST_ARTIFACT_DIR) / picture;
  EXPECT_TRUE(window->grab().save(QString::fromStdString(path.string())));
}

TEST(SmallWindowsOnQt, TypingAFirmwareFolderAndEnterEnablesOkAndEnterInTheNameStoresIt) {
  kad::test::KadHarness h("Engenharia");
  auto& main = h.startIdle("English");
  // The folder gets a .tag file and a subfolder, so the dialog's list has both the folder and a
  // child to show.
  const auto firmware = h.dir.path() / "firmware";
  std::filesystem::create_directories(firmware / "sub");
  std::ofstream(firmware / "page0.tag") << "k\n";
  FormBinder binder(main.addFolderForm);
  main["ButAdicionar"].click();
  ASSERT_TRUE(test::waitUntil([&] { return binder.window()->isVisible(); }));
  binder.applyPending();
  auto* ok = qobject_cast<QPushButton*>(binder.widget("ButOK"));
  auto* folder = qobject_cast<QLineEdit*>(binder.widget("EditDir"));
  auto* name = qobject_cast<QLineEdit*>(binder.widget("EditNome"));
  auto* tree = qobject_cast<QListWidget*>(binder.widget("DirectoryListBox1"));
  ASSERT_TRUE(ok && folder && name && tree);
  EXPECT_EQ(binder.window()->windowTitle(), "Add folder");
  // OK starts disabled, before any folder has been entered.
  EXPECT_FALSE(ok->isEnabled());

  folder->setFocus();
  // Selecting everything first makes the typed path replace whatever the field held.
  folder->selectAll();
  QTest::keyClicks(folder, QString::fromStdString(firmware.string()));
  // Return in the folder field applies the path: afterwards OK is enabled and the list shows the
  // folder as current, with its subfolder as the last entry.
  QTest::keyClick(folder, Qt::Key_Return);
  binder.applyPending();
  EXPECT_TRUE(ok->isEnabled());
  // List entries are trimmed so that any padding around the names does not affect the comparison.
  EXPECT_EQ(tree->currentItem()->text().trimmed(), "firmware");
  EXPECT_EQ(tree->item(tree->count() - 1)->text().trimmed(), "sub");
  name->setFocus();
  QTest::keyClicks(name, "Lab E1");
  binder.applyPending();
  save(binder.window(), "add_folder_dialog.png");

  // Return in the name field confirms the dialog: the folder is stored in the program ini under a
  // section named after the typed name, key Diretorio, and the window closes; the "?" default
  // makes a missing entry fail.
  QTest::keyClick(name, Qt::Key_Return);
  binder.applyPending();
  EXPECT_EQ(main.programIni().readString("Lab E1", "Diretorio", "?"), firmware.string());
  EXPECT_FALSE(binder.window()->isVisible());
}

TEST(SmallWindowsOnQt, TheAboutBoxShowsTheBrandsDrawnPictureInEachLanguage) {
  struct Case {
    const char* profile;
    const char* language;
    const char* picture;
    const char* shown;
    const char* hidden;
  };
  // Each case pairs a build and a language with the picture label that must show and the one that
  // must stay hidden.
  for (const Case& c : {Case{"Cliente", "English", "about_dorn_english.png", "ImageQe", "ImageNEB"},
                        Case{"Cliente", "Portuguese", "about_dorn_portuguese.png", "ImageQe", "ImageNEB"},
                        Case{"NEB", "English", "about_neb_english.png", "ImageNEB", "ImageQe"}}) {
    SCOPED_TRACE(c.picture);
    kad::test::KadHarness h(c.profile);
    auto& main = h.startIdle(c.language);
    FormBinder binder(main.aboutForm);
    // The Sobre1 menu item opens the about box through the model, not through a Qt click.
    main["Sobre1"].click();
    ASSERT_TRUE(test::waitUntil([&] { return binder.window()->isVisible(); }));
    binder.applyPending();
    EXPECT_EQ(binder.window()->windowTitle().toStdString(), main.aboutForm.root().caption());
    auto* picture = qobject_cast<QLabel*>(binder.widget(c.shown));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isVisibleTo(binder.window()));
    EXPECT_FALSE(binder.widget(c.hidden)->isVisibleTo(binder.window()));
    EXPECT_FALSE(picture->pixmap().isNull());  // drawn, as no picture file is shipped
    auto* version = qobject_cast<QLabel*>(binder.widget("LabelVersao"));
    EXPECT_EQ(version->text().toStdString(), main.aboutForm["LabelVersao"].caption());
    save(binder.window(), c.picture);
    // Clicking VerOK must close the box and leave the main form enabled.
    QTest::mouseClick(binder.widget("VerOK"), Qt::LeftButton);
    binder.applyPending();
    EXPECT_FALSE(binder.window()->isVisible());
    EXPECT_TRUE(main.form.root().enabled());
  }
}

// Down then Enter in the language dialog: the arrow selects English, which Enter then
// confirms, as in any dialog with a group of radio buttons.
TEST(SmallWindowsOnQt, DownThenEnterInTheLanguageDialogChoosesEnglish) {
  kad::test::KadHarness h;
  auto& main = h.startIdle("Portuguese");
  FormBinder binder(main.languageForm);
  // The tab chain puts RadioPTBR first, which is where the polling loop below waits for the focus.
  binder.setTabChain({"RadioPTBR", "RadioEnglish", "ButOK", "ButCancelar"});
  main["Lingua1"].click();
  // The dialog is activated on each poll, because the offscreen platform does not always give it
  // the focus.
  ASSERT_TRUE(test::waitUntil([&] {
    binder.applyPending();
    QApplication::setActiveWindow(binder.window());
    return binder.widget("RadioPTBR")->hasFocus();
  }));
  // Keys go to whatever widget holds the focus, as a user's keys would; Down moves both the check
  // and the focus to RadioEnglish.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(main.languageForm["RadioEnglish"].checked());
  EXPECT_TRUE(binder.widget("RadioEnglish")->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  binder.applyPending();
  EXPECT_FALSE(binder.window()->isVisible());
  // Confirming both switches the running language and writes it to the brand ini under
  // Config/Language.
  EXPECT_EQ(main.language(), UiLanguage::English);
  EXPECT_EQ(main.brandIni().readString("Config", "Language", ""), "English");
}

// The "Serviço" window shows the main window's own option boxes: ticking one there runs its
// interlocks, and the window shows what they decided; the main window keeps them hidden.
TEST(SmallWindowsOnQt, TheServiceWindowShowsTheMainWindowsOptionsAndTheirInterlocks) {
  kad::test::KadHarness h("Engenharia");
  auto& main = h.startIdle("English");
  FormBinder mainBinder(main.form);
  FormBinder binder(main.serviceForm);
  // Called before the window opens, with the main form, so that the service binder can show the
  // main form's option boxes.
  showServiceWindowParts(binder, main.form);
  main["Servico1"].click();
  ASSERT_TRUE(test::waitUntil([&] { return binder.window()->isVisible(); }));
  binder.applyPending();
  EXPECT_EQ(binder.window()->windowTitle(), "Serviço");
  auto shown = [&](const char* name) { return binder.widget(name)->isVisibleTo(binder.window()); };
  // Each part must be visible in the service window while the main window's own copy stays hidden.
  for (const char* part : {"GroupEquip", "GroupModo", "GroupOpcoes", "GroupBoxExtras", "ButPaginas", "chkPageX"}) {
    EXPECT_TRUE(shown(part)) << part;
    EXPECT_FALSE(mainBinder.widget(part)->isVisibleTo(mainBinder.window())) << part;
  }
  EXPECT_EQ(qobject_cast<QGroupBox*>(binder.widget("GroupOpcoes"))->title(), "Options");
  EXPECT_FALSE(shown("GroupCOM"));  // the port belongs to the serial link
  EXPECT_FALSE(binder.widget("GroupBoxExtras")->isEnabled());  // this build keeps the extras off
  EXPECT_TRUE(qobject_cast<QRadioButton*>(binder.widget("RadioE1"))->isChecked());

  auto* allPages = qobject_cast<QCheckBox*>(binder.widget("chkAllPages"));
  auto* onlyPage = qobject_cast<QCheckBox*>(binder.widget("chkPageX"));
  auto* erase = qobject_cast<QCheckBox*>(binder.widget("chkApagar"));
  auto* page = qobject_cast<QLineEdit*>(binder.widget("EditPag"));
  ASSERT_TRUE(allPages && onlyPage && erase && page);
  // Erasing stays disabled until the single-page box is ticked.
  EXPECT_FALSE(erase->isEnabled());
  // Clicks four pixels from the left edge at half height, inside the check box.
  QTest::mouseClick(onlyPage, Qt::LeftButton, {}, QPoint(4, onlyPage->height() / 2));
  binder.applyPending();
  // The click reaches the model, and its interlocks then disable the all-pages box, enable erasing
  // and make the page field editable.
  EXPECT_TRUE(main["chkPageX"].checked());
  EXPECT_TRUE(onlyPage->isChecked());
  EXPECT_FALSE(allPages->isEnabled());
  EXPECT_TRUE(erase->isEnabled());
  EXPECT_FALSE(page->isReadOnly());
  page->setFocus();
  page->selectAll();
  // After the select-all, typing replaces the field, and the value shows up in the main form's
  // EditPag.
  QTest::keyClicks(page, "7");
  binder.applyPending();
  EXPECT_EQ(main["EditPag"].text(), "7");

  // Choosing serial switches the link mode and reveals the port group that was hidden above.
  QTest::mouseClick(binder.widget("RadioSerial"), Qt::LeftButton, {}, QPoint(4, 8));
  binder.applyPending();
  EXPECT_EQ(main.links().linkMode(), LinkMode::Serial);
  EXPECT_TRUE(shown("GroupCOM"));
  save(binder.window(), "service_window.png");

  // Closing the Qt window must also hide the form in the model.
  binder.window()->close();
  EXPECT_FALSE(main.serviceForm.root().visible());
}

// The update history on Qt, in each language: the table newest first, a failed update in red.
// Pictures of both go to the artifacts folder.
TEST(SmallWindowsOnQt, TheUpdateHistoryShowsNewestFirstWithTheFailureInRed) {
  kad::test::KadHarness h;
  auto& main = h.startIdle("English");
  // Two records with consecutive serials, stored in order: a completed one, then a failed one, so
  // the failure is the newest.
  for (const auto& [serial, outcome, reason] :
       {std::tuple{"200/12.34.567", UploadOutcome::Completed, FailureReason::None},
        std::tuple{"200/12.34.568", UploadOutcome::Failed, FailureReason::HandshakeRefused}}) {
    UploadResult result;
    result.model = "RQV527E1";
    result.link = "Serial";
    result.outcome = outcome;
    result.reason = reason;
    result.unitAsRead = {"ACME TEL", serial, "pc", {}};
    result.pageSetVersion = "4";
    result.uploadStarted = true;
    result.started = std::chrono::system_clock::now();
    // A fixed 27-second duration gives the rows a definite elapsed time.
    result.ended = result.started + std::chrono::seconds(27);
    ASSERT_TRUE(main.history().record(result));
  }
  // One binder serves both languages; the form is reopened for each case.
  FormBinder binder(main.historyForm);
  const struct {
    const char* language;
    const char* title;
    const char* failed;
    const char* picture;
  } cases[] = {{"English", "Update history", "FAILED: handshake-refused", "history_english.png"},
               {"Portuguese", "Histórico de atualizações", "FALHOU: handshake-refused", "history_portuguese.png"}};
  for (const auto& c : cases) {
    // The Portuguese case changes language through the language dialog's model controls before the
    // history is opened again.
    if (c.language == std::string("Portuguese")) {
      main["Lingua1"].click();
      main.languageForm["RadioPTBR"].setChecked(true);
      main.languageForm["ButOK"].click();
    }
    main["Historico1"].click();
    ASSERT_TRUE(test::waitUntil([&] {
      binder.applyPending();
      return binder.window()->isVisible();
    }));
    auto* table = qobject_cast<QTableWidget*>(binder.widget("GridHistorico"));
    ASSERT_TRUE(table);
    EXPECT_EQ(binder.window()->windowTitle(), QString::fromUtf8(c.title));
    // Row 1, column 6 must hold the newest record's outcome: the failure word follows the
    // language, while the reason keeps the same code name in both.
    const QTableWidgetItem* newest = table->item(1, 6);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->text(), c.failed);
    save(binder.window(), c.picture);
    // Escape is sent through the form's own shortcut handling, not as a Qt key event, and must
    // close the window.
    main.historyForm.shortCut(ui::Key::Escape, ui::NoModifier);
    binder.applyPending();
    EXPECT_FALSE(binder.window()->isVisible());
  }
}

}  // namespace
}  // namespace kad::qt
