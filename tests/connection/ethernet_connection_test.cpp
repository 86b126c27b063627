/*
 * Tests for identification over Ethernet. The program listens on a TCP port, and a simulated unit
 * connects to it and answers as the case's options say. Each test waits on log lines or window
 * state, because identification runs off the test thread. The tests check the fields filled from
 * the unit, the refusals, the silent peer, the date and time button, and the report of a port
 * already in use. The client-name normalizer is tested on its own at the end.
 */
#include "connection/ethernet_connection.h"
#include "connection/unit_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/tcp_server.h"
#include "support/ethernet_fixture.h"

namespace kad {
namespace {

using test::EthernetFixture;
using unitsim::EthernetUnitOptions;
using namespace std::chrono_literals;

// Sets only the model, and every other option keeps the simulator's default.
EthernetUnitOptions unitOf(EquipmentModel model) {
  EthernetUnitOptions options;
  options.identity.model = model;
  return options;
}

TEST(EthernetIdentification, AnE1UnitIsReadWithBlockReadsAndShown) {
  EthernetFixture f("Engenharia");
  auto& m = f.start(EquipmentModel::E1);
  m["chkAllPages"].setChecked(true);
  auto unit = unitOf(EquipmentModel::E1);
  unit.identity.client = "  ACME   TEL    ";
  unit.identity.revision = 3;
  unit.identity.moduleWord = 0x0123;
  f.connect(unit);
  ASSERT_TRUE(f.waitForLog("Data successfully obtained!"));
  // The test waits for the log line and for `ButPaginas` to be enabled, so the field reads below
  // run only after the window shows the unit as identified.
  ASSERT_TRUE(f.watch->waitUntil([&] { return m["ButPaginas"].enabled(); }));

  // Below the waiting line: the port and the PC's own addresses, loopback left out.
  const auto log = f.h.log();
  const auto waiting = std::find(log.begin(), log.end(), "Server started, waiting for incoming connection...");
  ASSERT_NE(waiting, log.end());
  ASSERT_NE(waiting + 1, log.end());
  // The line right after "waiting" holds "Port N; " followed by the PC's addresses.
  const std::string& where = waiting[1];
  EXPECT_TRUE(where.starts_with("Port " + std::to_string(m.ethernetLink().listeningPort()) + "; ")) << where;
  const auto addresses = platform::localNetworkAddresses();
  for (const std::string& address : addresses) EXPECT_NE(where.find(address), std::string::npos) << where;
  EXPECT_EQ(where.find("127.0.0.1"), std::string::npos) << where;
  // The "no network address" text appears exactly when the PC reports no address.
  EXPECT_EQ(where.find("this PC has no network address") == std::string::npos, !addresses.empty()) << where;
  EXPECT_TRUE(f.logHas("IP 127.0.0.1 has connected."));
  EXPECT_TRUE(f.logHas("Version OK!"));
  // The client's runs of blanks collapse to single ones, and a trailing blank is kept.
  EXPECT_EQ(m["EditNomeCliente"].text(), "ACME TEL ");
  // Serial number, CPU, equipment, battery and hardware type come from the simulator's default
  // identity, because only the client, revision and module word were set.
  EXPECT_EQ(m["MaskNSerie"].text(), "12.34.567");
  EXPECT_EQ(m["EditCPU"].text(), "12");
  EXPECT_EQ(m["EditEquip"].text(), "34");
  EXPECT_EQ(m["EditBateria"].text(), "56");
  EXPECT_EQ(m["EditTipoHard"].text(), "pc");
  const UnitIdentity identity = m.unitChecks().identity();
  EXPECT_EQ(identity.UnitFamilyCode, 200);
  EXPECT_EQ(identity.UnitRevision, 3);
  EXPECT_EQ(m.personal().data().moduleWord, 0x0123) << "word 16 of page 15";
  EXPECT_EQ(m.personal().data().unitWords112To127[0], unitsim::moduleAreaWord(112));
  EXPECT_TRUE(m["ButEspecial"].enabled()) << "revision above 1";
  EXPECT_FALSE(m["ButIniciar"].enabled());
  EXPECT_TRUE(f.unit->memory().events.empty()) << "nothing written while identifying";

  // Cancel closes the socket, which produces both the closed line and the disconnect line for the
  // peer.
  m.connection().ButCancelarClick();
  EXPECT_TRUE(f.waitForLog("Ethernet connection closed."));
  EXPECT_TRUE(f.logHas("IP 127.0.0.1 disconnected."));
  EXPECT_TRUE(f.waitForConnectionEnd());
}

TEST(EthernetIdentification, TpUnitsGiveTheirRecordAndProtocol) {
  for (const std::uint16_t deviceType : {eth::kDeviceTp, eth::kDeviceTpPlus}) {
    SCOPED_TRACE(deviceType);
    EthernetFixture f("Engenharia");
    auto& m = f.start(EquipmentModel::TP);
    auto unit = unitOf(EquipmentModel::TP);
    unit.deviceType = deviceType;
    unit.protocol = 4;
    unit.identity.client = "FIBRA SUL";
    // From "2B" the window shows only "B", and the '2' goes to the TP package state as the
    // hardware generation.
    unit.identity.hardwareType = "2B";
    f.connect(unit);
    ASSERT_TRUE(f.waitForLog("Data successfully obtained!"));
    ASSERT_TRUE(f.watch->waitUntil([&] { return m["ButPaginas"].enabled(); }));
    EXPECT_TRUE(f.logHas(deviceType == eth::kDeviceTp ? "RQV183TP OK!" : "RQV183TP+ OK!"));
    EXPECT_FALSE(f.logHas("Reading unit's FLASH...")) << "a TP sends its record instead";
    EXPECT_EQ(m["EditNomeCliente"].text(), "FIBRA SUL");
    EXPECT_EQ(m["MaskNSerie"].text(), "12.34.567");
    EXPECT_EQ(m["EditCPU"].text(), "12");
    EXPECT_EQ(m["EditSliver"].text(), "01");
    EXPECT_EQ(m["EditTipoHard"].text(), "B");
    EXPECT_EQ(m.tpPackages().state().unitProtocolVersion, 4);
    EXPECT_EQ(m.tpPackages().state().hardwareGeneration, '2');
  }
}

TEST(EthernetIdentification, UnitsTheSelectedModelDoesNotServeAreRefusedAndNothingIsRead) {
  struct Case {
    EquipmentModel selected;
    EquipmentModel unit;
    std::optional<std::uint16_t> deviceType;
    const char* message;
  };
  // Covers a version the unit refuses, a TP unit while E1 is selected, and an E1 unit while TP is
  // selected. A `nullopt` device type leaves the simulator's own type.
  const Case cases[] = {
      {EquipmentModel::E1, EquipmentModel::E1, eth::kVersionRefused, "The KDA version is incompatible"},
      {EquipmentModel::E1, EquipmentModel::TP, std::nullopt, "Error"},
      {EquipmentModel::TP, EquipmentModel::E1, std::nullopt, "The connected unit isn't RQV183TP."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EthernetFixture f;
    f.start(c.selected);
    f.h.dialogs.expectMessage(c.message);
    auto unit = unitOf(c.unit);
    unit.deviceType = c.deviceType;
    f.connect(unit);
    ASSERT_TRUE(f.waitForConnectionEnd());
    // This ensures the box has been shown before `allAnswered` is checked.
    f.h.main->ethernetLink().stopListeningThread();  // the message comes after the connection end
    EXPECT_TRUE(f.h.dialogs.allAnswered());
    EXPECT_FALSE(f.logHas("Reading unit's FLASH..."));
    EXPECT_FALSE(f.logHas("Data successfully obtained!"));
    EXPECT_TRUE(f.logHas("Ethernet connection closed."));
  }
}

// Any program on the network may reach the port before the unit. A peer that never answers the
// program's version is let go at the reply limit, with no box and the connection still up; the
// unit that comes next is taken, and while it is connected another one is turned away at once.
TEST(EthernetIdentification, APeerThatNeverAnswersIsLetGoAndTheUnitAfterItIsTaken) {
  EthernetFixture f("Engenharia");  // identification stops there: nothing else is sent
  auto& m = f.start(EquipmentModel::E1);
  m["chkAllPages"].setChecked(true);
  // The short reply limit keeps the wait for the silent peer brief.
  m.ethernetLink().setReplyTimeLimit(300ms);
  auto silent = unitOf(EquipmentModel::E1);
  silent.fault = {unitsim::EthernetFault::Kind::Silent, 1};
  f.connect(silent);
  const std::string letGo = m.text(TextId::MsgDisconnectedSuffix);
  ASSERT_TRUE(f.waitForLog(letGo));
  EXPECT_TRUE(f.h.dialogs.shown().empty());
  EXPECT_TRUE(m["ButCancelar"].enabled()) << "still waiting for the unit";
  EXPECT_FALSE(m.connectionFlags().closed());

  auto unit = unitOf(EquipmentModel::E1);
  unit.port = m.ethernetLink().listeningPort();
  f.unit.emplace(unit);
  f.unit->start();
  ASSERT_TRUE(f.waitForLog("Data successfully obtained!"));
  // Exactly one let-go line appears, because only the silent peer was dropped and the real unit
  // was kept.
  EXPECT_EQ(f.logCount(letGo), 1);
  EXPECT_FALSE(f.logHas("Timeout error, try again."));
  // While the unit is connected, another one is turned away at once.
  unitsim::EthernetUnitOptions second = unitOf(EquipmentModel::E1);
  second.port = m.ethernetLink().listeningPort();
  // A connection attempt while the unit is connected is refused at once, so `run` fails and its
  // error mentions "refused".
  second.connectFor = 0ms;
  std::string error;
  EXPECT_FALSE(unitsim::EthernetUnit(second).run(error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  m.connection().ButCancelarClick();
  ASSERT_TRUE(f.waitForConnectionEnd());
}

// "Sinc. Data/Hora" (ButEspecial) while an E1 unit is connected over Ethernet: a unit of a
// revision above 1 takes the PC's time, its second plus one without carry; an older one nothing.
TEST(EthernetIdentification, TheDateAndTimeButtonSendsThePcsTimeToANewerUnit) {
  for (const int revision : {3, 1}) {
    SCOPED_TRACE(revision);
    EthernetFixture f("Engenharia");  // identification stops there: nothing else is sent
    auto& m = f.start(EquipmentModel::E1);
    m["chkAllPages"].setChecked(true);
    // The clock is set to the last second of a minute. The packet's second field becomes 60, while
    // the minute and hour stay at 59 and 23.
    f.h.clock.local = {2025, 12, 31, 23, 59, 59};
    auto unit = unitOf(EquipmentModel::E1);
    unit.identity.revision = static_cast<std::uint16_t>(revision);
    f.connect(unit);
    ASSERT_TRUE(f.waitForLog("Data successfully obtained!"));
    ASSERT_TRUE(f.watch->waitUntil([&] { return m["ButPaginas"].enabled(); }));
    EXPECT_EQ(m["ButEspecial"].enabled(), revision > 1);
    // The click goes straight through `serviceButton()`, so for revision 1 it runs even though the
    // button is disabled, and no packet may be sent.
    m.serviceButton().ButEspecialClick();
    m["ButCancelar"].click();
    f.unit->finish();  // the unit has taken everything sent before the connection ended

    const auto packets = f.unit->memory().dateTimePackets;
    if (revision > 1) {
      EXPECT_EQ(packets, (std::vector<std::vector<std::uint16_t>>{{0x9007, 0, 0, 0, 23, 59, 60, 31, 12, 2025}}));
    } else {
      EXPECT_TRUE(packets.empty());
    }
  }
}

// A listening port another program holds: the error is followed by the port and its cause.
TEST(EthernetIdentification, AListeningPortAnotherProgramHoldsIsSaidToBeInUse) {
  // Listening on port 0 lets the system pick a free port, which is then held while the program
  // tries to bind the same one.
  platform::TcpServer otherProgram;
  std::string error;
  ASSERT_TRUE(otherProgram.listen(0, error)) << error;
  const std::string port = std::to_string(otherProgram.port());
  EthernetFixture f;
  auto& m = f.start();
  m.ethernetLink().setPort(otherProgram.port());
  m.connection().ButIniciarClick();
  const auto log = f.h.log();
  const auto refused = std::find(log.begin(), log.end(), "TCP " + port + ": Address already in use");
  ASSERT_NE(refused, log.end());
  ASSERT_NE(refused + 1, log.end());
  EXPECT_EQ(refused[1], "Another program uses port " + port + "; close it and try again.");
  // The failed start leaves the connect button usable.
  EXPECT_TRUE(m["ButIniciar"].enabled());
}

// Blanks split the name into pieces and each piece is followed by one blank, so a name of only
// blanks becomes empty and a 16-letter name gains a trailing blank.
TEST(ClientName, SplitAtBlanksAndEachPieceFollowedByOne) {
  EXPECT_EQ(normalizedClientName("  ACME   TEL    "), "ACME TEL ");
  EXPECT_EQ(normalizedClientName("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP ");
  EXPECT_EQ(normalizedClientName("                "), "");
}

}  // namespace
}  // namespace kad
