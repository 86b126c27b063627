#pragma once
#include <atomic>
#include <functional>
#include <optional>

#include <vector>

#include "connection/unit_link.h"
#include "connection/worker_thread.h"
#include "core/link_table.h"
#include "window/link_selection.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "upload/page_loader.h"
#include "upload/upload_plan.h"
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
// connection, on whichever link is selected. The connect button and the plan run on the main
// thread; the upload runs on its own thread with the plan taken when it started.
class Connection : public ConnectionSteps {
 public:
  struct Subsystems {
    ModelSelection& models;
    LinkSelection& links;
    UnitChecks& unit;
    ModuleGrid& modules;
    PersonalDataBuilder& personal;
    PageLoader& pages;
    ServiceModes& serviceModes;
  };
  Connection(WindowServices& services, Subsystems subsystems);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // An upload still running stops at its next look at the end flag and is waited for, and so
  // is every thread of the links.
  ~Connection();

  // A link the connection can run on, named by its row; added before the first connect (the hub
  // adds the shipped ones). `link` outlives the connection.
  void addLink(const LinkRow& row, UnitLink& link);

  void ButIniciarClick();
  void ButCancelarClick();
  void EndConnection() override;
  // Told once a unit has been identified and its modules listed, before anything is written
  // (a front end without a window shows the identity).
  std::function<void()> onUnitIdentified;
  ConnectionState state() const { return state_; }
  // Told on the thread that changes the state (main, serial connection, Ethernet listening or
  // upload thread); set before the first connect.
  std::function<void(ConnectionState)> onStateChange;
  // "Gravar páginas" as a link's connection thread clicks it; set by the hub.
  std::function<void()> pressWritePages;

  // What an upload started now from `pageSetDir` would do, from the window and the connected unit.
  UploadPlan takePlan(const std::filesystem::path& pageSetDir = {}) const;
  // Starts the upload thread on the plan taken now.
  void startUploadThread(const std::filesystem::path& pageSetDir) override;
  void ThreadCancelaExecute(const UploadPlan& plan);
  void joinUploadThread() { uploadThread_.join(); }
  bool uploadRunning() const { return uploadThread_.running(); }
  // Called on the upload thread as it ends, once uploadRunning() is false; set before any upload.
  void setOnUploadThreadEnd(std::function<void()> onEnd) { uploadThread_.setOnEnd(std::move(onEnd)); }
  // How the last connection ended, and why; nothing before the first one has ended.
  std::optional<UploadOutcome> lastOutcome() const;
  std::optional<UploadResult> lastResult() const;

  // Keeps the unit as it was read and tells the front end.
  void unitIdentified() override;
  void clickWritePages() override {
    if (pressWritePages) pressWritePages();
  }

 private:
  struct LinkEntry {
    LinkRow row;
    UnitLink* link;
  };
  // The entry of a link mode; nullptr when no link was added for it.
  const LinkEntry* linkFor(LinkMode mode) const;
  bool connectionPreChecks();
  void logHeader(const LinkEntry& link);
  UploadOutcome runUpload(UnitLink& link, const UploadPlan& plan);
  void setState(ConnectionState state);
  // The model and link of the connection in progress, for its result.
  void recordRun(const std::string& model, LinkMode mode);

  WindowServices& s_;
  MainWindowView& v_;
  Subsystems sub_;
  std::vector<LinkEntry> links_;  // filled before the first connect, then only read (any thread)
  std::atomic<ConnectionState> state_{ConnectionState::Idle};  // written by the threads above, read by any
  WorkerThread uploadThread_;  // last: joined first when the connection goes
};

}  // namespace kad
