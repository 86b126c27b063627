#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kad::platform {

// One serial device of this PC, as the system describes it.
struct SerialPortInfo {
  std::filesystem::path device;  // the path that opens it, and the name a COM number is kept under
  std::string kernelName;        // "ttyUSB0", "ttyS0"; "COM3" on Windows
  std::string byId;              // the adapter's stable name in /dev/serial/by-id; empty for a built-in port
  std::string usbId;             // USB vendor:product, "0403:6001"; empty when not on USB
  std::string product;           // the USB product name, "FT232R USB UART"
  int systemPort = 0;            // the system's own COM number (Windows); 0 where the program numbers ports

  // What an operator recognises it by: "FT232R USB UART (ttyUSB0)", or the device path.
  std::string label() const;
};

// The serial devices present, in the order they take free COM numbers: USB and ACM adapters by
// their /dev/serial/by-id name (adapters udev gave no such name follow, by kernel name), then the
// ttyS ports with a UART behind them, by number. A ttyS port counts when the system gives it a
// device and a UART type other than 0 (the 8250 driver creates placeholder ports of type 0 for
// every port it might have). On Windows: the system's COM ports, by number.
//
// `root` stands for "/" (the tests give a folder holding a sys/ and dev/ tree); the environment
// variable KAD_DEVICE_ROOT names another root for the whole program, for demos and process tests.
std::vector<SerialPortInfo> listSerialPorts(const std::filesystem::path& root);
// The root the program reads devices under: KAD_DEVICE_ROOT, else "/".
std::filesystem::path deviceRoot();

// The error number an open of the device by this user would end with for want of access or of
// the device (EACCES, ENOENT), or 0 when nothing stands in the way that can be seen without
// opening it (opening raises DTR, which a unit may take as the PC being there).
int serialAccessError(const std::filesystem::path& device);

}  // namespace kad::platform
