#pragma once
#include <atomic>
#include <functional>
#include <optional>

#include "connection/unit_data.h"
#include "connection/ethernet_connection.h"
#include "connection/worker_thread.h"
#include "window/link_selection.h"
#include "link/serial_link.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "upload/interruption_record.h"
#include "upload/page_loader.h"
#include "upload/upload_orchestrator.h"
#include "upload/upload_plan.h"
#include "upload/usb_update.h"
#include "window/window_services.h"

namespace kad {

// Where the connection stands, for the front ends to follow.
enum class ConnectionState {
  Idle,        // no connection and no worker left
  Connecting,  // the connect button was pressed; the unit is awaited or greeted
  Identified,  // the unit is read and its modules listed; nothing is written yet
  Writing,     // the upload thread runs
  Ending,      // the connection end runs
};

// "Estabelecer Conexão", the upload thread, "Cancelar" and the one routine that ends every
// connection. The connect button and the plan run on the main thread; the upload runs on
// its own thread with the plan taken when it started.
class Connection {
 public:
  struct Subsystems {
    ModelSelection& models;
    LinkSelection& links;
    UnitChecks& unit;
    ModuleGrid& modules;
    PersonalDataBuilder& personal;
    PageLoader& pages;
    UsbUpdater& usb;
    UploadOrchestrator& upload;
    SerialLink& serial;
    ui::Form& switchOnPrompt;  // TFormLigue, shown while the serial unit is awaited
    EthernetConnection& ethernet;
    ServiceModes& serviceModes;
    InterruptionRecord& interruption;
  };
  Connection(WindowServices& services, Subsystems subsystems);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // An upload still running stops at its next look at the end flag and is waited for.
  ~Connection();

  void ButIniciarClick();
  void ButCancelarClick();
  void EndConnection();
  // The serial connection thread: handshake, identity, modules, and in the customer build the
  // write preparation.
  void ThreadIniComExecute();
  bool connectionThreadRunning() const { return iniComThread_.running(); }
  void joinConnectionThread() { iniComThread_.join(); }
  // Told once a unit has been identified and its modules listed, before anything is written
  // (a front end without a window shows the identity).
  std::function<void()> onUnitIdentified;
  ConnectionState state() const { return state_; }
  // Told on the thread that changes the state (main, serial connection, Ethernet listening or
  // upload thread); set before the first connect.
  std::function<void(ConnectionState)> onStateChange;
  // "Gravar páginas" as the connection thread clicks it; set by the hub.
  std::function<void()> clickWritePages;

  // What an upload started now would do, from the window and the connected unit.
  UploadPlan takePlan() const;
  // Starts the upload thread on the current plan.
  void startUploadThread();
  void ThreadCancelaExecute(const UploadPlan& plan);
  void joinUploadThread() { uploadThread_.join(); }
  bool uploadRunning() const { return uploadThread_.running(); }
  // Called on the upload thread as it ends, once uploadRunning() is false; set before any upload.
  void setOnUploadThreadEnd(std::function<void()> onEnd) { uploadThread_.setOnEnd(std::move(onEnd)); }
  // How the last connection ended, and why; nothing before the first one has ended.
  std::optional<UploadOutcome> lastOutcome() const;
  std::optional<UploadResult> lastResult() const;

 private:
  bool connectionPreChecks();
  bool connectUsbUnit(EquipmentModel rawModel);
  void connectSerialUnit();
  void showSwitchOnPrompt(bool shown);
  // Keeps the unit as it was read and tells the front end.
  void unitIdentified();
  void setState(ConnectionState state);

  WindowServices& s_;
  MainWindowView& v_;
  Subsystems sub_;
  std::atomic<ConnectionState> state_{ConnectionState::Idle};  // written by the threads above, read by any
  SerialUnitData serialUnitData_;
  WorkerThread iniComThread_;
  WorkerThread uploadThread_;  // last: joined first when the connection goes
};

}  // namespace kad
