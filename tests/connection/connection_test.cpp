/*
 * Tests for the connect button, the sequence of connection states, and the link interface, each
 * driven through the main window object `m` and the harness `h`. A test sets controls and answers
 * to the dialogs it expects, presses connect, cancel or end, and then checks the log lines, which
 * controls are enabled and what the connection reports. The fixtures supply the profile, the
 * selected model and the simulated unit. The last test plugs in a hand-written link to show that
 * the connection only talks to a link through `UnitLink`.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "support/kad_harness.h"
#include "support/usb_fixture.h"

namespace kad {
namespace {

using test::UsbFixture;

// Each case must be refused before anything starts. It sets a profile, a model, an optional ticked
// option and the loader flag, expects one message answered No, and then checks that the log is
// unchanged and that the model and connect controls are still usable.
TEST(ConnectButton, PreChecksThatStopTheClickChangeAndLogNothing) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    const char* option;  // ticked before the click
    bool loaderMode;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"Cliente", EquipmentModel::E1, nullptr, true, "This module is only available for serial connection"},
      {"Engenharia", EquipmentModel::DSL2, nullptr, false, "You must select one of the options."},
      {"Engenharia", EquipmentModel::E1, "chkApagar", false, "THE CALIBRATION IS GOING TO BE ERASED!"},
      {"Engenharia", EquipmentModel::TIMSK, "chkGravComPagCalib", false, "save the calibration page"},
      {"RG", EquipmentModel::TIM, "chkGravComPagCalib", false, "save the calibration page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    UsbFixture f(c.profile);
    auto& m = f.start(c.model);
    // A null option leaves every checkbox as the fixture set it.
    if (c.option) m[c.option].setChecked(true);
    m.connectionFlags().loaderMode = c.loaderMode;
    // The log is copied before the click, so the equality check below proves the refused click
    // added no line.
    const auto before = f.h.log();
    f.h.dialogs.expectMessage(c.message, ui::Answer::No);
    m.connection().ButIniciarClick();
    EXPECT_EQ(f.h.log(), before);
    EXPECT_TRUE(m["ButIniciar"].enabled());
    EXPECT_TRUE(m["RadioE1"].enabled());
  }
}

TEST(ConnectButton, LogHeaderAndLockedControls) {
  UsbFixture f;
  // A stored serial port is present on purpose, so the header checks show that USB mode ignores
  // it.
  f.h.writeFile("KAD.ini", "[Config]\nPort=3\n");
  auto& m = f.start();
  // The no-op handler means connecting cannot go on into a page write, which leaves the
  // just-connected state in place for the checks below.
  m["ButPaginas"].onClick = [] {};
  f.plugIn();
  f.connect();
  const auto log = f.h.log();
  // The search skips the first two start lines, and the header begins after the first empty line
  // that follows them.
  const auto header = std::find(log.begin() + 2, log.end(), "");
  ASSERT_NE(header, log.end());
  EXPECT_EQ(*(header + 1), "Unit: RQV527E1");
  EXPECT_EQ(*(header + 2), "Communication Mode: USB");  // no port line on USB
  EXPECT_EQ(*(header + 3), "KAD waiting. Connect the unit in the USB port!");
  for (const char* locked : {"RadioE1", "RadioFirmCpu206", "RadioSerial", "RadioUSB", "RadioCOM8", "Lingua1",
                             "chkSincDataHora", "chkSelModulos", "chkPageX", "chkAllPages", "EditPag"}) {
    EXPECT_FALSE(m[locked].enabled()) << locked;
  }
  EXPECT_TRUE(m["chkAllPages"].checked());
  // Nothing has been read yet, so total progress stays at zero.
  EXPECT_EQ(m.progress().read().total.position, 0);

  // "Cancelar" ends the connection and gives the controls back.
  m["ButCancelar"].click();
  f.expectIdleWindow();
  for (const char* model : {"RadioE1", "RadioFirmCpu206"}) EXPECT_TRUE(m[model].enabled()) << model;
  EXPECT_TRUE(m["Lingua1"].enabled());
  EXPECT_EQ(m["StringGrid"].rowCount(), 1);
  EXPECT_FALSE(m["StringGrid"].enabled());
  EXPECT_EQ(m["EditNomeCliente"].text(), "");
}

// With `chkSelModulos` ticked on an E1, connecting stops short of clicking `ButPaginas` and leaves
// it enabled for the operator, so `writeStarted` stays false.
TEST(ConnectButton, SelectModulesOnE1WaitsForTheOperator) {
  UsbFixture f;
  auto& m = f.start();
  bool writeStarted = false;
  m["ButPaginas"].onClick = [&] { writeStarted = true; };
  m["chkSelModulos"].setChecked(true);
  f.plugIn();
  f.connect();
  EXPECT_FALSE(writeStarted);
  EXPECT_TRUE(m["ButPaginas"].enabled());
}

// In the engineering build, Aqua marks a value taken from the unit and Lime marks an operator
// edit. `EndConnection` turns the field back to Aqua and keeps the unit's text.
TEST(ConnectButton, EngineeringKeepsOperatorEditedFieldsAtTheEnd) {
  UsbFixture f("Engenharia");
  auto& m = f.start();
  m["chkAllPages"].setChecked(true);
  f.plugIn();
  f.connect();
  EXPECT_EQ(m["EditNomeCliente"].color(), ui::colors::Aqua);  // filled from the unit
  m["EditNomeCliente"].setColor(ui::colors::Lime);             // the operator edited it
  m.connection().EndConnection();
  EXPECT_EQ(m["EditNomeCliente"].color(), ui::colors::Aqua);
  EXPECT_EQ(m["EditNomeCliente"].text(), "ACME TEL");
  EXPECT_EQ(m["EditTipoHard"].text(), "");  // cleared for E1 even here
  EXPECT_TRUE(m["chkAllPages"].enabled());
  f.expectIdleWindow();
  // Only the first end after a connect does the work.
  const auto lines = f.h.log().size();
  m.connection().EndConnection();
  EXPECT_EQ(f.h.log().size(), lines);
}

// A front end follows the connection through its states; every road ends idle, and only once
// nothing is left running.
TEST(ConnectionState, AnUploadAndAUnitNotFoundEachPassThroughTheirStatesToIdle) {
  struct Case {
    const char* what;
    bool plugged;
    std::vector<ConnectionState> states;
  };
  using S = ConnectionState;
  // A plugged unit goes through all five states. Without a unit, the run skips Identified and
  // Writing and goes from Connecting straight to Ending.
  for (const Case& c : {Case{"completed", true, {S::Connecting, S::Identified, S::Writing, S::Ending, S::Idle}},
                        Case{"no unit", false, {S::Connecting, S::Ending, S::Idle}}}) {
    SCOPED_TRACE(c.what);
    UsbFixture f;
    if (c.plugged) f.plugIn();
    auto& m = f.start();
    // The state handler can run on the upload thread as well as the main thread, so each push is
    // done under the lock.
    std::mutex mutex;
    std::vector<ConnectionState> seen;
    m.connection().onStateChange = [&](ConnectionState state) {
      std::lock_guard lock(mutex);
      seen.push_back(state);
    };
    if (c.plugged) {
      f.connect();
      f.h.dialogs.expectMessage("Operation complete.");
      f.upload();
    } else {
      f.h.dialogs.expectMessage("Plug the USB in the unit");
      f.h.dialogs.expectMessage("The unit was not found.");
      m.connection().ButIniciarClick();
    }
    EXPECT_EQ(seen, c.states);
    EXPECT_EQ(m.connection().state(), S::Idle);
    EXPECT_EQ(m.connection().lastOutcome(), c.plugged ? UploadOutcome::Completed : UploadOutcome::Failed);
  }
}

// A link of a kind the program does not ship: what the connection asks of it, in order.
class FakeLink final : public UnitLink {
 public:
  explicit FakeLink(bool unitTakesThePlan) : unitTakesThePlan_(unitTakesThePlan) {}

  void logHeader() override { calls.push_back("header"); }
  void connect(ConnectionSteps& connection, EquipmentModel) override {
    calls.push_back("connect");
    connection_ = &connection;
    connection.unitIdentified();
  }
  // The row's mode, 3, reaches `plan.link` unchanged, which gives the entry "before 3".
  void beforeUpload(const UploadPlan& plan) override { calls.push_back("before " + std::to_string(static_cast<int>(plan.link))); }
  bool checkBeforeUpload(const UploadPlan&) override {
    calls.push_back("check");
    return true;
  }
  bool upload(const UploadPlan&) override {
    calls.push_back("upload");
    // Uses the pointer saved in `connect`, so `upload` must come after `connect`. On success the
    // link itself ends the connection before returning true.
    if (unitTakesThePlan_) connection_->EndConnection();
    return unitTakesThePlan_;
  }
  void close() override { calls.push_back("close"); }

  std::vector<std::string> calls;  // written on the main and the upload thread, read after the join

 private:
  bool unitTakesThePlan_;
  ConnectionSteps* connection_ = nullptr;
};

// A fourth link needs its connection object and one row, nothing else: the connection runs on
// it from the connect button to the end, with the window's header, boxes and result.
TEST(LinkInterface, AConnectionRunsOnALinkAddedByItsObjectAndOneRow) {
  struct Case {
    bool unitTakesThePlan;
    UploadOutcome outcome;
    const char* box;
  };
  for (const Case& c : {Case{true, UploadOutcome::Completed, "Operation complete."},
                        Case{false, UploadOutcome::Failed, "Error while uploading"}}) {
    SCOPED_TRACE(c.box);
    FakeLink fake(c.unitTakesThePlan);  // outlives the window, as a shipped link does
    test::KadHarness h;
    auto& m = h.startIdle();
    // Mode 3 is not one of the shipped links. The label "Infrared" is what later shows up in the
    // header line and in KAD.ini.
    const LinkRow row{static_cast<LinkMode>(3), "Infrared", "", "infrared", "infrared"};
    m.connection().addLink(row, fake);
    m.links().select(row);

    // Because the fake reports identification inside `connect`, the state is already Identified
    // when `pressConnect` returns.
    m.pressConnect();
    EXPECT_EQ(m.connection().state(), ConnectionState::Identified);
    const auto log = h.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "Communication Mode: Infrared");
    EXPECT_NE(h.readFile("KAD.ini").find("Mode=Infrared"), std::string::npos);
    EXPECT_FALSE(m["RadioUSB"].enabled());

    h.dialogs.expectMessage(c.box);
    // An empty plan is enough for the fake. Joining the thread means every call and the final
    // result are in place before the checks run.
    m.connection().startUploadThread({});
    m.connection().joinUploadThread();
    // `close` comes last in both cases, whether the upload succeeds or fails.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"header", "connect", "before 3", "check", "upload", "close"}));
    ASSERT_TRUE(m.connection().lastResult());
    EXPECT_EQ(m.connection().lastResult()->outcome, c.outcome);
    EXPECT_EQ(m.connection().state(), ConnectionState::Idle);
    EXPECT_TRUE(m["ButIniciar"].enabled());
    const auto shown = h.dialogs.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().text.find(c.box), std::string::npos) << shown.back().text;
  }
}

}  // namespace
}  // namespace kad
