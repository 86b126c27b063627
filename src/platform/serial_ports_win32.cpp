// The COM ports of a Windows PC, from the system's list of device names.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/serial_ports.h"

namespace kad::platform {

// Without a USB product name the label is the COM name alone, such as "COM3".
std::string SerialPortInfo::label() const {
  return product.empty() ? kernelName : product + " (" + kernelName + ")";
}

std::filesystem::path deviceRoot() { return {}; }

// Windows numbers its ports itself: each keeps the number the system gave it.
std::vector<SerialPortInfo> listSerialPorts(const std::filesystem::path&) {
  // With no name given, QueryDosDeviceW lists every device name, each null-ended, with the list
  // ended by an empty name.
  std::vector<wchar_t> names(65536);
  DWORD length = 0;
  // A buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER, so it doubles and retries up
  // to 1<<24 characters; any other failure leaves length 0 and lists no port.
  while ((length = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()))) == 0 &&
         ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < (1u << 24)) {
    names.resize(names.size() * 2);
  }
  std::vector<SerialPortInfo> ports;
  for (const wchar_t* name = names.data(); name < names.data() + length && *name; name += std::wcslen(name) + 1) {
    const std::wstring text = name;
    // Only "COM" followed by one to three digits counts: "COM12" does, but "COMX" and "COM1234" do
    // not.
    if (text.size() < 4 || text.size() > 6 || text.compare(0, 3, L"COM") != 0 ||
        !std::all_of(text.begin() + 3, text.end(), [](wchar_t c) { return std::iswdigit(c); })) {
      continue;
    }
    SerialPortInfo port;
    // "COM003" becomes port 3, and its kernel name is rebuilt as "COM3".
    port.systemPort = std::stoi(text.substr(3));
    port.kernelName = "COM" + std::to_string(port.systemPort);
    port.device = systemSerialDevice(port.systemPort);
    ports.push_back(std::move(port));
  }
  // Sorted by number, so COM2 comes before COM10.
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.systemPort < b.systemPort; });
  return ports;
}

// Only absence can be seen without opening the port.
int serialAccessError(const std::filesystem::path& device) { return serialDevicePresent(device) ? 0 : ENOENT; }

}  // namespace kad::platform
