/*
 * Checks FormBinder, which builds Qt widgets from a ui::Form model and keeps the two in step.
 * Model changes, from any thread, reach the widgets only when the GUI thread runs its events or
 * applyPending is called, while operator input goes back through the model's rules and handlers
 * exactly once. Keys go to the form's shortcut handler before the focused control, and captions
 * get mnemonics from the letters still free. The BoundForm fixture builds one model window with a
 * control of each kind; tests set handlers or add controls first, then bind() creates the widgets.
 */
#include "form_binder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest/QTest>
#include <cstdlib>
#include <map>
#include <thread>

#include "qt_test_support.h"
#include "support/temp_dir.h"

namespace kad::qt {
namespace {

using test::waitUntil;
using ui::ControlKind;
using ui::Rect;

// A small window with a control of every kind, laid out like the program's windows.
class BoundForm : public ::testing::Test {
 protected:
  // The model is complete before any widget exists, so each test can still add handlers or
  // controls before bind().
  BoundForm() : form("TTestForm") {
    form.root().setCaption("Test form");
    form.root().setBounds({0, 0, 420, 320});
    // The hint becomes the button's tool tip.
    auto& go = form.add(ControlKind::Button, "ButIniciar", nullptr, {10, 10, 100, 25}, "Connect");
    go.setHint("F5");
    form.add(ControlKind::CheckBox, "chkAllPages", nullptr, {10, 40, 120, 17}, "All pages");
    auto& group = form.add(ControlKind::GroupBox, "GroupModo", nullptr, {220, 10, 190, 90}, "Link");
    // Children of the group take bounds relative to the group, not to the window.
    form.add(ControlKind::RadioButton, "RadioUSB", &group, {10, 20, 80, 17}, "USB");
    form.add(ControlKind::RadioButton, "RadioSerial", &group, {10, 40, 80, 17}, "Serial");
    form.add(ControlKind::RadioButton, "RadioEthernet", &group, {10, 60, 80, 17}, "Ethernet");
    auto& name = form.add(ControlKind::Edit, "EditNomeCliente", nullptr, {10, 65, 120, 21});
    // Upper case and the 16-character limit are model rules; typing "ab" ends as "AB" in the
    // typing test.
    name.setUpperCase(true);
    name.setMaxLength(16);
    // Silver is expected back as QColor(0xC0, 0xC0, 0xC0) in the edit's base colour.
    name.setColor(ui::colors::Silver);
    // The mask edit gets no colour of its own, so it keeps the application palette's base colour.
    form.add(ControlKind::MaskEdit, "MaskNSerie", nullptr, {140, 65, 70, 21}).setText("  .  .   ");
    auto& combo = form.add(ControlKind::ComboBox, "ComboDir", nullptr, {10, 95, 120, 21});
    combo.addItem("E1 pages");
    combo.addItem("T1 pages");
    form.add(ControlKind::ListBox, "ListStatus", nullptr, {10, 125, 250, 108});
    auto& bar = form.add(ControlKind::ProgressBar, "ProgressTotal", nullptr, {270, 125, 140, 17});
    // Position 50 of a maximum of 200 is the quarter the label beside it shows as 25%.
    bar.setMax(200);
    bar.setPosition(50);
    form.add(ControlKind::Label, "lblPorcTotal", nullptr, {270, 145, 40, 13}, "25%");
    auto& grid = form.add(ControlKind::StringGrid, "StringGrid", nullptr, {270, 165, 140, 68});
    grid.setColCount(2);
    grid.setRowCount(2);
    // setCell takes the column first: setCell(1, 0, "Yes") appears as the table item at row 0,
    // column 1.
    grid.setCell(0, 0, "GPS");
    grid.setCell(1, 0, "Yes");
    grid.setCell(0, 1, "VF");
    grid.setCell(1, 1, "No");
    form.add(ControlKind::Image, "ImageLogo", nullptr, {10, 240, 60, 60});
    // Empty bounds give a zero-sized widget, which is still built and can be found by name.
    auto& hidden = form.add(ControlKind::Button, "ButPaginas", nullptr, {}, "Write pages");
    hidden.setVisible(false);
    hidden.setEnabled(false);
    // The menu and its items become a menu bar and actions, reached through action(); the timer
    // gets no widget.
    auto& menu = form.add(ControlKind::Menu, "MainMenu1");
    auto& help = form.add(ControlKind::MenuItem, "Ajuda1", &menu, {}, "Help");
    form.add(ControlKind::MenuItem, "AjudadoKAD1", &help, {}, "Help topics");
    form.add(ControlKind::MenuItem, "Sobre1", &help, {}, "About");
    form.add(ControlKind::MenuItem, "Lingua1", &menu, {}, "English");
    form.add(ControlKind::Timer, "Conta_Tempo");
  }

  template <typename W>
  W* widget(std::string_view name) {
    // Null when no widget has that name or it is of another class; the failure names the control.
    auto* found = qobject_cast<W*>(binder->widget(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  void bind() {
    binder = std::make_unique<FormBinder>(form);
    // Focus and key tests need an active window, so binding waits until the window system reports
    // it.
    QApplication::setActiveWindow(binder->window());
    ASSERT_TRUE(waitUntil([&] { return binder->window()->isActiveWindow(); }));
  }

  ui::Form form;
  std::unique_ptr<FormBinder> binder;
};

TEST_F(BoundForm, InitialStateReachesTheWidgets) {
  bind();
  EXPECT_EQ(binder->window()->windowTitle(), "Test form");
  EXPECT_TRUE(binder->window()->isVisible());
  QMenuBar* bar = widget<QMenuBar>("MainMenu1");
  // The menu bar sits above the 420 by 320 client area, so the window is taller by the bar's
  // height.
  EXPECT_EQ(binder->window()->size(), QSize(420, 320 + bar->height()));

  // The caption gains an ampersand for its mnemonic; Connect's first letter was free.
  EXPECT_EQ(widget<QPushButton>("ButIniciar")->text(), "&Connect");
  EXPECT_EQ(widget<QPushButton>("ButIniciar")->geometry(), QRect(10, 10, 100, 25));
  EXPECT_EQ(widget<QPushButton>("ButIniciar")->toolTip(), "F5");
  EXPECT_EQ(widget<QCheckBox>("chkAllPages")->text(), "&All pages");
  EXPECT_EQ(widget<QGroupBox>("GroupModo")->title(), "Link");
  EXPECT_EQ(widget<QLabel>("lblPorcTotal")->text(), "25%");
  EXPECT_EQ(widget<QLineEdit>("MaskNSerie")->text(), "  .  .   ");
  EXPECT_EQ(widget<QProgressBar>("ProgressTotal")->maximum(), 200);
  EXPECT_EQ(widget<QProgressBar>("ProgressTotal")->value(), 50);
  EXPECT_EQ(widget<QComboBox>("ComboDir")->count(), 2);

  // Children of a group sit inside it, at their bounds within the group.
  auto* usb = widget<QRadioButton>("RadioUSB");
  EXPECT_EQ(usb->parentWidget(), binder->widget("GroupModo"));
  EXPECT_EQ(usb->geometry(), QRect(10, 20, 80, 17));

  auto* edit = widget<QLineEdit>("EditNomeCliente");
  EXPECT_EQ(edit->maxLength(), 16);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(widget<QLineEdit>("MaskNSerie")->palette().color(QPalette::Base),
            QApplication::palette(edit).color(QPalette::Base));

  auto* grid = widget<QTableWidget>("StringGrid");
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 1)->text(), "Yes");
  EXPECT_EQ(grid->item(1, 0)->text(), "VF");
  EXPECT_EQ(grid->rowHeight(0), 15);

  // A zero-sized hidden control is built, stays out of sight and cannot be used.
  auto* hidden = widget<QPushButton>("ButPaginas");
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_FALSE(hidden->isEnabled());
  EXPECT_EQ(hidden->size(), QSize(0, 0));

  ASSERT_NE(binder->action("Sobre1"), nullptr);
  EXPECT_EQ(binder->action("Sobre1")->text(), "&About");
  EXPECT_EQ(binder->action("Ajuda1")->menu()->actions().size(), 2);
  EXPECT_EQ(binder->widget("Conta_Tempo"), nullptr);
  EXPECT_EQ(binder->widget("NoSuchControl"), nullptr);

  QDir().mkpath(KAD_TEST_ARTIFACT_DIR);
  form["ListStatus"].addItem("Select the model and press F5.");
  // applyPending puts the new log line into the widget at once, so the picture below includes it.
  binder->applyPending();
  EXPECT_TRUE(binder->window()->grab().save(KAD_TEST_ARTIFACT_DIR "/qt_test_form.png"));
}

TEST_F(BoundForm, WorkerThreadChangesReachTheWidgetsOnTheGuiThread) {
  bind();
  // The worker changes only the model; the widgets belong to the GUI thread.
  std::thread worker([&] {
    form["ButIniciar"].setCaption("Cancel");
    form["ButIniciar"].setEnabled(false);
    form["chkAllPages"].setVisible(false);
    form["RadioSerial"].setChecked(true);
    form["EditNomeCliente"].setText("ACME");
    form["ProgressTotal"].setPosition(150);
    form["ListStatus"].addItem("Unit connected.");
    form["ComboDir"].setItemIndex(1);
    form["StringGrid"].setCell(1, 1, "Yes");
    form["lblPorcTotal"].setCaption("75%");
    form["Sobre1"].setEnabled(false);
    form.root().setCaption("Busy");
    form["ButIniciar"].setBounds({20, 12, 90, 30});
  });
  worker.join();
  // Nothing is touched until the GUI thread runs its events.
  EXPECT_EQ(widget<QPushButton>("ButIniciar")->text(), "&Connect");

  // Running the queued events applies every change made by the worker.
  QCoreApplication::processEvents();
  auto* go = widget<QPushButton>("ButIniciar");
  EXPECT_EQ(go->text(), "&Cancel");
  EXPECT_FALSE(go->isEnabled());
  EXPECT_EQ(go->geometry(), QRect(20, 12, 90, 30));
  EXPECT_FALSE(widget<QCheckBox>("chkAllPages")->isVisible());
  EXPECT_TRUE(widget<QRadioButton>("RadioSerial")->isChecked());
  EXPECT_EQ(widget<QLineEdit>("EditNomeCliente")->text(), "ACME");
  EXPECT_EQ(widget<QProgressBar>("ProgressTotal")->value(), 150);
  ASSERT_EQ(widget<QListWidget>("ListStatus")->count(), 1);
  EXPECT_EQ(widget<QListWidget>("ListStatus")->item(0)->text(), "Unit connected.");
  EXPECT_EQ(widget<QComboBox>("ComboDir")->currentIndex(), 1);
  EXPECT_EQ(widget<QComboBox>("ComboDir")->currentText(), "T1 pages");
  EXPECT_EQ(widget<QTableWidget>("StringGrid")->item(1, 1)->text(), "Yes");
  EXPECT_EQ(widget<QLabel>("lblPorcTotal")->text(), "75%");
  EXPECT_FALSE(binder->action("Sobre1")->isEnabled());
  EXPECT_EQ(binder->window()->windowTitle(), "Busy");
}

TEST_F(BoundForm, ManyWorkerChangesEndInTheModelsLastState) {
  bind();
  std::vector<std::thread> workers;
  // Four workers of 500 lines each make the 2000 lines waited for below, interleaved in whatever
  // order the threads ran.
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 500; ++i) {
        form["ListStatus"].addItem("line " + std::to_string(w) + "/" + std::to_string(i));
        form["ProgressTotal"].setPosition(i % 200);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // Set after every worker has joined, so 123 must win over any i % 200 value still queued.
  form["ProgressTotal"].setPosition(123);
  auto* list = widget<QListWidget>("ListStatus");
  ASSERT_TRUE(waitUntil([&] { return list->count() == 2000; }));
  const auto lines = form["ListStatus"].items();
  // Every 97th line of the widget is compared to the model's list, which fixes the order the
  // interleaving produced.
  for (int i = 0; i < list->count(); i += 97) EXPECT_EQ(list->item(i)->text().toStdString(), lines[i]);
  EXPECT_EQ(widget<QProgressBar>("ProgressTotal")->value(), 123);
}

TEST_F(BoundForm, UserClickOnCheckBoxFiresTheModelOnce) {
  int clicks = 0;
  form["chkAllPages"].onClick = [&] { ++clicks; };
  bind();
  auto* box = widget<QCheckBox>("chkAllPages");

  // QTest delivers the click synchronously, so the handler count is already 1 on the next line.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(form["chkAllPages"].checked());
  EXPECT_TRUE(box->isChecked());

  // The program unchecks it: the model fires the handler itself, the widget must not echo it.
  form["chkAllPages"].setChecked(false);
  QCoreApplication::processEvents();
  // The model's setChecked ran the handler itself, making 2; a third call would mean the widget
  // echoed it.
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box->isChecked());

  // A click the model refuses leaves the box as the model has it.
  form["chkAllPages"].setEnabled(false);
  QCoreApplication::processEvents();
  // The widget is re-enabled by hand so the click reaches a widget whose model has refused input.
  box->setEnabled(true);  // as if the refusal had not reached the widget yet
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box->isChecked());
}

TEST_F(BoundForm, RadioGroupStaysExclusive) {
  int serialClicks = 0;
  form["RadioSerial"].onClick = [&] { ++serialClicks; };
  bind();
  auto* usb = widget<QRadioButton>("RadioUSB");
  auto* serial = widget<QRadioButton>("RadioSerial");
  auto* ethernet = widget<QRadioButton>("RadioEthernet");
  auto checkedInWidgets = [&] { return std::vector<bool>{usb->isChecked(), serial->isChecked(), ethernet->isChecked()}; };

  // A known starting state: USB checked in the model and, after the events, in the widgets.
  form["RadioUSB"].setChecked(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(checkedInWidgets(), (std::vector<bool>{true, false, false}));

  QTest::mouseClick(serial, Qt::LeftButton);
  EXPECT_EQ(serialClicks, 1);
  EXPECT_FALSE(form["RadioUSB"].checked());
  EXPECT_TRUE(form["RadioSerial"].checked());
  EXPECT_EQ(checkedInWidgets(), (std::vector<bool>{false, true, false}));

  // Clicking the checked button again fires it but does not uncheck it.
  QTest::mouseClick(serial, Qt::LeftButton);
  EXPECT_EQ(serialClicks, 2);
  EXPECT_EQ(checkedInWidgets(), (std::vector<bool>{false, true, false}));

  // A check set from another thread still unchecks the others once the GUI thread runs its events.
  std::thread([&] { form["RadioEthernet"].setChecked(true); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(checkedInWidgets(), (std::vector<bool>{false, false, true}));
}

TEST_F(BoundForm, TypingGoesThroughTheModelsRules) {
  std::vector<std::string> changes;
  int exits = 0;
  int clicks = 0;
  auto& name = form["EditNomeCliente"];
  name.onChange = [&] { changes.push_back(name.text()); };
  name.onExit = [&] { ++exits; };
  name.onClick = [&] { ++clicks; };
  bind();
  auto* edit = widget<QLineEdit>("EditNomeCliente");
  edit->setFocus();
  ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));

  QTest::keyClicks(edit, "ab");
  // Each keystroke goes through the model: "a" is upper-cased to "A", then "AB", and the cursor
  // stays at the end.
  EXPECT_EQ(changes, (std::vector<std::string>{"A", "AB"}));
  EXPECT_EQ(edit->text(), "AB");
  EXPECT_EQ(edit->cursorPosition(), 2);

  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  // Moving the focus away runs the edit's exit handler once.
  widget<QPushButton>("ButIniciar")->setFocus();
  EXPECT_EQ(exits, 1);

  // Text the program sets is shown but is not typing: no second change.
  name.setText("XYZ");
  QCoreApplication::processEvents();
  EXPECT_EQ(edit->text(), "XYZ");
  // The model's setText runs onChange once, the third entry; the widget showing the new text adds
  // none.
  EXPECT_EQ(changes.size(), 3u);
}

// A disabled edit stays readable and can be selected (to copy a serial number), but nothing
// the operator does reaches the model; a disabled grid draws its names in the normal colour.
TEST_F(BoundForm, DisabledEditsAndGridStayReadable) {
  int changes = 0, exits = 0, doubleClicks = 0;
  auto& name = form["EditNomeCliente"];
  name.setText("ACME");
  name.onChange = [&] { ++changes; };
  name.onExit = [&] { ++exits; };
  name.onDblClick = [&] { ++doubleClicks; };
  // The mask edit and the grid are disabled before binding, the name edit after it from another
  // thread, so both paths are covered.
  form["MaskNSerie"].setEnabled(false);
  form["StringGrid"].setEnabled(false);
  bind();
  std::thread([&] { name.setEnabled(false); }).join();
  QCoreApplication::processEvents();

  auto* edit = widget<QLineEdit>("EditNomeCliente");
  // A disabled edit stays enabled in Qt but read-only, so its text can still be selected.
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));  // the program's colour stays
  EXPECT_EQ(edit->palette().color(QPalette::Text), QApplication::palette(edit).color(QPalette::Active, QPalette::Text));
  auto* serial = widget<QLineEdit>("MaskNSerie");
  EXPECT_TRUE(serial->isReadOnly());
  // Without a colour of its own, the disabled mask edit takes the palette's window colour as its
  // base.
  EXPECT_EQ(serial->palette().color(QPalette::Base), QApplication::palette(serial).color(QPalette::Window));

  edit->setFocus();
  ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
  QTest::keyClicks(edit, "xy");
  QTest::mouseDClick(edit, Qt::LeftButton);
  widget<QPushButton>("ButIniciar")->setFocus();
  EXPECT_EQ(edit->text(), "ACME");
  EXPECT_EQ(name.text(), "ACME");
  // Typing, the double click and the loss of focus all stay out of the model: every count is 0.
  EXPECT_EQ((std::vector<int>{changes, exits, doubleClicks}), (std::vector<int>{0, 0, 0}));

  // Enabled again, it is an ordinary edit.
  name.setEnabled(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(edit->isReadOnly());

  auto* grid = widget<QTableWidget>("StringGrid");
  EXPECT_FALSE(grid->isEnabled());
  // The disabled grid's text colour equals its active one, so its names stay as readable as when
  // enabled.
  EXPECT_EQ(grid->palette().color(QPalette::Disabled, QPalette::Text), grid->palette().color(QPalette::Active, QPalette::Text));
}

TEST(Mnemonics, FirstFreeLetterOfAWordThenAnyFreeLetter) {
  struct Case {
    const char* caption;
    const char* takenBefore;
    const char* shown;
    const char* takenAfter;
  };
  // The taken letters are lower case: "Cancel" with c taken gets its a; in "Start Communication"
  // both first letters are taken, so the next free letter t is used.
  const Case cases[] = {
      {"Connect", "", "&Connect", "c"},
      {"Cancel", "c", "C&ancel", "ca"},
      {"Start Communication", "sc", "S&tart Communication", "sct"},  // no free first letter of a word
      {"Save & Load", "", "&Save && Load", "s"},                        // a literal ampersand stays
      {"Estabelecer Conexão", "e", "Estabelecer &Conexão", "ec"},
      {"Ãõ", "", "Ãõ", ""},  // letters a keyboard's Alt rarely reaches get none
      {"-", "", "-", ""},
  };
  // withMnemonic updates the taken letters in place; withoutMnemonic must give the caption back.
  for (const Case& c : cases) {
    QString taken = c.takenBefore;
    EXPECT_EQ(withMnemonic(QString::fromUtf8(c.caption), taken).toStdString(), c.shown);
    EXPECT_EQ(taken.toStdString(), c.takenAfter) << c.caption;
    EXPECT_EQ(withoutMnemonic(QString::fromUtf8(c.shown)).toStdString(), c.caption);
  }
}

TEST_F(BoundForm, TabChainMnemonicsAndFieldNames) {
  form["ButIniciar"].setCaption("Start");
  form.add(ControlKind::Label, "Label4", nullptr, {140, 45, 60, 13}, "CLIENT:");
  bind();
  // Tab order follows this list, and its first member takes the focus when the window opens.
  binder->setTabChain({"ButIniciar", "EditNomeCliente", "MaskNSerie"});
  // Each field is named after its label or group: "CLIENT:" gives "CLIENT", and the label becomes
  // the edit's buddy.
  binder->nameFieldsAfterLabels({{"EditNomeCliente", "Label4"}, {"ListStatus", "GroupModo"}});
  // Hiding and showing the window again makes the focus go to the first of the chain as on
  // opening.
  form.root().setVisible(false);
  form.root().setVisible(true);
  QCoreApplication::processEvents();

  // The first of the chain has the focus, drawn from the start as after a Tab (the styles draw
  // a button's focus only in a window so marked); Tab goes on in the chain's order.
  auto* start = widget<QPushButton>("ButIniciar");
  ASSERT_TRUE(waitUntil([&] { return start->hasFocus(); }));
  EXPECT_TRUE(binder->window()->testAttribute(Qt::WA_KeyboardFocusChange));
  EXPECT_EQ(start->nextInFocusChain(), binder->widget("EditNomeCliente"));
  EXPECT_EQ(binder->widget("EditNomeCliente")->nextInFocusChain(), binder->widget("MaskNSerie"));
  // The menu bar chooses first ("Help", "English"), then the chain: "Start" keeps its S
  // before "Serial" is reached.
  EXPECT_EQ(binder->action("Ajuda1")->text(), "&Help");
  EXPECT_EQ(binder->action("Lingua1")->text(), "&English");
  EXPECT_EQ(start->text(), "&Start");
  // "Serial" has its S taken by Start and its e by English, so r is the first free letter;
  // "Ethernet" likewise gets t.
  EXPECT_EQ(widget<QRadioButton>("RadioSerial")->text(), "Se&rial");
  EXPECT_EQ(widget<QRadioButton>("RadioEthernet")->text(), "E&thernet");

  EXPECT_EQ(binder->widget("EditNomeCliente")->accessibleName(), "CLIENT");
  EXPECT_EQ(widget<QLabel>("Label4")->buddy(), binder->widget("EditNomeCliente"));
  EXPECT_EQ(binder->widget("ListStatus")->accessibleName(), "Link");
  // A new caption on the label renames the field once the events run.
  form["Label4"].setCaption("CLIENTE");
  QCoreApplication::processEvents();
  EXPECT_EQ(binder->widget("EditNomeCliente")->accessibleName(), "CLIENTE");
}

TEST_F(BoundForm, ComboBoxReportsChoiceDoubleClickAndExit) {
  int changes = 0, doubleClicks = 0, exits = 0;
  auto& combo = form["ComboDir"];
  combo.onChange = [&] { ++changes; };
  combo.onDblClick = [&] { ++doubleClicks; };
  combo.onExit = [&] { ++exits; };
  bind();
  auto* box = widget<QComboBox>("ComboDir");
  box->setCurrentIndex(1);
  // setCurrentIndex alone does not report a choice; the activated signal is what brings the index
  // and one change into the model.
  emit box->activated(1);  // what the popup does when the operator picks a line
  EXPECT_EQ(combo.itemIndex(), 1);
  EXPECT_EQ(combo.text(), "T1 pages");
  EXPECT_EQ(changes, 1);

  // The double click is delivered to the combo's line edit, where the operator's mouse lands.
  QTest::mouseDClick(box->lineEdit(), Qt::LeftButton);
  EXPECT_EQ(doubleClicks, 1);

  box->setFocus();
  ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
  widget<QPushButton>("ButIniciar")->setFocus();
  EXPECT_EQ(exits, 1);
}

// The arrow keys move the selection through a group as an exclusive group does, round from
// one end to the other and past a button out of reach; the button reached takes the focus
// and its handler runs once, the others' not at all.
TEST_F(BoundForm, ArrowKeysSelectTheNextRadioButtonOfTheGroupOnce) {
  const std::vector<std::string> names{"RadioUSB", "RadioSerial", "RadioEthernet"};
  std::map<std::string, int> clicks;
  for (const auto& name : names) form[name].onClick = [&clicks, name] { ++clicks[name]; };
  bind();
  struct Case {
    const char* what;
    const char* from;
    Qt::Key key;
    const char* outOfReach;  // disabled or hidden, as `hide` says; null: none
    bool hide;
    const char* selected;
  };
  // The moves wrap: Up from the first button reaches the last, Down from the last reaches the
  // first.
  const Case cases[] = {
      {"Down", "RadioUSB", Qt::Key_Down, nullptr, false, "RadioSerial"},
      {"Right", "RadioUSB", Qt::Key_Right, nullptr, false, "RadioSerial"},
      {"Left", "RadioSerial", Qt::Key_Left, nullptr, false, "RadioUSB"},
      {"Up from the first", "RadioUSB", Qt::Key_Up, nullptr, false, "RadioEthernet"},
      {"Down from the last", "RadioEthernet", Qt::Key_Down, nullptr, false, "RadioUSB"},
      {"past a disabled one", "RadioUSB", Qt::Key_Down, "RadioSerial", false, "RadioEthernet"},
      {"past a hidden one", "RadioEthernet", Qt::Key_Up, "RadioSerial", true, "RadioUSB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from all three buttons enabled and visible, then puts one out of reach.
    for (const auto& name : names) {
      form[name].setEnabled(true);
      form[name].setVisible(true);
    }
    if (c.outOfReach && c.hide) form[c.outOfReach].setVisible(false);
    if (c.outOfReach && !c.hide) form[c.outOfReach].setEnabled(false);
    form[c.from].setChecked(true);
    // applyPending brings the widgets in line with the model before the focus is set.
    binder->applyPending();
    // Cleared after setChecked, whose own handler call is not part of what is measured.
    clicks.clear();
    binder->widget(c.from)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return binder->widget(c.from)->hasFocus(); }));

    QTest::keyClick(binder->widget(c.from), c.key);
    binder->applyPending();
    // Exactly one handler call, on the button reached, and none on the others.
    EXPECT_EQ(clicks, (std::map<std::string, int>{{c.selected, 1}}));
    for (const auto& name : names) {
      EXPECT_EQ(form[name].checked(), name == c.selected) << name;
      EXPECT_EQ(qobject_cast<QRadioButton*>(binder->widget(name))->isChecked(), name == c.selected) << name;
    }
    EXPECT_TRUE(binder->widget(c.selected)->hasFocus());
  }
}

struct KeyCase {
  const char* control;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool formTakesIt;
  ui::Key expectedKey;
  unsigned expectedModifiers;
};

class KeyRouting : public BoundForm, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRouting, FormSeesKeysFirstThenTheFocusedControl) {
  const KeyCase& c = GetParam();
  std::vector<std::pair<ui::Key, unsigned>> formKeys;
  std::vector<std::pair<ui::Key, unsigned>> controlKeys;
  // Returning true means the form takes the key, and it does not go on to the control.
  form.onShortCut = [&](ui::Key key, unsigned modifiers) {
    formKeys.emplace_back(key, modifiers);
    return c.formTakesIt;
  };
  // The control's handler must see the key once, and only when the form let it pass.
  form[c.control].onKeyDown = [&](ui::Key key, unsigned modifiers) { controlKeys.emplace_back(key, modifiers); };
  bind();
  binder->widget(c.control)->setFocus();
  ASSERT_TRUE(waitUntil([&] { return binder->widget(c.control)->hasFocus(); }));

  QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
  const std::vector<std::pair<ui::Key, unsigned>> expected{{c.expectedKey, c.expectedModifiers}};
  EXPECT_EQ(formKeys, expected);
  if (c.formTakesIt) EXPECT_TRUE(controlKeys.empty());
  else EXPECT_EQ(controlKeys, expected);  // exactly once, however far the key travels up
}

// F5 is taken by the form; Escape passes through the edit; Return becomes ui::Key::Enter;
// Ctrl+Shift keeps both modifiers; Alt+Z becomes Key::Other with Alt.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyRouting,
    ::testing::Values(KeyCase{"EditNomeCliente", Qt::Key_F5, Qt::NoModifier, true, ui::Key::F5, ui::NoModifier},
                      KeyCase{"EditNomeCliente", Qt::Key_Escape, Qt::NoModifier, false, ui::Key::Escape, 0},
                      KeyCase{"ComboDir", Qt::Key_Return, Qt::NoModifier, false, ui::Key::Enter, 0},
                      KeyCase{"ListStatus", Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier, false, ui::Key::F9,
                              ui::Ctrl | ui::Shift},
                      KeyCase{"ListStatus", Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, true, ui::Key::F12,
                              ui::Ctrl | ui::Shift},
                      KeyCase{"ButIniciar", Qt::Key_F1, Qt::NoModifier, false, ui::Key::F1, 0},
                      KeyCase{"StringGrid", Qt::Key_Z, Qt::AltModifier, false, ui::Key::Other, ui::Alt}));

// Renders a widget and returns the colour at a point of it.
QColor pixelAt(QWidget* widget, QPoint point) { return widget->grab().toImage().pixelColor(point); }

// True when some pixel of the area is that colour; glyph edges are smoothed, so each
// channel may be off by a little.
bool hasColour(QWidget* widget, QRect area, QColor colour) {
  // Any channel within 47 matches: seen (30, 30, 250) counts as blue (0, 0, 255), since 30 and 5
  // are both below 48.
  const QImage image = widget->grab().toImage();
  // The area's top to bottom and left to right are inclusive, so every pixel of the rectangle is
  // tried.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor seen = image.pixelColor(x, y);
      if (std::abs(seen.red() - colour.red()) < 48 && std::abs(seen.green() - colour.green()) < 48 &&
          std::abs(seen.blue() - colour.blue()) < 48)
        return true;
    }
  }
  return false;
}

TEST_F(BoundForm, ListLinesTakeTheirColoursFromTheDrawHandler) {
  auto& log = form["ListStatus"];
  log.onDrawItem = [](int index) {
    return index == 0 ? ui::ItemStyle{ui::colors::White, ui::colors::Blue}
                      : ui::ItemStyle{ui::colors::Black, ui::colors::Lime};
  };
  log.addItem("IIIII ERROR");
  log.addItem("IIIII OK");
  bind();
  QWidget* viewport = widget<QListWidget>("ListStatus")->viewport();
  // Three pixels in from the right edge, clear of the text, the pixel shows a line's background.
  const int right = viewport->width() - 3;
  EXPECT_EQ(pixelAt(viewport, {right, 6}), QColor(0, 0, 255));
  EXPECT_EQ(pixelAt(viewport, {right, 13 + 6}), QColor(0, 255, 0));
  // Each line is 13 pixels high, its text in the handler's colour.
  EXPECT_EQ(pixelAt(viewport, {right, 12}), QColor(0, 0, 255));
  EXPECT_EQ(pixelAt(viewport, {right, 13}), QColor(0, 255, 0));
  // The rectangle is x, y, width, height, so rows 0 to 11 of the first line hold its white text.
  EXPECT_TRUE(hasColour(viewport, {2, 0, 40, 12}, QColor(255, 255, 255)));
  EXPECT_TRUE(hasColour(viewport, {2, 13, 40, 12}, QColor(0, 0, 0)));
  // The second line's text is black, and no white shows anywhere in it.
  EXPECT_FALSE(hasColour(viewport, {2, 13, 40, 12}, QColor(255, 255, 255)));
}

TEST_F(BoundForm, ListTopLineFollowsTheModelAndTheOperator) {
  auto& log = form["ListStatus"];
  bind();
  for (int i = 0; i < 40; ++i) log.addItem("line " + std::to_string(i));
  log.setTopIndex(25);
  QCoreApplication::processEvents();
  auto* list = widget<QListWidget>("ListStatus");
  EXPECT_EQ(list->verticalScrollBar()->value(), 25);
  EXPECT_EQ(list->indexAt(QPoint(5, 2)).row(), 25);

  list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(log.topIndex(), 24);

  // Clearing the model's lines empties the widget once the events run.
  log.clearItems();
  QCoreApplication::processEvents();
  EXPECT_EQ(list->count(), 0);
}

// A log line wider than the list shows whole in its tooltip; a line that fits has none.
TEST_F(BoundForm, ALogLineCutAtTheListsEdgeShowsWholeInItsTooltip) {
  auto& log = form["ListStatus"];
  const std::string longLine = "Unit as read: client \"ACME TEL\", serial number \"200/12.34.567\", modules: "
                               "Frame Relay, PPP, MFC-R2, VT100, X.25, HDLC-CISCO, DTMF, ISDN, ETHERNET";
  log.addItem("Operation complete.");
  log.addItem(longLine);
  bind();
  auto* list = widget<QListWidget>("ListStatus");
  list->window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  const auto tooltipAt = [&](int row) {
    const QPoint at = list->visualItemRect(list->item(row)).topLeft() + QPoint(5, 5);
    // The help event is sent synchronously, so the tool tip is visible on return when the line has
    // one.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // The short first line fits, so it has no tool tip.
  EXPECT_EQ(tooltipAt(0), QString());
  EXPECT_EQ(tooltipAt(1), QString::fromStdString(longLine));
}

TEST_F(BoundForm, GridCellsTakeTheirColoursAndReportDoubleClicks) {
  auto& grid = form["StringGrid"];
  grid.onDrawCell = [&grid](int col, int row) {
    // The handler gets column then row: "Yes" is table item (0, 1) and "No" is item (1, 1); "GPS"
    // at (0, 0) keeps the default style.
    if (grid.cell(col, row) == "Yes") return ui::ItemStyle{ui::colors::White, ui::colors::Blue};
    if (grid.cell(col, row) == "No") return ui::ItemStyle{ui::colors::White, ui::colors::Red};
    return ui::ItemStyle{};
  };
  int doubleClicks = 0;
  grid.onDblClick = [&] { ++doubleClicks; };
  bind();
  auto* table = widget<QTableWidget>("StringGrid");
  const QRect yes = table->visualItemRect(table->item(0, 1));
  const QRect no = table->visualItemRect(table->item(1, 1));
  const QRect plain = table->visualItemRect(table->item(0, 0));
  // Three pixels in from a cell's bottom-right corner is background, away from its text.
  EXPECT_EQ(pixelAt(table->viewport(), yes.bottomRight() - QPoint(3, 3)), QColor(0, 0, 255));
  EXPECT_EQ(pixelAt(table->viewport(), no.bottomRight() - QPoint(3, 3)), QColor(255, 0, 0));
  EXPECT_NE(pixelAt(table->viewport(), plain.bottomRight() - QPoint(3, 3)), QColor(0, 0, 255));

  // The double click on the "No" cell runs the grid's handler once.
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, no.center());
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(BoundForm, MenuItemsClickAndShowTheModelsState) {
  int abouts = 0;
  form["Sobre1"].onClick = [&] { ++abouts; };
  bind();
  QAction* about = binder->action("Sobre1");
  QAction* language = binder->action("Lingua1");
  // Not checkable before the model sets a check mark.
  EXPECT_FALSE(language->isCheckable());

  about->trigger();
  EXPECT_EQ(abouts, 1);

  form["Lingua1"].setChecked(true);
  form["Ajuda1"].setVisible(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(language->isChecked());
  EXPECT_FALSE(binder->action("Ajuda1")->isVisible());

  // The handler, not the toolkit, decides the check mark: triggering leaves it as it is.
  language->trigger();
  // A checkable QAction toggles on trigger; the mark stays because the model, not the action, owns
  // it.
  EXPECT_TRUE(language->isChecked());
}

TEST_F(BoundForm, ImageShowsItsFileWhenItExists) {
  kad::test::TempDir dir;
  const QString path = QString::fromStdString((dir.path() / "logo.png").string());
  QImage picture(30, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(path));
  bind();
  auto* image = widget<QLabel>("ImageLogo");
  // No picture before any file is set, and a missing file clears the picture again.
  EXPECT_TRUE(image->pixmap().isNull());

  form["ImageLogo"].setImageFile(path.toStdString());
  QCoreApplication::processEvents();
  EXPECT_FALSE(image->pixmap().isNull());

  form["ImageLogo"].setImageFile((dir.path() / "missing.png").string());
  QCoreApplication::processEvents();
  EXPECT_TRUE(image->pixmap().isNull());
}

TEST_F(BoundForm, ClosingTheWindowRunsTheCloseHandler) {
  bind();
  int closes = 0;
  binder->onClose = [&] { ++closes; };
  binder->window()->close();
  // Closing the window runs the binder's close handler once and hides the model's root too.
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form.root().visible());
  EXPECT_FALSE(binder->window()->isVisible());

  // Making the root visible in the model opens the window again.
  form.root().setVisible(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(binder->window()->isVisible());
}

// A window its form shows before it is bound (a prompt opened by a worker while the window
// binding it was still to come) shows at once with the flags it was bound with.
TEST_F(BoundForm, AFormVisibleBeforeBindingShowsWithItsWindowFlags) {
  form.root().setVisible(true);
  // The root is already visible, so the window shows as soon as it is bound, with the Tool type
  // from the flags.
  binder = std::make_unique<FormBinder>(form, Qt::Tool | Qt::WindowTitleHint);
  QCoreApplication::processEvents();
  EXPECT_TRUE(binder->window()->isVisible());
  EXPECT_EQ(binder->window()->windowType(), Qt::Tool);
}

TEST_F(BoundForm, ModelOutlivesItsBinder) {
  bind();
  form["ButIniciar"].setCaption("queued before the binder goes");
  // The caption change is still queued when the binder goes, and the next comes from another
  // thread after it.
  binder.reset();
  std::thread([&] { form["ButIniciar"].setCaption("after"); }).join();
  QCoreApplication::processEvents();
  // Nothing reached destroyed widgets, and the model keeps the last caption it was given.
  EXPECT_EQ(form["ButIniciar"].caption(), "after");
}

}  // namespace
}  // namespace kad::qt
