// COM numbers for the serial devices of a fixture PC, kept in KAD.ini across restarts and replugs.
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support/device_tree.h"
#include "support/environment.h"
#include "support/temp_dir.h"
#include "window/port_map.h"

namespace kad {
namespace {

// Three adapter names as they appear under by-id. Their order by name matters to the numbering
// test.
const char* const kFtdi = "usb-FTDI_FT232R_USB_UART_A1-if00-port0";
const char* const kProlific = "usb-Prolific_PL2303-if00-port0";
const char* const kCh340 = "usb-1a86_USB_Serial-if00-port0";

// One fixture PC: a temporary folder holding a fake device tree and KAD.ini. Each start() builds a
// new PortMap over the same KAD.ini, so kept numbers survive as they would across a restart.
struct Pc {
  test::TempDir dir;
  test::DeviceTree tree{dir.path() / "root"};
  platform::IniFile ini{dir.path() / "KAD.ini"};

  // The program started anew: a fresh map over the same KAD.ini.
  PortMap start() {
    PortMap map(tree.root());
    map.refresh(ini);
    return map;
  }
};

// The adapter takes COM1, ahead of the built-in ttyS0, which takes COM2. The built-in without a
// UART gets no number. Each number is written under [PortasCOM] as COMn holding the device path.
TEST(PortMap, AdaptersComeFirstThenBuiltInUartsAndEachNumberIsKept) {
  Pc pc;
  pc.tree.addBuiltIn(0, true);
  pc.tree.addBuiltIn(1, false);
  pc.tree.plug("ttyUSB0", kFtdi, "0403", "6001", "FT232R USB UART");
  const PortMap map = pc.start();
  EXPECT_EQ(map.device(1), pc.tree.byId(kFtdi));
  EXPECT_EQ(map.device(2), pc.tree.dev("ttyS0"));
  EXPECT_EQ(map.device(3), "") << "a ttyS port without a UART takes no number";
  // Only ports 1 and 2 report available.
  for (int port = 1; port <= PortMap::kPorts; ++port) EXPECT_EQ(map.available(port), port <= 2) << port;
  EXPECT_EQ(map.label(1), "FT232R USB UART (ttyUSB0)");
  EXPECT_EQ(map.label(2), pc.tree.dev("ttyS0").string());
  EXPECT_EQ(pc.ini.readString("PortasCOM", "COM1", ""), pc.tree.byId(kFtdi).string());
  EXPECT_EQ(pc.ini.readString("PortasCOM", "COM2", ""), pc.tree.dev("ttyS0").string());
}

// The numbers are keyed by the adapter's by-id path, not by its kernel name.
TEST(PortMap, AnAdapterKeepsItsNumberAcrossRestartsAndReplugsAndNewOnesTakeTheLowestFree) {
  Pc pc;
  pc.tree.addBuiltIn(0, true);
  pc.tree.plug("ttyUSB0", kProlific, "067b", "2303", "USB-Serial Controller");
  pc.start();  // COM1 the Prolific, COM2 ttyS0

  // Out: its number stays reserved, and a second adapter (its name sorts first) takes COM3.
  pc.tree.unplug("ttyUSB0", kProlific);
  pc.tree.plug("ttyUSB0", kFtdi, "0403", "6001", "FT232R USB UART", 2);
  PortMap map = pc.start();
  EXPECT_FALSE(map.available(1));
  EXPECT_EQ(map.device(1), pc.tree.byId(kProlific)) << "the absent adapter's number names its device";
  EXPECT_EQ(map.device(2), pc.tree.dev("ttyS0"));
  EXPECT_EQ(map.device(3), pc.tree.byId(kFtdi));
  EXPECT_TRUE(map.available(3));

  // Back on another USB socket under another kernel name: the same number.
  pc.tree.plug("ttyUSB1", kProlific, "067b", "2303", "USB-Serial Controller", 3);
  map.refresh(pc.ini);
  EXPECT_TRUE(map.available(1));
  EXPECT_EQ(map.label(1), "USB-Serial Controller (ttyUSB1)");
  EXPECT_EQ(map.device(3), pc.tree.byId(kFtdi));

  // A third, after a restart, takes the next free number.
  pc.tree.plug("ttyACM0", kCh340, "1a86", "7523", "USB Serial", 4);
  map = pc.start();
  EXPECT_EQ(map.device(4), pc.tree.byId(kCh340));
  // present() is ordered by name. The new adapter is listed first, yet it holds number 4.
  EXPECT_EQ(map.portOf(map.present().front()), 4) << "listed first by name, numbered by arrival";
}

// Nine UARTs: ttyS7 gets port 8, and the ninth device gets port 0, meaning no number. refresh()
// with false leaves KAD.ini unwritten.
TEST(PortMap, NineDevicesLeaveTheLastWithoutANumberAndALookDoesNotKeep) {
  Pc pc;
  for (int n = 0; n < 9; ++n) pc.tree.addBuiltIn(n, true);
  PortMap map(pc.tree.root());
  map.refresh(pc.ini, false);
  EXPECT_EQ(map.device(8), pc.tree.dev("ttyS7"));
  EXPECT_EQ(map.portOf(map.present().back()), 0);
  EXPECT_FALSE(pc.ini.sectionExists("PortasCOM")) << "a look without keeping writes nothing";
}

// KAD_COMn names the device for port n over the map. An existing path is available and labelled by
// its path, while an absent path is named but unavailable.
TEST(PortMap, KadComNamesTheDeviceOverTheMap) {
  Pc pc;
  pc.tree.addBuiltIn(0, true);
  const auto named = pc.dir.path() / "pty";
  std::ofstream(named).put('\n');
  test::setEnvironment("KAD_COM1", named.string());
  test::setEnvironment("KAD_COM2", (pc.dir.path() / "absent").string());
  const PortMap map = pc.start();
  // The values are read before the variables are unset, because the map consults them at each
  // query. Once they are gone, port 1 is ttyS0 again.
  const auto device1 = map.device(1), device2 = map.device(2);
  const bool available1 = map.available(1), available2 = map.available(2);
  const std::string label1 = map.label(1);
  test::unsetEnvironment("KAD_COM1");
  test::unsetEnvironment("KAD_COM2");
  EXPECT_EQ(device1, named);
  EXPECT_TRUE(available1);
  EXPECT_EQ(label1, named.string());
  EXPECT_EQ(device2, pc.dir.path() / "absent");
  EXPECT_FALSE(available2);
  EXPECT_EQ(map.device(1), pc.tree.dev("ttyS0")) << "the map's own device once the variable is gone";
}

}  // namespace
}  // namespace kad
