#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "core/equipment_model.h"
#include "core/link_mode.h"
#include "core/link_table.h"
#include "window/port_map.h"
#include "window/window_services.h"

namespace kad {

// The link-mode and port choices of the main window.
class LinkSelection {
 public:
  LinkSelection(WindowServices& services, std::function<EquipmentModel()> currentModel)
      : s_(services), currentModel_(std::move(currentModel)) {}

  LinkMode linkMode() const { return linkMode_; }
  // Makes the row's link the one connections run on, and keeps its name in "KAD.ini"; the radio
  // handlers below add what the window shows for their link.
  void select(const LinkRow& row);
  // The mode the window starts in, before any handler ran.
  void setLinkMode(LinkMode mode) { linkMode_ = mode; }
  int comPort() const { return comPort_; }
  const std::string& comPortName() const { return comPortName_; }
  // The port stored in "KAD.ini", as the window starts.
  void loadStoredPort();
  // A serial device named by its path, in place of the COM port, until the program ends.
  void useDevice(const std::filesystem::path& device);
  // Whether the port is a device named by its path rather than a COM port.
  bool usesDevicePath() const { return !device_.empty(); }
  // The device the serial link opens.
  std::filesystem::path serialDevice() const;
  // The device behind "COM" + n (n = 1..8), as the port map gives it.
  std::filesystem::path comPortDevicePath(int port) const { return portMap_.device(port); }
  // A port button is offered when its device is present.
  bool ComPortAvailable(int port) const { return portMap_.available(port); }

  void RadioUSBClick();
  void RadioSerialClick();
  void RadioEthernetClick();
  void RadioCOMClick(int port);
  // The port buttons offered for the serial devices present now: on the serial link's button,
  // and while no connection runs, every time the port watch ticks.
  void refreshComButtons();

 private:
  WindowServices& s_;
  std::function<EquipmentModel()> currentModel_;
  std::atomic<LinkMode> linkMode_{LinkMode::USB};  // read by the upload thread
  int comPort_ = 1;
  std::string comPortName_ = "COM1";
  std::filesystem::path device_;  // empty: the COM port's device
  PortMap portMap_;
};

}  // namespace kad
