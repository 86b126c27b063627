#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/serial_ports.h"

namespace kad {

// The COM numbers 1 to 8 given to the serial devices of this PC. A number once given is kept in
// "KAD.ini" ([PortasCOM] COMn=device), so that an adapter keeps its number across restarts and
// replugs; an absent device keeps its number reserved, and a new device takes the lowest number
// nobody holds. Where the system numbers the ports itself (Windows) each keeps the system's
// number. The environment's KAD_COMn names COMn's device over all of this.
class PortMap {
 public:
  static constexpr int kPorts = 8;

  // `root`: where the system's devices are read (a fixture's folder in the tests).
  explicit PortMap(std::filesystem::path root = platform::deviceRoot()) : root_(std::move(root)) {}

  // Looks at the devices present again and at the numbers kept in `ini`; numbers given anew are
  // written to `ini` when `keep` is set.
  void refresh(platform::IniFile& ini, bool keep = true);

  // The device behind COMn: KAD_COMn when set, else the device the number is kept for (present
  // or not), else the system's own COMn (none on Linux).
  std::filesystem::path device(int port) const;
  // Whether COMn's device is present.
  bool available(int port) const;
  // What the operator recognises COMn's device by ("FT232R USB UART (ttyUSB0)", "/dev/ttyS0");
  // empty when the number names no device.
  std::string label(int port) const;
  // The devices present at the last refresh, in the order they take numbers.
  const std::vector<platform::SerialPortInfo>& present() const { return present_; }
  // The COM number of a present device; 0 when it has none (all eight were taken).
  int portOf(const platform::SerialPortInfo& device) const;

 private:
  const platform::SerialPortInfo* presentDevice(int port) const;

  std::filesystem::path root_;
  std::vector<platform::SerialPortInfo> present_;
  std::array<std::filesystem::path, kPorts> kept_;  // COM1..COM8: the device each number is kept for
};

}  // namespace kad
