// kad-cli --list on a fixture PC: its serial devices, unit drives and listening ports.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "platform/tcp_server.h"
#include "process/x_session.h"
#include "support/device_tree.h"
#include "support/temp_dir.h"

namespace kad::test {
namespace {

const std::filesystem::path kBin = KAD_TEST_BIN_DIR;

// A PC with an FTDI adapter, a built-in UART and a placeholder port; KAD.ini keeps COM1 for an
// adapter that is out. One drive holds a unit's exchange file; another program holds the
// Ethernet port.
class ListedPc {
 public:
  // Sets up the fixture in a fixed order: the program folder must exist before kad-cli is copied
  // into it, and KAD.ini goes next to that copy.
  ListedPc() {
    std::filesystem::create_directories(program());
    std::filesystem::copy_file(kBin / "kad-cli", program() / "kad-cli");
    // Per the ttyS1 check, ttyS0 gets a UART and ttyS1 does not, so only ttyS0 is listed, as COM3.
    tree.addBuiltIn(0, true);
    tree.addBuiltIn(1, false);
    tree.plug("ttyUSB0", "usb-FTDI_FT232R_USB_UART_A1-if00-port0", "0403", "6001", "FT232R USB UART");
    // KAD.ini keeps COM1 for an adapter path the tree never plugs, so that entry shows as absent
    // and the FTDI adapter gets COM2.
    std::ofstream(program() / "KAD.ini") << "[PortasCOM]\nCOM1=" << gone().string() << "\n";
    std::filesystem::create_directories(unitDrive());
    std::filesystem::create_directories(otherDrive());
    // Only this drive gets firmware.bin; otherDrive stays empty and must not appear in the
    // listing.
    std::ofstream(unitDrive() / "firmware.bin") << "x";
    std::string error;
    // Port 0 lets the system pick a free port; holding it open makes kad-cli report the Ethernet
    // port as in use by another program.
    EXPECT_TRUE(ethernetHolder.listen(0, error)) << error;
  }
  std::filesystem::path program() const { return dir.path() / "program"; }
  std::filesystem::path gone() const { return tree.byId("usb-Prolific_PL2303-if00-port0"); }
  std::filesystem::path unitDrive() const { return dir.path() / "unit-drive"; }
  std::filesystem::path otherDrive() const { return dir.path() / "other-drive"; }

  // Runs kad-cli with the arguments; its exit status, its output in `output`.
  int list(const std::vector<std::string>& arguments, std::string& output) {
    const auto file = dir.path() / "list.txt";
    // The environment points kad-cli at the fixture's device root, drives and ports; the web port
    // is given a free one so it reports free. The run is capped at 20 seconds.
    const int status = waitFor(startProgram(program() / "kad-cli", arguments,
                                            {{"KAD_DEVICE_ROOT", tree.root().string()},
                                             {"KAD_USB_DRIVES", unitDrive().string() + ":" + otherDrive().string()},
                                             {"KAD_ETHERNET_PORT", std::to_string(ethernetHolder.port())},
                                             {"KAD_WEB_PORT", std::to_string(freePort())}},
                                            file),
                               std::chrono::seconds(20));
    // The output is read whatever the status, so failing assertions can print it.
    output = wholeFile(file);
    return status;
  }

  // Members are built in declaration order, so dir must come before tree, whose root lies under
  // dir.path().
  TempDir dir;
  DeviceTree tree{dir.path() / "root"};
  // Lives as long as the fixture, keeping the port held while kad-cli runs.
  platform::TcpServer ethernetHolder;
};

TEST(CliList, JsonNamesEachPortDriveAndListeningPortAndChangesNoFile) {
  ListedPc pc;
  std::string output;
  ASSERT_EQ(pc.list({"--list", "--json"}, output), 0) << output;
  // With exceptions off, invalid JSON gives a discarded value instead of throwing; the next line
  // checks for that.
  const auto places = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(places.is_discarded()) << output;

  const auto& ports = places["serialPorts"];
  // Three ports: the kept COM1, the FTDI adapter and ttyS0.
  ASSERT_EQ(ports.size(), 3u) << ports.dump(1);
  EXPECT_EQ(ports[0]["com"], "COM1");
  EXPECT_EQ(ports[0]["device"], pc.gone().string());
  EXPECT_EQ(ports[0]["present"], false);
  EXPECT_EQ(ports[0]["canOpen"], false);
  EXPECT_EQ(ports[0]["cause"], "absent");
  EXPECT_EQ(ports[1]["com"], "COM2") << "the adapter takes the first number not kept for another";
  EXPECT_EQ(ports[1]["byId"], "usb-FTDI_FT232R_USB_UART_A1-if00-port0");
  EXPECT_EQ(ports[1]["kernelName"], "ttyUSB0");
  EXPECT_EQ(ports[1]["usbId"], "0403:6001");
  EXPECT_EQ(ports[1]["product"], "FT232R USB UART");
  EXPECT_EQ(ports[1]["canOpen"], true);
  EXPECT_EQ(ports[2]["com"], "COM3");
  EXPECT_EQ(ports[2]["device"], pc.tree.dev("ttyS0").string()) << "ttyS1 has no UART";

  // The whole array is compared, so any extra drive such as otherDrive fails the check.
  EXPECT_EQ(places["drives"], nlohmann::json::parse(R"([{"root":")" + pc.unitDrive().string() +
                                                    R"(","exchangeFile":"firmware.bin"}])"));
  EXPECT_TRUE(places["addresses"].is_array());
  EXPECT_EQ(places["ethernetPort"]["port"], pc.ethernetHolder.port());
  EXPECT_EQ(places["ethernetPort"]["free"], false);
  EXPECT_EQ(places["ethernetPort"]["reason"], "in use by another program");
  EXPECT_EQ(places["webPort"]["free"], true);
  // Listing must leave KAD.ini byte for byte as written; it must not renumber or save ports.
  EXPECT_EQ(wholeFile(pc.program() / "KAD.ini"), "[PortasCOM]\nCOM1=" + pc.gone().string() + "\n");
}

TEST(CliList, TextSaysTheSameForAPerson) {
  ListedPc pc;
  std::string output;
  ASSERT_EQ(pc.list({"--list"}, output), 0) << output;
  // Each phrase is searched for on its own, so their order in the output is not checked.
  for (const std::string& expected : std::vector<std::string>{
           "COM1  " + pc.gone().string(), "not connected; the number is kept for it",
        "COM2  " + pc.tree.byId("usb-FTDI_FT232R_USB_UART_A1-if00-port0").string(),
        std::string("ttyUSB0, USB 0403:6001 \"FT232R USB UART\"; this user may open it"),
        "COM3  " + pc.tree.dev("ttyS0").string(), "  " + pc.unitDrive().string() + " (firmware.bin)",
        "Ethernet listening port " + std::to_string(pc.ethernetHolder.port()) + ": in use by another program"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  }
  EXPECT_EQ(output.find(pc.otherDrive().string()), std::string::npos) << "a drive without a unit's file is left out";
}

TEST(CliList, JsonWithoutListIsAUsageError) {
  ListedPc pc;
  std::string output;
  // Exit status 2 marks a usage error, and the message must name --list.
  EXPECT_EQ(pc.list({"--json"}, output), 2);
  EXPECT_NE(output.find("--list"), std::string::npos) << output;
}

}  // namespace
}  // namespace kad::test
