#pragma once
#include "connection/unit_data.h"
#include "connection/unit_link.h"
#include "connection/worker_thread.h"
#include "link/serial_link.h"
#include "models/firmware_folders.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "upload/interruption_record.h"
#include "upload/page_loader.h"
#include "upload/serial_upload.h"
#include "window/link_selection.h"
#include "window/window_services.h"

namespace kad {

// A unit on the serial line: the port, the switch-on prompt and the connection thread that
// shakes hands with the unit and reads it, the upload with its resume and watchdog, and the
// serial part of the connection end.
class SerialConnection : public UnitLink {
 public:
  struct Subsystems {
    SerialLink& link;
    LinkSelection& links;
    ModelSelection& models;
    UnitChecks& unit;
    ModuleGrid& modules;
    PersonalDataBuilder& personal;
    ServiceModes& serviceModes;
    PageLoader& pages;
    SerialUpload& upload;
    InterruptionRecord& interruption;
    FirmwareFolders& folders;
    ui::Form& switchOnPrompt;  // TFormLigue, shown while the unit is awaited
  };
  SerialConnection(WindowServices& services, Subsystems subsystems);

  void logHeader() override;
  void connect(ConnectionSteps& connection, EquipmentModel rawModel) override;
  void beforeUpload(const UploadPlan& plan) override;
  bool checkBeforeUpload(const UploadPlan& plan) override { return sub_.pages.CheckPageSetForUnit(plan); }
  bool upload(const UploadPlan& plan) override;
  bool uploadLoader(const UploadPlan& plan) override { return sub_.upload.LoaderUpload(plan); }
  bool lineGone() const override { return sub_.link.lineGone(); }
  void close() override;
  void release() override;

  // The connection thread: handshake, identity, modules, and in the customer build the write
  // preparation.
  void ThreadIniComExecute();
  bool connectionThreadRunning() const { return iniComThread_.running(); }
  void joinConnectionThread() { iniComThread_.join(); }

 private:
  void showSwitchOnPrompt(bool shown);

  WindowServices& s_;
  MainWindowView& v_;
  Subsystems sub_;
  SerialUnitData unitData_;
  ConnectionSteps* connection_ = nullptr;  // set by connect on the main thread, before the thread starts
  WorkerThread iniComThread_;
};

}  // namespace kad
