#pragma once
#include <functional>
#include <cstdint>
#include <string>

#include "link/ethernet_link.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "upload/tp_package_update.h"
#include "upload/tp_packages.h"
#include "window/window_services.h"

namespace kad {

// What a TP tells about itself after the identification (73 bytes of text).
struct TpIdentityRecord {
  std::string clientName, serialNumber, cpu, equip, battery, display, sliver;  // UTF-8
  char hardwareGeneration = '1';
  char hardwareType = 'A';
};
TpIdentityRecord parseTpIdentityRecord(std::span<const std::uint8_t, 73> record);

// A unit that connects over Ethernet: the connect button's Ethernet branch, the identification
// that runs on the link's listening thread once the unit is there, and the Ethernet part of
// the connection end.
class EthernetConnection {
 public:
  struct Subsystems {
    ModelSelection& models;
    UnitChecks& unit;
    ModuleGrid& modules;
    PersonalDataBuilder& personal;
    TpPackages& tp;
    EthernetLink& link;
    TpPackageUpdate& tpUpdate;
    ServiceModes& service;
  };
  EthernetConnection(WindowServices& services, Subsystems subsystems);

  // Starts the server and waits for the unit; false when the port could not be had.
  bool startServer();
  void TcpServerAccept();
  bool ReadUnitDataEthernet();
  void CloseEthernet();
  // Told on the listening thread once the unit is read and "Gravar páginas" is enabled; set by
  // the connection before the first connect.
  std::function<void()> onUnitIdentified;
  // Waits for the listening thread to end (the connection end has released it).
  void stopListening() { sub_.link.stopListeningThread(); }

 private:
  bool readTpIdentity();
  bool readUnitWords();
  void failUnitData();

  WindowServices& s_;
  MainWindowView& v_;
  Subsystems sub_;
};

}  // namespace kad
