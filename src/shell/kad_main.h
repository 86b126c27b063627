#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "connection/connection.h"
#include "connection/ethernet_connection.h"
#include "connection/serial_connection.h"
#include "connection/serial_watchdog.h"
#include "connection/usb_connection.h"
#include "link/ethernet_link.h"
#include "core/catalog.h"
#include "core/profile.h"
#include "window/link_selection.h"
#include "models/firmware_folders.h"
#include "link/serial_link.h"
#include "models/installed_modules.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "online/online_update.h"
#include "pagesets/personal_data.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "records/update_history.h"
#include "shell/history_window.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/main_loop.h"
#include "upload/page_loader.h"
#include "upload/service_button.h"
#include "upload/tp_packages.h"
#include "upload/usb_update.h"
#include "upload/write_preparation.h"
#include "window/about_box.h"
#include "window/config_files.h"
#include "window/main_window_view.h"
#include "window/program_files.h"
#include "window/small_windows.h"
#include "window/status_log.h"
#include "window/unit_connection.h"
#include "window/window_services.h"

namespace kad {

// What the main window needs from the world around it; the front end (or a test) owns it.
struct KadMainEnvironment {
  ProgramFiles files;  // where the shipped files are and where the written ones are kept
  ui::Dialogs& dialogs;
  ui::MainLoop& loop;
  platform::Clock& clock;
  platform::Processes& processes;
  // The serial line; by default a termios port (tests may give an in-memory line).
  std::function<std::unique_ptr<platform::SerialDevice>()> serialDevice = {};
  // The writes to a unit's drive; by default the drive itself (tests may watch or fail them).
  std::function<std::unique_ptr<platform::DriveWriter>()> driveWriter = {};
};

// The main window's hub: it owns the form, the configuration files, the catalog and the
// subsystem objects, and connects the controls' events to them. Its own handlers are those of
// the start-up, the language and the status log; everything else is a call into a subsystem.
// The window's controls belong to the main thread, but any thread may change them (the form
// serialises the changes); the upload thread works on the plan taken when it started.
class TKadMain {
 public:
  TKadMain(std::string_view profileName, KadMainEnvironment environment);
  TKadMain(const TKadMain&) = delete;
  TKadMain& operator=(const TKadMain&) = delete;
  ~TKadMain();

  ui::Form form{"TKadMain"};
  ui::Form languageForm{"TFormLanguage"};
  ui::Form addFolderForm{"TFormAdiciona"};
  ui::Form aboutForm{"TFormVersao"};
  // The engineering builds' "Serviço" window (the main window's hidden groups, shown).
  ui::Form serviceForm{"TFormServico"};
  // "Ligue o equipamento": shown while the program waits for a serial unit to answer.
  ui::Form switchOnPrompt{"TFormLigue"};
  // "Histórico de atualizações": the updates the history file keeps.
  ui::Form historyForm{"TFormHistorico"};
  // The form's own lookup by name, for the front ends and the tests.
  ui::Control& operator[](std::string_view controlName) const { return form[controlName]; }

  // ---- The subsystems -------------------------------------------------------------------
  LinkSelection& links() { return links_; }
  SerialLink& serial() { return serial_; }
  ModelSelection& models() { return models_; }
  UnitChecks& unitChecks() { return unitChecks_; }
  PersonalDataBuilder& personal() { return personal_; }
  ModuleGrid& moduleGrid() { return moduleGrid_; }
  ServiceModes& serviceModes() { return service_; }
  PageLoader& pages() { return pages_; }
  UsbUpdater& usb() { return usb_; }
  TpPackages& tpPackages() { return tp_; }
  OnlineUpdate& online() { return online_; }
  WritePreparation& writePreparation() { return writePreparation_; }
  Connection& connection() { return connection_; }
  SerialConnection& serialConnection() { return serialConnection_; }
  EthernetLink& ethernetLink() { return ethernetLink_; }
  TpPackageUpdate& tpPackageUpdate() { return tpUpdate_; }
  SerialUpload& serialUpload() { return serialUpload_; }
  InterruptionRecord& interruptionRecord() { return interruptionRecord_; }
  UnitConnection& connectionFlags() { return unitConnection_; }
  const MainWindowView& view() const { return view_; }
  ProgressBars& progress() { return progress_; }
  FirmwareFolders& folders() { return folders_; }
  AboutBox& about() { return about_; }
  ServiceButton& serviceButton() { return serviceButton_; }
  UpdateHistory& history() { return history_; }
  HistoryWindow& historyWindow() { return historyWindow_; }

  ui::Dialogs& dialogs() const { return env_.dialogs; }
  const std::filesystem::path& programDir() const { return env_.files.shipped(); }
  const ProgramFiles& files() const { return env_.files; }
  platform::IniFile& programIni() { return configFiles_.programIni(); }
  platform::IniFile& brandIni() { return configFiles_.brandIni(); }
  ProfileKind profile() const { return profile_; }
  Brand brand() const { return brand_; }
  UiLanguage language() const { return language_; }
  std::string text(TextId id) const { return catalog_.text(id); }
  std::string brandIniName() const;

  // The window's title and icon as the start-up chose them.
  std::string applicationTitle;
  std::string applicationIcon;
  // The update check at start; the online subsystem's.
  std::function<void()> startupUpdateCheck;
  // The stop-and-reset of the cancel button (Esc).
  std::function<void()> stopAndReset;

  // ---- Start-up, configuration files and profiles ----------------------------------------
  void FormCreate();
  void FormClose();
  void FormDestroy();
  void Atualiz_sempreClick();

  // ---- Message catalog and language switching -------------------------------------------
  void fillCatalog();
  static void buildLanguageForm(ui::Form& dialog);
  void Lingua1Click();
  void languageButOKClick();
  void languageButCancelarClick();

  // ---- Main window, status log and operator fields --------------------------------------
  void appendLog(const std::string& line) { log_.append(line); }
  StatusLog& statusLog() { return log_; }
  // Starts the program anew: by default its own executable, and this one ends; a front end
  // may give its own way (onRestart).
  void restartProgram();
  std::function<void()> onRestart;
  // Closing the switch-on prompt abandons the wait for the unit by starting the program anew.
  void FormLigueClose() { restartProgram(); }
  ui::ItemStyle ListStatusDrawItem(int index) const;
  void ListStatusMouseUp();
  void ListStatusKeyDown(ui::Key key, unsigned modifiers);
  void ButSalvarClick();
  void ButLimparClick();
  void ButApagaCamposClick();
  bool FormShortCut(ui::Key key, unsigned modifiers);
  void openHelp();
  void operatorFieldChange(ui::Control& field);
  void operatorFieldClick(ui::Control& field);

  // ---- What an operator does, for a front end without the window's widgets -----------------
  // Each goes through the control as a click would, so the control shows it and its rules run
  // (a disabled button does nothing).
  // A shipped link, through its radio button (a link without one is selected through links()).
  void selectLink(LinkMode mode) {
    if (ui::Control* radio = view_.linkRadio(mode)) radio->setChecked(true);
  }
  void selectComPort(int port) { view_.comRadio(port).setChecked(true); }
  void pressConnect() { view_.ButIniciar.click(); }     // "Estabelecer Conexão"
  void pressWritePages() { view_.ButPaginas.click(); }  // "Gravar páginas"
  void pressCancel() { view_.ButCancelar.click(); }     // "Cancelar"
  // The model's setup runs even when its button is already checked, as at start-up.
  void selectModel(EquipmentModel model) { models_.selectModel(model); }

 private:
  void arrangeForProfile();
  void logUnreadableConfiguration();
  void logWhereFilesAreKept();
  void askFirstStartQuestion();
  void wireHandlers();

  KadMainEnvironment env_;
  const ProfileKind profile_;
  const Brand brand_;
  UiLanguage language_ = UiLanguage::Portuguese;
  Catalog catalog_;
  ConfigFiles configFiles_;
  MainWindowView view_;
  LanguageView languageView_;
  AddFolderView addFolderView_;
  AboutView aboutView_;
  StatusLog log_;
  ProgressBars progress_;
  UnitConnection unitConnection_;
  WindowServices services_;
  UpdateHistory history_;
  // What a box asked without a text shows, installed on the front end's dialogs while this
  // window lives; it goes after every subsystem below, and so after their threads.
  class MissingTextReport {
   public:
    MissingTextReport(ui::Dialogs& dialogs, ui::Dialogs::MissingText report) : dialogs_(dialogs) {
      dialogs_.setMissingText(std::move(report));
    }
    MissingTextReport(const MissingTextReport&) = delete;
    MissingTextReport& operator=(const MissingTextReport&) = delete;
    ~MissingTextReport() { dialogs_.setMissingText({}); }

   private:
    ui::Dialogs& dialogs_;
  } missingTextReport_;

  LinkSelection links_;
  SerialLink serial_;
  ModelSelection models_;
  UnitChecks unitChecks_;
  PersonalDataBuilder personal_;
  ModuleGrid moduleGrid_;
  ServiceModes service_;
  PageLoader pages_;
  InterruptionRecord interruptionRecord_;
  UsbUpdater usb_;
  TpPackages tp_;
  OnlineUpdate online_;
  WritePreparation writePreparation_;
  EthernetLink ethernetLink_;
  EthernetUpload ethernetUpload_;
  TpPackageUpdate tpUpdate_;
  SerialUpload serialUpload_;
  EthernetConnection ethernet_;
  UsbConnection usbConnection_;
  SerialConnection serialConnection_;
  ServiceButton serviceButton_;
  FirmwareFolders folders_;
  AboutBox about_;
  HistoryWindow historyWindow_;
  SerialWatchdog serialWatchdog_;
  Connection connection_;  // last: its upload thread is joined before the others go
};

}  // namespace kad
