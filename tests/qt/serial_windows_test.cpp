// The serial road's windows as the binder shows them: the switch-on prompt while the program
// waits for the unit (the main window disabled), and the identified unit.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "form_binder.h"
#include "qt_test_support.h"
#include "support/in_memory_unit_line.h"
#include "support/pty_pair.h"

namespace kad::qt {
namespace {

// Grabs the window as drawn and saves it as a PNG in the test artifacts folder, which it creates
// first; a failed save is reported but does not stop the test.
void save(QWidget* window, const char* picture) {
  std::filesystem::create_directories(KAD_TEST_ARTIFACT_DIR);
  const auto path = std::filesystem::path(KAD_TEST_ARTIFACT_DIR) / picture;
  EXPECT_TRUE(window->grab().save(QString::fromStdString(path.string())));
}

TEST(SerialWindows, ThePromptShowsWhileTheProgramWaitsForTheUnit) {
  // A pseudo-terminal whose other end never answers is handed to the program through KAD_COM1, so
  // the connection stays waiting and the prompt stays up.
  kad::test::PtyPair silentUnit;
  ::setenv("KAD_COM1", silentUnit.devicePath().c_str(), 1);
  kad::test::KadHarness h;
  auto& main = h.startIdle();
  FormBinder mainBinder(main.form);
  FormBinder promptBinder(main.switchOnPrompt);
  // The tool-window flags are set before anything is shown; a later check confirms that the binder
  // keeps Qt::Tool.
  promptBinder.window()->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  main.form.root().setVisible(true);
  main["RadioSerial"].setChecked(true);
  // Selects port 1, the port that the environment variable above points at the silent terminal.
  main.links().RadioCOMClick(1);
  main["ButIniciar"].click();
  // Each poll flushes both binders, because the prompt appearing and the main window being
  // disabled arrive through two separate forms.
  ASSERT_TRUE(test::waitUntil([&] {
    promptBinder.applyPending();
    mainBinder.applyPending();
    return promptBinder.window()->isVisible() && !mainBinder.window()->isEnabled();
  }));
  EXPECT_EQ(promptBinder.window()->windowTitle().toStdString(), "Turn on the unit");
  const auto* label = qobject_cast<QLabel*>(promptBinder.widget("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Press F2 + ON/ OFF on the unit to estabilish a connection...");
  EXPECT_TRUE(promptBinder.window()->windowFlags() & Qt::Tool);
  auto* cancel = qobject_cast<QPushButton*>(promptBinder.widget("ButCancelar"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(withoutMnemonic(cancel->text()).toStdString(), "Cancel");
  EXPECT_TRUE(cancel->isVisibleTo(promptBinder.window()));
  save(promptBinder.window(), "qt_serial_prompt.png");

  // The button has the focus, and Esc there ends the wait.
  ASSERT_TRUE(test::waitUntil([&] {
    // The offscreen platform may not activate the prompt by itself, so the poll keeps activating
    // it until the Cancel button holds the focus.
    QApplication::setActiveWindow(promptBinder.window());
    return cancel->hasFocus();
  }));
  QTest::keyClick(cancel, Qt::Key_Escape);
  // Joining the connection thread makes sure the wait has really ended before the variable is
  // removed and the windows are checked.
  main.serialConnection().joinConnectionThread();
  ::unsetenv("KAD_COM1");
  ASSERT_TRUE(test::waitUntil([&] {
    promptBinder.applyPending();
    mainBinder.applyPending();
    return !promptBinder.window()->isVisible() && mainBinder.window()->isEnabled();
  }));
}

// The unit is simulated in memory under the RG profile, so no terminal or environment variable is
// needed.
TEST(SerialWindows, TheIdentifiedUnitFillsTheFields) {
  unitsim::UnitIdentity unit;
  // The padded client name is expected back with each run of spaces collapsed to one, keeping a
  // single trailing space.
  unit.client = "  ACME   TEL    ";
  unit.hardwareWord = 0x4241;
  kad::test::InMemorySerial s({}, "RG", unit);
  auto& main = *s.h.main;
  FormBinder binder(main.form);
  main.form.root().setVisible(true);
  main["ButIniciar"].click();
  // Joining before the poll means identification has finished, so the fields already hold the
  // unit's values when the window is checked.
  main.serialConnection().joinConnectionThread();
  ASSERT_TRUE(test::waitUntil([&] {
    binder.applyPending();
    return binder.window()->isVisible();
  }));
  // Reads the text a named line edit currently shows.
  const auto text = [&](const char* name) { return qobject_cast<QLineEdit*>(binder.widget(name))->text().toStdString(); };
  EXPECT_EQ(text("EditNomeCliente"), "ACME TEL ");
  EXPECT_EQ(text("EditTipoHard"), "AB");
  EXPECT_EQ(text("EditCPU"), "12");
  save(binder.window(), "qt_serial_identified.png");
}

}  // namespace
}  // namespace kad::qt
