/*
 * Tests the ethernet side of the unit simulator: the command-line options for an ethernet unit,
 * and the built program talking to a TCP listener that plays the uploader. The listener sends
 * command words turned into bytes by wireBytes and reads each reply as a fixed byte count turned
 * back into words by wireWords, every transfer with a fresh 20 s deadline. Once the listener drops
 * the connection the program must exit with 0 and leave a finished state, checked through
 * loadState and through the inspect action.
 */
#include "ethernet_unit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "command_line.h"
#include "link/ethernet_link.h"
#include "platform/tcp_server.h"
#include "support/temp_dir.h"
#include "unit_state.h"

namespace kad::unitsim {
namespace {

using namespace std::chrono_literals;

TEST(UnitsimCommandLine, EthernetOptions) {
  std::string error;
  const std::vector<std::string> arguments = {"ethernet", "--connect", "127.0.0.1:5000", "--model", "tp",
                                              "--protocol", "4", "--device-type", "837", "--fault", "split:3",
                                              "--state", "/tmp/s", "--client", "ACME"};
  const auto command = parseCommandLine(arguments, error);
  ASSERT_TRUE(command) << error;
  EXPECT_EQ(command->action, Command::Action::Ethernet);
  const auto& e = command->ethernet;
  // --connect is split at the colon into host and port; below, a missing port or a port of 70000
  // is refused.
  EXPECT_EQ(e.host, "127.0.0.1");
  EXPECT_EQ(e.port, 5000);
  EXPECT_EQ(e.identity.model, EquipmentModel::TP);
  EXPECT_EQ(e.identity.client, "ACME");
  EXPECT_EQ(e.protocol, 4);
  EXPECT_EQ(e.deviceType, 837);
  EXPECT_EQ(e.fault.kind, EthernetFault::Kind::Split);
  EXPECT_EQ(e.fault.count, 3);
  EXPECT_EQ(e.stateFile, "/tmp/s");

  // With no --device-type given, the refuse-version fault sets the device type to 0x1234.
  const auto refused = parseCommandLine(std::vector<std::string>{"ethernet", "--connect", "h:1", "--fault", "refuse-version"}, error);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->ethernet.deviceType, 0x1234);
  const auto wrong = parseCommandLine(std::vector<std::string>{"ethernet", "--connect", "h:1", "--fault", "wrong-device"}, error);
  ASSERT_TRUE(wrong);
  EXPECT_EQ(deviceTypeOf(wrong->ethernet), 836) << "an E1 unit that says it is a TP";

  // The last two cases show that split needs a count of at least 1 and that late:3 is refused for
  // an ethernet unit.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"ethernet"}, {"ethernet", "--connect", "127.0.0.1"},
        {"ethernet", "--connect", "h:70000"}, {"ethernet", "--connect", "h:1", "--fault", "split:0"},
        {"ethernet", "--connect", "h:1", "--fault", "late:3"}}) {
    EXPECT_FALSE(parseCommandLine(bad, error)) << bad.back();
  }
}

// The program itself against a listener that speaks for the uploader: it identifies, takes a
// block into RAM, programs a bank, and leaves its state for the inspector once the uploader
// hangs up.
TEST(UnitsimEthernet, TheProgramProgramsABankAndLeavesItsStateForTheInspector) {
  test::TempDir dir;
  const auto state = dir.path() / "unit.state";
  platform::TcpServer server;
  std::string error;
  // Port 0 lets the system choose a free port, which port() then gives to the command line.
  ASSERT_TRUE(server.listen(0, error)) << error;
  const auto program = std::filesystem::path(KAD_TEST_BIN_DIR) / "kad-unitsim";
  const std::string command = program.string() + " ethernet --connect 127.0.0.1:" + std::to_string(server.port()) +
                              " --model DSL2 --fault split:5 --state " + state.string() + " > /dev/null";
  int status = -1;
  std::thread run([&] { status = std::system(command.c_str()); });

  auto connection = server.acceptOne();
  ASSERT_TRUE(connection);
  const auto deadline = [] { return std::chrono::steady_clock::now() + 20s; };
  const auto send = [&](const std::vector<std::uint16_t>& words) {
    EXPECT_EQ(connection->send(wireBytes(words), deadline()).status, platform::TransferStatus::Complete);
  };
  const auto receive = [&](std::size_t bytes) {
    std::vector<std::uint8_t> reply(bytes);
    EXPECT_EQ(connection->receive(reply, deadline()).status, platform::TransferStatus::Complete);
    return wireWords(reply);
  };
  send({eth::kSendVersion, 0, 0, 0, eth::kProgramVersion});
  // The version reply is four zero words, 8 bytes.
  EXPECT_EQ(receive(8), (std::vector<std::uint16_t>{0, 0, 0, 0}));
  send({eth::kReadBlock, 4, 1, 0});
  // The reply to this read is one word, 2 bytes.
  EXPECT_EQ(receive(2), std::vector<std::uint16_t>{400}) << "the DSL2+ family code";
  // Three words go to 0x8000; the 8-byte reply is read but not checked, so the exchange stays in
  // step.
  send({eth::kWriteBlock, 0x8000, 3, 0, 0x1111, 0x2222, 0x3333});
  receive(8);
  send({eth::kRunLoaded, 0x0800, 0, 7});  // bank 7: the second half of page 3
  receive(8);
  send({eth::kReadBlock, 0x8000, 3, 3});
  // The same three words come back as they were written.
  EXPECT_EQ(receive(6), (std::vector<std::uint16_t>{0x1111, 0x2222, 0x3333}));
  // Dropping the connection is the hang-up that ends the program and leaves its state.
  connection.reset();
  run.join();
  EXPECT_EQ(status, 0);

  const auto memory = loadState(state);
  ASSERT_TRUE(memory);
  EXPECT_TRUE(memory->finished);
  ASSERT_EQ(memory->events.size(), 1u);
  EXPECT_EQ(memory->events[0].kind, EventKind::SecondHalf);
  EXPECT_EQ(memory->events[0].page, 3);
  // Bank 7 being the second half of page 3 puts the three words after the first kHalfPageWords
  // words of page 3, so word kHalfPageWords + 1 is the second one, 0x2222.
  ASSERT_EQ(memory->flash.at(3).size(), kHalfPageWords + 3);
  EXPECT_EQ(memory->flash.at(3)[kHalfPageWords + 1], 0x2222);

  const auto printed = dir.path() / "printed.txt";
  ASSERT_EQ(std::system((program.string() + " inspect --state " + state.string() + " > " + printed.string()).c_str()), 0);
  std::ifstream in(printed);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("page 3 (second half of page 3)"), std::string::npos) << text;
}

}  // namespace
}  // namespace kad::unitsim
