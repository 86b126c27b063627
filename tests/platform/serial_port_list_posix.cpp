// The serial devices of a PC, read from a fixture sysfs and /dev tree.
#include <gtest/gtest.h>

#include "platform/serial_ports.h"
#include "support/device_tree.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

// Makes each device path relative to the fixture root, so the expected names do not depend on the
// temporary folder.
std::vector<std::string> devicesOf(const std::vector<SerialPortInfo>& ports, const std::filesystem::path& root) {
  std::vector<std::string> devices;
  for (const auto& port : ports) devices.push_back(port.device.lexically_relative(root).string());
  return devices;
}

// Adapters with a by-id link come first, sorted by that name, which puts FTDI's ttyUSB1 before
// Prolific's ttyUSB0. Next come adapters without one, listed by their /dev node, and then built-in
// UARTs sorted by number, 0, 2, 10. ttyS1, added as a placeholder, is left out.
TEST(SerialPortList, AdaptersByTheirIdNameThenUnnamedAdaptersThenBuiltInUartsByNumber) {
  test::TempDir dir;
  test::DeviceTree tree(dir.path());
  tree.addBuiltIn(10, true);
  tree.addBuiltIn(2, true);
  tree.addBuiltIn(1, false);  // a placeholder of the 8250 driver
  tree.addBuiltIn(0, true);
  tree.plug("ttyUSB0", "usb-Prolific_PL2303-if00-port0", "067b", "2303", "USB-Serial Controller", 1);
  tree.plug("ttyUSB1", "usb-FTDI_FT232R_USB_UART_A1-if00-port0", "0403", "6001", "FT232R USB UART", 2);
  tree.plug("ttyACM0", "", "2341", "0043", "Arduino Uno", 3);

  const auto ports = listSerialPorts(dir.path());
  EXPECT_EQ(devicesOf(ports, dir.path()),
            (std::vector<std::string>{"dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0",
                                      "dev/serial/by-id/usb-Prolific_PL2303-if00-port0", "dev/ttyACM0", "dev/ttyS0",
                                      "dev/ttyS2", "dev/ttyS10"}));
  ASSERT_EQ(ports.size(), 6u);
  EXPECT_EQ(ports[0].kernelName, "ttyUSB1");
  EXPECT_EQ(ports[0].byId, "usb-FTDI_FT232R_USB_UART_A1-if00-port0");
  // usbId is the vendor and product ids joined by a colon.
  EXPECT_EQ(ports[0].usbId, "0403:6001");
  EXPECT_EQ(ports[0].label(), "FT232R USB UART (ttyUSB1)");
  EXPECT_EQ(ports[2].label(), "Arduino Uno (ttyACM0)") << "an adapter without a by-id name still has its USB identity";
  // A built-in UART has no USB identity, so its label falls back to its full device path.
  EXPECT_EQ(ports[3].usbId, "");
  EXPECT_EQ(ports[3].label(), (dir.path() / "dev/ttyS0").string());
}

// A missing root lists nothing. An adapter whose /dev node is gone while its by-id link remains is
// also left out.
TEST(SerialPortList, PulledAdaptersAndMissingFoldersListNothing) {
  test::TempDir dir;
  EXPECT_TRUE(listSerialPorts(dir.path() / "nothing").empty());
  test::DeviceTree tree(dir.path());
  tree.plug("ttyUSB0", "usb-FTDI_A-if00-port0", "0403", "6001", "FT232R USB UART");
  std::filesystem::remove(tree.dev("ttyUSB0"));  // the node went before udev removed its link
  EXPECT_TRUE(listSerialPorts(dir.path()).empty());
}

}  // namespace
}  // namespace kad::platform
