// "Estabelecer Conexão" on the serial link: the switch-on prompt, the handshake, the unit's
// identity and modules, and the customer build's own "Gravar páginas", against the simulated
// unit on an in-memory line and on a pseudo-terminal.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "serial_line.h"
#include "support/environment.h"
#include "support/in_memory_unit_line.h"
#include "support/pty_pair.h"

namespace kad {
namespace {

using test::InMemorySerial;
using namespace std::chrono_literals;

bool logHas(const test::KadHarness& h, const std::string& line) {
  const auto log = h.log();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Presses F5 and waits for the connection thread to be done with the unit.
void connectAndWait(TKadMain& m) {
  m["ButIniciar"].click();
  m.serialConnection().joinConnectionThread();
}

TEST(SerialConnection, ShowsTheUnitsIdentityAsTheWindowKeepsIt) {
  struct Case {
    const char* what;
    std::optional<std::uint16_t> hardwareWord;
    std::string hardwareText;
  };
  for (const Case& c : {Case{"two letters", 0x4241, "AB"}, Case{"one letter", 0x0041, "A"},
                        Case{"a zero low byte", 0x4100, ""}, Case{"a blank", 0x0020, "???"},
                        Case{"old unit", 0x8B00, "???"}}) {
    SCOPED_TRACE(c.what);
    unitsim::UnitIdentity unit;
    unit.client = "  ACME   TEL    ";
    unit.serial = "12.34.567";
    unit.versions = "12-34-56";
    unit.hardwareWord = c.hardwareWord;
    unit.moduleWord = 0x4567;
    InMemorySerial s({}, "RG", unit);
    auto& m = *s.h.main;
    connectAndWait(m);
    EXPECT_EQ(m["EditNomeCliente"].text(), "ACME TEL ");
    EXPECT_EQ(m["MaskNSerie"].text(), "12.34.567");
    EXPECT_EQ(m["EditTipoHard"].text(), c.hardwareText);
    EXPECT_EQ(m["EditCPU"].text(), "12");
    EXPECT_EQ(m["EditEquip"].text(), "34");
    EXPECT_EQ(m["EditBateria"].text(), "56");
    EXPECT_EQ(m.unitChecks().identity().UnitFamilyCode, 200);
    EXPECT_EQ(m.personal().data().calibrationWords, (CalibrationWords{0x1234, 0x5678}));
    EXPECT_EQ(m.personal().data().moduleWord, 0x4567) << "the unit's modules are kept for the upload";
    EXPECT_EQ(m.personal().data().unitWords112To127[0], unitsim::moduleAreaWord(112));
    EXPECT_TRUE(logHas(s.h, "Data successfully obtained!"));
    const auto com1 = m.links().comPortDevicePath(1);  // this PC's first serial device, if it has one
    EXPECT_TRUE(logHas(s.h, "Port: COM1" + (com1.empty() ? std::string() : " (" + com1.string() + ")")))
        << "with no port stored yet the line names the port that is opened";
    EXPECT_EQ(m.progress().read().total.position, m.progress().read().total.max);
    // Identified: the grid and "Gravar páginas" are the operator's; the repair shop writes by hand.
    EXPECT_TRUE(m["StringGrid"].enabled());
    EXPECT_TRUE(m["ButPaginas"].enabled());
    EXPECT_FALSE(m["ButIniciar"].enabled());
    EXPECT_TRUE(m["ButCancelar"].enabled());
    EXPECT_TRUE(m.form.root().enabled());
    EXPECT_FALSE(m.switchOnPrompt.root().visible());
  }
}

// The start lines and the connection header name the unit, the link and the port chosen in
// this run, and the device opened behind the port, even where KAD.ini cannot keep a choice and
// still names those of an earlier run.
TEST(SerialConnection, TheHeaderNamesTheChoicesOfThisRunWhenKadIniCannotKeepThem) {
  test::setEnvironment("KAD_COM3", "/dev/ttyUSB-kad3");
  InMemorySerial s({}, "RG");
  s.h.writeFile("KAD.ini", "[Config]\nUnit=RQV638TIM\nMode=Ethernet\nPort=1\n");
  std::filesystem::create_directory(s.h.programDir() / ("KAD.ini.tmp" + std::to_string(::getpid())));
  s.startProgram();
  auto& m = *s.h.main;
  m.links().RadioCOMClick(3);
  connectAndWait(m);
  test::unsetEnvironment("KAD_COM3");
  EXPECT_EQ(s.trace->openedDevice, "/dev/ttyUSB-kad3");
  EXPECT_NE(s.h.readFile("KAD.ini").find("Mode=Ethernet"), std::string::npos) << "the file kept the earlier run's";
  const auto log = s.h.log();
  const auto lineAfter = [&](const std::string& line) {
    const auto at = std::find(log.begin(), log.end(), line);
    return at == log.end() || at + 1 == log.end() ? std::string("<none>") : at[1];
  };
  EXPECT_EQ(lineAfter("Unit: RQV527E1"), "Communication Mode: USB") << "the start lines";
  const auto header = std::find(log.begin(), log.end(), "Communication Mode: Serial");
  ASSERT_NE(header, log.end());
  ASSERT_NE(header + 1, log.end());
  EXPECT_EQ(header[-1], "Unit: RQV527E1");
  EXPECT_EQ(header[1], "Port: COM3 (/dev/ttyUSB-kad3)");
}

TEST(SerialConnection, AnOperatorsFieldKeepsTheOperatorsText) {
  unitsim::UnitIdentity unit;
  unit.client = "UNIT NAME";
  InMemorySerial s({}, "Engenharia", unit);
  auto& m = *s.h.main;
  m.selectModel(EquipmentModel::E1);
  m["RadioSerial"].setChecked(true);
  m["chkAllPages"].setChecked(true);
  m["EditNomeCliente"].setText("TYPED");  // as the operator types it
  m["EditCPU"].setText("99");
  connectAndWait(m);
  EXPECT_EQ(m["EditNomeCliente"].text(), "TYPED");
  EXPECT_EQ(m["EditCPU"].text(), "99");
  EXPECT_EQ(m["EditEquip"].text(), "34");
  EXPECT_EQ(m["EditEquip"].color(), ui::colors::Aqua) << "the engineering build marks the unit's values";
}

TEST(SerialConnection, TheCustomerBuildGoesOnToWritePagesWithoutAClick) {
  InMemorySerial s;
  auto& m = *s.h.main;
  // The write preparation starts and finds no page set in an empty program folder.
  s.h.dialogs.expectMessage("It is necessary to update the files", ui::Answer::No);
  s.h.dialogs.expectMessage("user.tag was not found");
  connectAndWait(m);
  EXPECT_TRUE(logHas(s.h, "Communication established."));
  EXPECT_TRUE(s.h.dialogs.allAnswered());
  EXPECT_TRUE(m["ButIniciar"].enabled()) << "the preparation ended the connection";
  EXPECT_TRUE(logHas(s.h, "Serial connection closed."));
}

TEST(SerialConnection, HandshakeAndIdentityFailuresEndTheConnection) {
  struct Case {
    unitsim::SerialFault::Kind fault;
    const char* logLine;
    const char* box;  // null: none
    FailureReason reason;
  };
  for (const Case& c : {Case{unitsim::SerialFault::Kind::RefuseHandshake,
                             "Communication failed! Check if the KAD version is compatible with your unit.", nullptr,
                             FailureReason::HandshakeRefused},
                        Case{unitsim::SerialFault::Kind::WrongFamily, "An error ocurred while obtaining the unit's data.",
                             "An error ocurred while obtaining the unit's data.", FailureReason::WrongModel}}) {
    SCOPED_TRACE(c.logLine);
    InMemorySerial s({c.fault});
    auto& m = *s.h.main;
    // The model check refuses a TIM unit for the E1 selected.
    if (c.fault == unitsim::SerialFault::Kind::WrongFamily) s.h.dialogs.expectMessage(m.text(TextId::MsgErrConnTIMSelE1));
    if (c.box) s.h.dialogs.expectMessage(c.box);
    // A failure with no error box is passed on as a failure (kad-cli's standard error).
    std::vector<std::string> failures;
    m.statusLog().setFailureListener([&](const std::string& line) { failures.push_back(line); });
    connectAndWait(m);
    EXPECT_TRUE(logHas(s.h, c.logLine));
    EXPECT_EQ(failures, c.box ? std::vector<std::string>{} : std::vector<std::string>{c.logLine});
    EXPECT_TRUE(logHas(s.h, "Serial connection closed."));
    EXPECT_TRUE(s.h.dialogs.allAnswered());
    EXPECT_TRUE(m["ButIniciar"].enabled());
    EXPECT_TRUE(m.form.root().enabled());
    EXPECT_FALSE(m.switchOnPrompt.root().visible());
    const auto result = m.connection().lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UploadOutcome::Failed);
    EXPECT_EQ(result->reason, c.reason);
  }
}

// A real line whose unit never switches on, left by the window's "Cancelar", by the prompt's
// own "Cancelar" and by Esc on the prompt: each ends the connection at once, keeps the log and
// starts nothing anew.
TEST(SerialConnection, CancelWhileWaitingForTheUnitEndsTheConnectionAtOnce) {
  const struct {
    const char* way;
    std::function<void(TKadMain&)> cancel;
  } ways[] = {
      {"window's Cancelar", [](TKadMain& m) { m.connection().ButCancelarClick(); }},
      {"prompt's Cancelar", [](TKadMain& m) { m.switchOnPrompt["ButCancelar"].click(); }},
      {"Esc on the prompt", [](TKadMain& m) { EXPECT_TRUE(m.switchOnPrompt.shortCut(ui::Key::Escape, ui::NoModifier)); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    test::PtyPair silentUnit;
    test::setEnvironment("KAD_COM1", silentUnit.devicePath());
    test::KadHarness h;
    auto& m = h.startIdle();
    m["RadioSerial"].setChecked(true);
    m.links().RadioCOMClick(1);
    m["ButIniciar"].click();
    // The prompt shows and the window waits for the unit.
    while (!m.switchOnPrompt.root().visible()) std::this_thread::yield();
    EXPECT_FALSE(m.form.root().enabled());
    EXPECT_EQ(m.switchOnPrompt.root().caption(), "Turn on the unit");
    EXPECT_EQ(m.switchOnPrompt["Label1"].caption(), "Press F2 + ON/ OFF on the unit to estabilish a connection...");
    EXPECT_EQ(m.switchOnPrompt["ButCancelar"].caption(), "Cancel");
    EXPECT_TRUE(m.switchOnPrompt["ButCancelar"].focused());
    EXPECT_TRUE(m.serialConnection().connectionThreadRunning());

    const auto pressed = std::chrono::steady_clock::now();
    w.cancel(m);
    m.serialConnection().joinConnectionThread();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1s);
    test::unsetEnvironment("KAD_COM1");

    EXPECT_TRUE(m["ButIniciar"].enabled());
    EXPECT_FALSE(m["ButCancelar"].enabled());
    EXPECT_TRUE(m.form.root().enabled());
    EXPECT_FALSE(m.switchOnPrompt.root().visible());
    EXPECT_TRUE(logHas(h, "Press F2 + ON/ OFF on the unit to estabilish a connection..."));
    EXPECT_EQ(h.logBeforeSummary().back(), "Serial connection closed.");
    EXPECT_FALSE(logHas(h, "Communication failed! Check if the KAD version is compatible with your unit."));
    EXPECT_TRUE(h.processes.started.empty()) << "nothing is started anew";
    const auto result = m.connection().lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UploadOutcome::Cancelled);
    EXPECT_EQ(result->reason, FailureReason::Cancelled);
  }
}

// The simulated unit on a pseudo-terminal, answering on its own thread.
TEST(SerialConnection, IdentifiesTheSimulatedUnitOverAPseudoTerminal) {
  test::TempDir folder;
  unitsim::SerialUnitOptions options;
  options.identity.client = "ACME TEL";
  options.link = folder.path() / "unit-tty";
  unitsim::SerialLineUnit unit(options);
  std::string error;
  ASSERT_TRUE(unit.plugIn(error)) << error;
  std::atomic<bool> stop{false};
  std::thread unitThread([&] { unit.run([&] { return stop.load(); }); });
  test::setEnvironment("KAD_COM2", options.link);

  test::KadHarness h("RG");
  auto& m = h.startIdle();
  m["RadioSerial"].setChecked(true);
  m.links().RadioCOMClick(2);
  connectAndWait(m);
  test::unsetEnvironment("KAD_COM2");
  EXPECT_EQ(m["EditNomeCliente"].text(), "ACME TEL ");
  EXPECT_TRUE(logHas(h, "COM2 initialized."));
  EXPECT_TRUE(logHas(h, "Data successfully obtained!"));
  m.connection().ButCancelarClick();
  EXPECT_EQ(h.logBeforeSummary().back(), "Serial connection closed.");
  stop = true;
  unitThread.join();
  EXPECT_EQ(unit.unit().record().handshakes, 1);
}

}  // namespace
}  // namespace kad
