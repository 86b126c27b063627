// COM numbers for the serial devices of this PC, kept in "KAD.ini".
#include "window/port_map.h"

#include <cstdlib>

#include "core/config_keys.h"
#include "platform/serial_port.h"

namespace kad {
namespace {

// The [PortasCOM] key for a number; for example, 3 gives "COM3".
std::string portKey(int port) { return "COM" + std::to_string(port); }

std::filesystem::path environmentDevice(int port) {
  const char* device = std::getenv(("KAD_COM" + std::to_string(port)).c_str());
  // A KAD_COMn set to an empty string counts as unset.
  return device && *device ? std::filesystem::path(device) : std::filesystem::path();
}

bool validPort(int port) { return port >= 1 && port <= PortMap::kPorts; }

}  // namespace

void PortMap::refresh(platform::IniFile& ini, bool keep) {
  // Both lists are reread on every refresh, so kept_ mirrors the ini, including numbers kept for
  // absent devices.
  present_ = platform::listSerialPorts(root_);
  for (int port = 1; port <= kPorts; ++port) {
    kept_[static_cast<std::size_t>(port - 1)] = ini.readString(config::kPortasCom, portKey(port), "");
  }
  for (const auto& device : present_) {
    // Skips devices the system numbers itself and those that already hold a kept number; each
    // other device takes the lowest empty slot, so with COM1 and COM2 kept a new adapter becomes
    // COM3.
    if (device.systemPort != 0 || portOf(device) != 0) continue;
    for (auto& slot : kept_) {
      if (!slot.empty()) continue;
      slot = device.device;
      const int port = static_cast<int>(&slot - kept_.data()) + 1;
      // With keep false, the number lasts only until the next refresh rereads the ini.
      if (keep) ini.writeString(config::kPortasCom, portKey(port), device.device.string());
      break;
    }
  }
}

int PortMap::portOf(const platform::SerialPortInfo& device) const {
  // A system number outside 1 to 8 gives no number at all, and refresh never gives such a device a
  // kept one.
  if (device.systemPort != 0) return validPort(device.systemPort) ? device.systemPort : 0;
  for (int port = 1; port <= kPorts; ++port) {
    if (kept_[static_cast<std::size_t>(port - 1)] == device.device) return port;
  }
  return 0;
}

const platform::SerialPortInfo* PortMap::presentDevice(int port) const {
  for (const auto& device : present_) {
    if (portOf(device) == port) return &device;
  }
  return nullptr;
}

std::filesystem::path PortMap::device(int port) const {
  if (!validPort(port)) return {};
  if (auto named = environmentDevice(port); !named.empty()) return named;
  if (const auto& kept = kept_[static_cast<std::size_t>(port - 1)]; !kept.empty()) return kept;
  return platform::systemSerialDevice(port);
}

bool PortMap::available(int port) const {
  if (!validPort(port)) return false;
  // A KAD_COMn device is checked with serialDevicePresent alone, not against the listed devices.
  if (auto named = environmentDevice(port); !named.empty()) return platform::serialDevicePresent(named);
  return presentDevice(port) != nullptr;
}

std::string PortMap::label(int port) const {
  if (!validPort(port)) return {};
  // A present device's own label is used only when no KAD_COMn is set; otherwise, or for an absent
  // device, the label is the device path, which can be empty.
  if (environmentDevice(port).empty()) {
    if (const auto* device = presentDevice(port)) return device->label();
  }
  return device(port).string();
}

}  // namespace kad
