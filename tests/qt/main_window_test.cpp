// The real main window realised by the binder on Qt's offscreen platform.
#include <QAbstractButton>
#include <QGroupBox>
#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "form_binder.h"
#include "qt_test_support.h"
#include "support/kad_harness.h"

namespace kad::qt {
namespace {

QString captionOf(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return withoutMnemonic(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  return {};
}

void checkAndSave(const char* profile, const char* language, const char* picture) {
  kad::test::KadHarness h(profile);
  h.writeFile("DORN.ini", std::string("[Config]\nLanguage=") + language + "\n[Atualiza]\nAutomatico=N?o\n");
  auto& main = h.start();
  main.appendLog("FLASH successfully written!");
  main.appendLog(main.text(TextId::MsgUploadError));
  FormBinder binder(main.form);
  main.form.root().setVisible(true);
  ASSERT_TRUE(test::waitUntil([&] { return binder.window()->isVisible(); }));
  binder.applyPending();

  EXPECT_EQ(binder.window()->windowTitle().toStdString(), main.text(TextId::CapMainTitle) + "1.0");
  EXPECT_EQ(binder.window()->windowTitle().toStdString(), main.form.root().caption());
  // Every captioned control shows its caption as the window model holds it, from the catalog.
  for (const auto& [control, id] : mainWindowCaptions(main.profile(), main.models().currentModel())) {
    QWidget* widget = binder.widget(control);
    if (!widget || (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QGroupBox*>(widget) &&
                    !qobject_cast<QLabel*>(widget))) {
      continue;
    }
    EXPECT_EQ(captionOf(widget).toStdString(), main[control].caption()) << profile << " " << control;
    // Labels of the hardware fields are re-lettered by the model's hardware rules afterwards.
    if (!qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(main[control].caption(), main.text(id)) << profile << " " << control;
    }
  }
  EXPECT_EQ(binder.widget("ComboDir")->isVisibleTo(binder.window()), main["ComboDir"].showing());
  EXPECT_FALSE(binder.widget("GroupEquip")->isVisibleTo(binder.window()));

  std::filesystem::create_directories(KAD_TEST_ARTIFACT_DIR);
  const auto path = std::filesystem::path(KAD_TEST_ARTIFACT_DIR) / picture;
  EXPECT_TRUE(binder.window()->grab().save(QString::fromStdString(path.string())));
}

TEST(MainWindowOnQt, CustomerBuildInPortuguese) { checkAndSave("Cliente", "Portuguese", "main_window_client.png"); }

TEST(MainWindowOnQt, EngineeringBuildInEnglish) {
  checkAndSave("Engenharia", "English", "main_window_engineering.png");
}

// The menu bar keeps its letters in every build, whatever buttons the build shows: Alt+C
// reaches the configuration menu, Alt+S the language and Alt+A or Alt+H the help wherever they
// are offered.
TEST(MainWindowOnQt, TheMenuBarHasTheSameMnemonicsInEveryBuild) {
  struct Case {
    const char* language;
    const char* select;
    const char* help;
  };
  for (const Case& c : {Case{"Portuguese", "&Selecionar idioma", "&Ajuda"}, Case{"English", "&Select language", "&Help"}}) {
    for (const char* profile : {"Cliente", "Engenharia", "TesteProducao", "RG", "NEB"}) {
      // The NEB build speaks English only and offers no language choice.
      const bool neb = profile == std::string("NEB");
      if (neb && c.language != std::string("English")) continue;
      SCOPED_TRACE(std::string(profile) + " " + c.language);
      kad::test::KadHarness h(profile);
      auto& main = h.startIdle(c.language);
      FormBinder binder(main.form);
      binder.setTabChain({"ButIniciar", "ButCancelar", "ButApagaCampos", "ButPaginas", "ComboDir", "ButAdicionar",
                          "ButRemover", "ListStatus", "ButSalvar", "ButLimpar"});
      main.form.root().setVisible(true);
      ASSERT_TRUE(test::waitUntil([&] {
        binder.applyPending();
        return binder.window()->isVisible();
      }));
      EXPECT_EQ(binder.action("Configura")->text().toStdString(), "&" + main["Configura"].caption());
      if (!neb) {
        EXPECT_EQ(binder.action("Lingua1")->text().toStdString(), c.select);
      }
      EXPECT_EQ(binder.action("Ajuda1")->text().toStdString(), c.help);
    }
  }
}

// The module grid shows a whole module name beside its answer: the names' column is as wide as
// its longest name, and the grid needs no sideways scrolling.
TEST(MainWindowOnQt, TheModuleGridShowsWholeNames) {
  kad::test::KadHarness h;
  auto& main = h.startIdle("English");
  FormBinder binder(main.form);
  main.form.root().setVisible(true);
  auto& grid = main["StringGrid"];
  const char* names[] = {"Frame Relay", "Frame Relay Plus", "PPP", "PPP Plus", "MFC-R2", "VT100", "SLIP Monitor",
                         "X.25", "X.50", "HDLC-CISCO", "DTMF", "ISDN", "Dual Tx/ Rx", "Pulse Mask", "ETHERNET"};
  grid.setRowCount(15);
  for (int row = 0; row < 15; ++row) {
    grid.setCell(0, row, names[row]);
    grid.setCell(1, row, "Yes");
  }
  auto* table = qobject_cast<QTableWidget*>(binder.widget("StringGrid"));
  ASSERT_TRUE(table);
  ASSERT_TRUE(test::waitUntil([&] {
    binder.applyPending();
    return binder.window()->isVisible() && table->rowCount() == 15;
  }));
  QCoreApplication::processEvents();
  const QAbstractItemView* view = table;
  EXPECT_GE(table->columnWidth(0), view->sizeHintForColumn(0));
  EXPECT_GE(table->columnWidth(1), view->sizeHintForColumn(1));
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0)
      << "columns " << table->columnWidth(0) << " + " << table->columnWidth(1) << " in " << table->viewport()->width();
  std::filesystem::create_directories(KAD_TEST_ARTIFACT_DIR);
  EXPECT_TRUE(binder.window()->grab().save(
      QString::fromStdString((std::filesystem::path(KAD_TEST_ARTIFACT_DIR) / "main_window_modules.png").string())));
}

}  // namespace
}  // namespace kad::qt
