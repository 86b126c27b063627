// The serial devices of a Linux PC, from sysfs and udev's /dev/serial/by-id links.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "platform/serial_ports.h"
#include "platform/small_file.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;

// Kernel names by their letters, then by their number: ttyS2 before ttyS10.
bool kernelNameBefore(const std::string& a, const std::string& b) {
  const auto digitsA = std::min(a.find_first_of("0123456789"), a.size());
  const auto digitsB = std::min(b.find_first_of("0123456789"), b.size());
  if (a.compare(0, digitsA, b, 0, digitsB) != 0) return a.compare(0, digitsA, b, 0, digitsB) < 0;
  return std::strtol(a.c_str() + digitsA, nullptr, 10) < std::strtol(b.c_str() + digitsB, nullptr, 10);
}

// Fills the USB identity of the tty from the first USB device above it in sysfs.
void readUsbIdentity(const fs::path& sys, SerialPortInfo& port) {
  std::error_code error;
  fs::path at = fs::canonical(sys / "class" / "tty" / port.kernelName / "device", error);
  if (error) return;
  const fs::path sysRoot = fs::canonical(sys, error);
  for (; !error && at != at.parent_path() && at != sysRoot; at = at.parent_path()) {
    const std::string vendor = firstLineOf(at / "idVendor");
    if (vendor.empty()) continue;
    port.usbId = vendor + ":" + firstLineOf(at / "idProduct");
    port.product = firstLineOf(at / "product");
    return;
  }
}

bool isAdapterName(const std::string& name) { return name.starts_with("ttyUSB") || name.starts_with("ttyACM"); }

// A ttyS port has a UART behind it when the system gives it a device and a type other than 0
// (PORT_UNKNOWN): the placeholders of the 8250 driver have type 0.
bool hasUart(const fs::path& ttyClass) {
  std::error_code error;
  if (!fs::exists(ttyClass / "device", error)) return false;
  const std::string type = firstLineOf(ttyClass / "type");
  return !type.empty() && std::strtol(type.c_str(), nullptr, 10) != 0;
}

}  // namespace

std::string SerialPortInfo::label() const {
  return product.empty() ? device.string() : product + " (" + kernelName + ")";
}

std::filesystem::path systemSerialDevice(int) { return {}; }

fs::path deviceRoot() {
  const char* root = std::getenv("KAD_DEVICE_ROOT");
  return root && *root ? fs::path(root) : fs::path("/");
}

std::vector<SerialPortInfo> listSerialPorts(const fs::path& root) {
  const fs::path sys = root / "sys";
  const fs::path dev = root / "dev";
  std::vector<SerialPortInfo> adapters;
  std::set<std::string> named;  // kernel names reached through a by-id link
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dev / "serial" / "by-id", error)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (linkError || !fs::exists(entry.path(), linkError)) continue;  // a link left behind by a pulled adapter
    SerialPortInfo port;
    port.device = entry.path();
    port.byId = entry.path().filename().string();
    port.kernelName = target.filename().string();
    named.insert(port.kernelName);
    adapters.push_back(std::move(port));
  }
  std::sort(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) { return a.byId < b.byId; });

  std::vector<SerialPortInfo> unnamedAdapters, builtIn;
  for (const auto& entry : fs::directory_iterator(sys / "class" / "tty", error)) {
    const std::string name = entry.path().filename().string();
    const bool adapter = isAdapterName(name);
    if (adapter ? named.contains(name) : !(name.starts_with("ttyS") && hasUart(entry.path()))) continue;
    std::error_code existsError;
    if (!fs::exists(dev / name, existsError)) continue;
    SerialPortInfo port;
    port.device = dev / name;
    port.kernelName = name;
    (adapter ? unnamedAdapters : builtIn).push_back(std::move(port));
  }
  const auto byKernelName = [](const auto& a, const auto& b) { return kernelNameBefore(a.kernelName, b.kernelName); };
  std::sort(unnamedAdapters.begin(), unnamedAdapters.end(), byKernelName);
  std::sort(builtIn.begin(), builtIn.end(), byKernelName);
  adapters.insert(adapters.end(), unnamedAdapters.begin(), unnamedAdapters.end());
  adapters.insert(adapters.end(), builtIn.begin(), builtIn.end());
  for (auto& port : adapters) readUsbIdentity(sys, port);
  return adapters;
}

int serialAccessError(const fs::path& device) {
  return ::access(device.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

}  // namespace kad::platform
