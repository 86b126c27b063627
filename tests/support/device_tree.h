#pragma once
#include <filesystem>
#include <fstream>
#include <string>

namespace kad::test {

// The serial devices of a PC as Linux shows them, under a folder standing for "/": sysfs's
// class/tty entries linked to their devices, the device nodes (plain files here) and udev's
// /dev/serial/by-id links.
class DeviceTree {
 public:
  explicit DeviceTree(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_ / "sys/class/tty");
    std::filesystem::create_directories(root_ / "dev/serial/by-id");
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dev(const std::string& name) const { return root_ / "dev" / name; }
  std::filesystem::path byId(const std::string& name) const { return root_ / "dev/serial/by-id" / name; }

  // A built-in port ttySn: with a UART (type 4, a 16550A) or a placeholder of type 0.
  void addBuiltIn(int number, bool uart) {
    const std::string name = "ttyS" + std::to_string(number);
    const auto device = root_ / "sys/devices/platform/serial8250" / name;
    classEntry(name, device);
    write(root_ / "sys/class/tty" / name / "type", uart ? "4\n" : "0\n");
    write(dev(name), "");
  }
  // A USB adapter (kernel name ttyUSBn or ttyACMn) on USB port `usbPort`; `idName` empty: udev
  // gave it no by-id name.
  void plug(const std::string& name, const std::string& idName, const std::string& vendor,
            const std::string& productId, const std::string& product, int usbPort = 1) {
    const auto usb = root_ / "sys/devices/pci0000:00/usb1" / ("1-" + std::to_string(usbPort));
    write(usb / "idVendor", vendor + "\n");
    write(usb / "idProduct", productId + "\n");
    write(usb / "product", product + "\n");
    classEntry(name, usb / ("1-" + std::to_string(usbPort) + ":1.0") / name);
    write(dev(name), "");
    if (!idName.empty()) std::filesystem::create_symlink("../../" + name, byId(idName));
  }
  // The adapter pulled out: its node, its sysfs entry and its by-id link go.
  void unplug(const std::string& name, const std::string& idName) {
    std::filesystem::remove(dev(name));
    std::filesystem::remove_all(root_ / "sys/class/tty" / name);
    if (!idName.empty()) std::filesystem::remove(byId(idName));
  }

 private:
  // /sys/class/tty/NAME with its "device" link to the device's folder.
  void classEntry(const std::string& name, const std::filesystem::path& device) {
    std::filesystem::create_directories(device);
    std::filesystem::create_directories(root_ / "sys/class/tty" / name);
    std::filesystem::create_directory_symlink(std::filesystem::relative(device.parent_path(), root_ / "sys/class/tty" / name),
                                              root_ / "sys/class/tty" / name / "device");
  }
  static void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  std::filesystem::path root_;
};

}  // namespace kad::test
