#pragma once
#include <cstdint>
#include <string>

#include "connection/unit_link.h"
#include "link/ethernet_link.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "upload/ethernet_upload.h"
#include "upload/interruption_record.h"
#include "upload/page_loader.h"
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

// A unit that connects over Ethernet: the server the connect button starts, the identification
// that runs on the link's listening thread once the unit is there, the upload (pages, or a TP's
// packages) and the Ethernet part of the connection end.
class EthernetConnection : public UnitLink {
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
    PageLoader& pages;
    EthernetUpload& upload;
    InterruptionRecord& interruption;
  };
  EthernetConnection(WindowServices& services, Subsystems subsystems);

  // Starts the server, which waits for the unit on its listening thread.
  void connect(ConnectionSteps& connection, EquipmentModel rawModel) override;
  bool checkBeforeUpload(const UploadPlan& plan) override;
  bool upload(const UploadPlan& plan) override;
  void close() override { CloseEthernet(); }
  // Waits for the listening thread to end (the connection end has released it).
  void release() override { sub_.link.stopListeningThread(); }

  // Starts the server and waits for the unit; false when the port could not be had.
  bool startServer();
  void TcpServerAccept();
  bool ReadUnitDataEthernet();
  void CloseEthernet();

 private:
  bool readTpIdentity();
  bool readUnitWords();
  void failUnitData();

  void unitIdentified();

  WindowServices& s_;
  MainWindowView& v_;
  Subsystems sub_;
  // Set by connect on the main thread before the server starts; read on the listening thread.
  ConnectionSteps* connection_ = nullptr;
};

}  // namespace kad
