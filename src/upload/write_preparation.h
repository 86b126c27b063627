#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/equipment_model.h"
#include "window/link_selection.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "online/online_update.h"
#include "pagesets/personal_data.h"
#include "upload/page_loader.h"
#include "upload/tp_packages.h"
#include "window/window_services.h"
#include "online/version_list.h"
#include "core/catalog.h"

namespace kad {

// How "Gravar páginas" finds a model's page set and keeps its package bookkeeping. The keys
// are those of the brand file ([Equipment], [Version]) and of "KAD.ini" [Diretorio].
struct WriteModelRow {
  EquipmentModel model;
  const char* equipmentKey;  // list of fetched hardware types; null: the model keeps none
  const char* versionKey;    // version of the local package
  online::VersionRow versionRow;
  const char* localCopyKey;  // folder of a usable local copy
  const char* proofFile;     // the file that proves a copy usable; null: the TP packages
  EquipmentModel downloadTarget;
  TextId newSoftwareQuestion;
  TextId updatingFiles;
};

const WriteModelRow& writeModelRow(EquipmentModel model);

// The folder below the program directory for a unit's hardware type (lower case), and the
// entry its [Equipment] list records. Nothing when the model does not serve that type.
struct HardwareFolder {
  std::string folder;  // ends with a separator
  std::string entry;
};
std::optional<HardwareFolder> resolveHardwareFolder(EquipmentModel model, std::string_view hardwareType,
                                                    bool familyCode202);

// The [Equipment] list after a fetch of `entry`: an empty list becomes "$0" + entry + ".";
// otherwise "0" + entry + "." is appended unless the entry occurs anywhere in the text.
std::string addToEquipmentList(const std::string& list, std::string_view entry);
// The TP list names "a" and "b", which share one folder: an empty list becomes "$0b.", then
// "0a." and "0b." are appended while missing, one per run.
std::string addToTpEquipmentList(const std::string& list);

// The page-set files checked before the upload, in order, for the full set of a model.
std::vector<std::string> fullPageSetFiles(EquipmentModel model, std::string_view hardwareType);

// "Gravar páginas": checks the unit may be written, finds (or fetches) the page set of its
// hardware, checks the files the upload needs and starts the upload. Runs on the thread that presses
// "Gravar páginas": the main thread (the operator), the serial connection thread or the
// Ethernet listening thread (the customer build presses it once the unit is identified).
class WritePreparation {
 public:
  struct Subsystems {
    ModelSelection& models;
    LinkSelection& links;
    UnitChecks& unit;
    ModuleGrid& modules;
    PersonalDataBuilder& personal;
    PageLoader& pages;
    TpPackages& tp;
    OnlineUpdate& online;
    ServiceModes& service;
  };
  WritePreparation(WindowServices& services, Subsystems subsystems) : s_(services), sub_(subsystems) {}

  void ButPaginasClick();
  // The folder browser; nothing when the operator chose no folder.
  std::optional<std::string> getFolderSelection(const std::string& title);

  // Sends the date and time to an Ethernet unit; the Ethernet link installs it.
  std::function<void()> sendDateTime;
  // Starts the upload thread on the page-set folder chosen when the preparation is through; the
  // hub sets it.
  std::function<void(const std::filesystem::path& pageSetDir)> startUpload;
  // The page-set folder the last press chose (or fetched the packages into); empty before.
  const std::filesystem::path& pageSetDir() const { return pageSetDir_; }
  // Told when a press stops with the connection still open, for the operator to act (fix the
  // module grid, add a folder, choose a folder) and press again or cancel: `reason` is the text
  // of the box that asked, empty when the operator chose no folder. Called on the thread that
  // pressed (the serial connection thread in the customer build); set before any press.
  std::function<void(const std::string& reason)> onWaitingForOperator;

 private:
  class Run;
  WindowServices& s_;
  Subsystems sub_;
  std::filesystem::path pageSetDir_;  // written by the thread that presses; read after the press
};

}  // namespace kad
