// The link-mode and port choices of the main window.
#include "window/link_selection.h"

#include <string>

#include "core/config_keys.h"
#include "core/model_catalogue.h"

namespace kad {

// Stores the row's persisted name under the mode key of [Config] and then switches the atomic mode
// that the upload thread reads.
void LinkSelection::select(const LinkRow& row) {
  s_.programIni().writeString(config::kConfig, config::kMode, std::string(row.persistedName));
  linkMode_ = row.mode;
}

void LinkSelection::RadioSerialClick() {
  select(*linkRow(LinkMode::Serial));
  s_.view.chkDataHora.setEnabled(false);
  s_.view.chkDataHora.setChecked(false);
  s_.view.GroupCOM.setVisible(true);
  // On the serial link the date-and-time check is always disabled and cleared, and
  // operatorWorksByHand only decides whether the loader may be offered or the field-clearing
  // button is hidden.
  if (operatorWorksByHand(s_.profile, currentModel_())) {
    // The loader is written alone.
    if (!s_.view.chkAllPages.checked() && !s_.view.chkPageX.checked() && !s_.view.chkGravComPagCalib.checked()) {
      // The loader check is only enabled while none of "all pages", "single page" or "write with
      // calibration page" is ticked.
      s_.view.chkLoader.setEnabled(true);
    }
    s_.view.chkDataHora.setEnabled(false);
    s_.view.chkDataHora.setChecked(false);
  } else {
    s_.view.ButApagaCampos.setVisible(false);
  }
  refreshComButtons();
}

// Adapters come and go: the buttons show the devices present now, each named in its hint.
void LinkSelection::refreshComButtons() {
  portMap_.refresh(s_.programIni());
  // For each of COM1 to COM8, the button is enabled only when its device is present now, and its
  // hint is the port map's label for that number.
  for (int port = 1; port <= PortMap::kPorts; ++port) {
    s_.view.comRadio(port).setEnabled(ComPortAvailable(port));
    s_.view.comRadio(port).setHint(portMap_.label(port));
  }
}

void LinkSelection::RadioEthernetClick() {
  select(*linkRow(LinkMode::Ethernet));
  s_.view.GroupCOM.setVisible(false);
  s_.view.chkLoader.setEnabled(false);
  s_.view.chkLoader.setChecked(false);
  s_.view.chkDataHora.setEnabled(false);
  s_.view.chkDataHora.setChecked(false);
  s_.view.chkSincDataHora.setEnabled(true);
}

void LinkSelection::RadioUSBClick() {
  select(*linkRow(LinkMode::USB));
  s_.view.GroupCOM.setVisible(false);
  s_.view.chkLoader.setEnabled(false);
  s_.view.chkLoader.setChecked(false);
  s_.view.chkSincDataHora.setEnabled(false);
  s_.view.chkSincDataHora.setChecked(false);
  const auto model = currentModel_();
  // Only these four models enable the date-and-time check over USB; for any other model the check
  // keeps the state it already had.
  if (model == EquipmentModel::E1 || model == EquipmentModel::T1 || model == EquipmentModel::TIM ||
      model == EquipmentModel::TIMSK) {
    s_.view.chkDataHora.setEnabled(true);
  }
}

void LinkSelection::RadioCOMClick(int port) {
  comPort_ = port;
  s_.programIni().writeInteger(config::kConfig, config::kPort, port);
  // Once useDevice has set a path, the name stays that path whichever port button is pressed, but
  // the number is still stored in the ini.
  comPortName_ = device_.empty() ? "COM" + std::to_string(port) : device_.string();
}

void LinkSelection::useDevice(const std::filesystem::path& device) {
  device_ = device;
  comPortName_ = device.string();
}

std::filesystem::path LinkSelection::serialDevice() const {
  // Without a path set by useDevice, the port map resolves comPort_; for example, 3 gives
  // KAD_COM3's device, else the device COM3 is kept for, else the system's COM3.
  return device_.empty() ? portMap_.device(comPort_) : device_;
}

void LinkSelection::loadStoredPort() {
  // Defaults to 1 when the ini holds no port, and the name is built as "COMn" from that number.
  comPort_ = s_.programIni().readInteger(config::kConfig, config::kPort, 1);
  comPortName_ = "COM" + std::to_string(comPort_);
}

}  // namespace kad
