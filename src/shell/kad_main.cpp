/*
 * Constructs the main window's hub and connects every control of its forms to the subsystem that
 * handles it. The constructor builds each form before the view or window object that takes it. It
 * hands every subsystem the shared services and the peers it uses, registers the three links with
 * the connection, and installs the end-of-connection hook that writes the summary and the history
 * line. wireHandlers then binds the controls' events to the subsystems' handlers, which the front
 * end's loop calls later.
 */
#include "shell/kad_main.h"

#include <string>

#include "core/config_keys.h"
#include "core/text_util.h"
#include "platform/utf8_path.h"
#include "records/upload_summary.h"
#include "ui/dialog_keys.h"
#include "window/main_window_form.h"

namespace kad {
namespace {

// Each of these helpers fills a form and returns it, so a form can be built inside the initialiser
// list just before the object that takes it.
ui::Form& builtMainWindow(ui::Form& form) {
  buildMainWindowForm(form);
  return form;
}

ui::Form& builtLanguageDialog(ui::Form& form) {
  TKadMain::buildLanguageForm(form);
  return form;
}

ui::Form& builtAddFolderDialog(ui::Form& form) {
  buildAddFolderForm(form);
  return form;
}

ui::Form& builtHistoryWindow(ui::Form& form) {
  buildHistoryForm(form);
  return form;
}

ui::Form& builtAboutBox(ui::Form& form) {
  buildAboutForm(form);
  return form;
}

// A tool window with one centred line and a way out from the keyboard ("Cancelar", Esc); its
// texts come from the catalog each time it shows.
ui::Form& builtSwitchOnPrompt(ui::Form& form) {
  auto& root = form.root();
  root.setBounds({0, 0, 496, 76});
  root.setCaption("Ligue o equipamento");
  root.setVisible(false);
  form.add(ui::ControlKind::Label, "Label1", nullptr, {8, 14, 480, 16},
           "Por favor pressione ON/OFF + F2/F3 do equipamento para iniciar a conexão...");
  // wireHandlers binds this button, and Esc on the prompt, to the main window's cancel.
  form.add(ui::ControlKind::Button, "ButCancelar", nullptr, {210, 42, 75, 25}, "Cancelar");
  return form;
}

}  // namespace

// Members are built in the order the header declares them, and that order also sets the reverse
// order of destruction.
TKadMain::TKadMain(std::string_view profileName, KadMainEnvironment environment)
    : env_(environment),
      profile_(profileFromName(profileName)),
      brand_(brandOf(profile_)),
      catalog_(CatalogSettings{KAD_SUPPORT_PHONE, KAD_WEB_ADDRESS}),
      view_(builtMainWindow(form)),
      languageView_(builtLanguageDialog(languageForm)),
      addFolderView_(builtAddFolderDialog(addFolderForm)),
      aboutView_(builtAboutBox(aboutForm)),
      log_(view_.ListStatus),
      progress_(view_.ProgressAtual, view_.ProgressTotal, view_.lblPorcAtual, view_.lblPorcTotal),
      services_(view_, catalog_, log_, progress_, env_.dialogs, env_.loop, env_.clock, env_.processes, configFiles_,
                unitConnection_, env_.files, profile_),
      history_(env_.files.written()),
      // A box without a text is the program's fault: the log keeps a line to report, and the
      // box says so in the operator's language.
      missingTextReport_(env_.dialogs,
                         [this](const std::string& title) {
                           // The hook both logs the fault and returns the text that the box shows
                           // in place of the missing one.
                           log_.append("Programming error: the message box \"" + title +
                                       "\" was asked without a text.");
                           return text(TextId::MsgBoxWithoutText);
                         }),
      links_(services_, [this] { return models_.currentModel(); }),
      serial_(services_, env_.serialDevice ? env_.serialDevice() : nullptr),
      models_(services_, links_),
      unitChecks_(services_, models_),
      moduleGrid_(services_, models_, unitChecks_, personal_),
      service_(services_, personal_),
      pages_(services_, unitChecks_, personal_),
      interruptionRecord_(services_, unitChecks_),
      usb_(services_, unitChecks_, pages_, personal_, moduleGrid_, service_, interruptionRecord_,
           env_.driveWriter ? env_.driveWriter() : nullptr),
      online_(services_),
      writePreparation_(services_,
                        {models_, links_, unitChecks_, moduleGrid_, personal_, pages_, tp_, online_, service_}),
      ethernetLink_(services_),
      ethernetUpload_(services_, ethernetLink_, pages_, personal_, unitChecks_),
      tpUpdate_(services_, ethernetLink_, tp_),
      serialUpload_(services_, serial_, pages_, personal_, unitChecks_, interruptionRecord_),
      ethernet_(services_, {models_, unitChecks_, moduleGrid_, personal_, tp_, ethernetLink_, tpUpdate_, service_,
                            pages_, ethernetUpload_, interruptionRecord_}),
      usbConnection_(services_, usb_, unitChecks_),
      serialConnection_(services_, {serial_, links_, models_, unitChecks_, moduleGrid_, personal_, service_, pages_,
                                    serialUpload_, interruptionRecord_, folders_, builtSwitchOnPrompt(switchOnPrompt)}),
      serviceButton_(services_, {models_, links_, unitChecks_, tp_, writePreparation_, pages_, serial_, folders_}),
      folders_(services_, addFolderView_),
      about_(services_, aboutView_),
      historyWindow_(services_, builtHistoryWindow(historyForm), history_),
      serialWatchdog_(services_, serial_, serialUpload_, interruptionRecord_, [this] { restartProgram(); }),
      connection_(services_, {models_, links_, unitChecks_, moduleGrid_, personal_, pages_, service_}) {
  // The USB, serial and Ethernet rows each get the object that runs a connection over that link.
  connection_.addLink(*linkRow(LinkMode::USB), usbConnection_);
  connection_.addLink(*linkRow(LinkMode::Serial), serialConnection_);
  connection_.addLink(*linkRow(LinkMode::Ethernet), ethernet_);
  buildServiceForm(serviceForm);
  // Every connection ends with its summary in the log, after the last line its flow wrote, and
  // one that reached a unit with its line in the history file. A click the connect button's
  // checks stopped was no connection: it logs nothing.
  unitConnection_.result.setOnFinished([this](const UploadResult& result) {
    if (!result.connected()) return;
    for (const std::string& line : summaryLines(result, catalog_)) log_.append(line);
    log_.scroll();
    // record returns true without writing for a result that reached no unit. So only an append
    // that failed logs MsgHistoryNotWritten, with the file's path in UTF-8 for {file}.
    if (!history_.record(result)) {
      std::string failure = text(TextId::MsgHistoryNotWritten);
      replaceAll(failure, "{file}", platform::utf8Of(history_.file()));
      log_.append(failure);
    }
  });
  // The history table refuses to open while the connection is in any state other than Idle.
  historyWindow_.updateRunning = [this] { return connection_.state() != ConnectionState::Idle; };
  wireHandlers();
  // The about box has one button: Enter and Esc both close it.
  ui::answerWithKeys(aboutForm, "VerOK", "VerOK");
}

// Members are destroyed in reverse declaration order. connection_ goes first, so its upload thread
// ends before the subsystems it uses go. missingTextReport_ goes after all the subsystems, and
// then clears the dialogs' missing-text hook.
TKadMain::~TKadMain() = default;

std::string TKadMain::brandIniName() const {
  // Only Neb has its own file name; every other brand reads the Dorn file.
  return brand_ == Brand::Neb ? config::kNebIniName : config::kDornIniName;
}

// Connects the controls' events to the operations of the subsystems.
void TKadMain::wireHandlers() {
  auto& v = view_;
  v.Atualiz_sempre.onClick = [this] { Atualiz_sempreClick(); };
  v.Atualiz_Agora.onClick = [this] { online_.Atualiz_AgoraClick(); };
  v.Historico1.onClick = [this] { historyWindow_.Historico1Click(); };
  // The start-up check calls the same handler as the menu item, but passes false.
  startupUpdateCheck = [this] { online_.Atualiz_AgoraClick(false); };
  v.Lingua1.onClick = [this] { Lingua1Click(); };
  v.RadioUSB.onClick = [this] { links_.RadioUSBClick(); };
  v.ButIniciar.onClick = [this] { connection_.ButIniciarClick(); };
  v.ButCancelar.onClick = [this] { connection_.ButCancelarClick(); };
  // Esc's stop-and-reset is the same call as the Cancelar button's.
  stopAndReset = [this] { connection_.ButCancelarClick(); };
  v.StringGrid.onDblClick = [this] { moduleGrid_.StringGridDblClick(); };
  v.StringGrid.onDrawCell = [this](int col, int row) { return moduleGrid_.StringGridDrawCell(col, row); };
  v.RadioSerial.onClick = [this] { links_.RadioSerialClick(); };
  v.RadioEthernet.onClick = [this] { links_.RadioEthernetClick(); };
  // Eight COM radios, numbered 1 to 8; each closure keeps its own port number by value.
  for (int port = 1; port <= 8; ++port) v.comRadio(port).onClick = [this, port] { links_.RadioCOMClick(port); };
  // One model radio for each code from 0 to kModelCount-1; each code is cast back to its
  // EquipmentModel.
  for (int code = 0; code < kModelCount; ++code) {
    const auto model = static_cast<EquipmentModel>(code);
    v.modelRadio(model).onClick = [this, model] { models_.selectModel(model); };
  }

  v.ListStatus.onDrawItem = [this](int index) { return ListStatusDrawItem(index); };
  v.ListStatus.onClick = [this] { ListStatusMouseUp(); };  // the mouse button released over a line
  v.ListStatus.onKeyDown = [this](ui::Key key, unsigned modifiers) { ListStatusKeyDown(key, modifiers); };
  form.onShortCut = [this](ui::Key key, unsigned modifiers) { return FormShortCut(key, modifiers); };
  v.ButSalvar.onClick = [this] { ButSalvarClick(); };
  v.ButLimpar.onClick = [this] { ButLimparClick(); };
  v.ButApagaCampos.onClick = [this] { ButApagaCamposClick(); };
  // Each operator field's handlers are given the field itself, so one pair of handlers serves all
  // the fields.
  for (ui::Control* field : v.operatorFields) {
    field->onChange = [this, field] { operatorFieldChange(*field); };
    field->onClick = [this, field] { operatorFieldClick(*field); };
  }

  v.botaoZ.onClick = [this] { models_.botaoZClick(); };
  v.chkLoader.onClick = [this] { models_.chkLoaderClick(); };
  v.chkPageX.onClick = [this] { models_.chkPageXClick(); };
  v.chkAllPages.onClick = [this] { models_.chkAllPagesClick(); };
  v.chkGravComPagCalib.onClick = [this] { models_.chkGravComPagCalibClick(); };
  v.chkSelModulos.onClick = [this] { models_.chkSelModulosClick(); };
  v.EditPag.onExit = [this] { models_.EditPagExit(); };
  v.EditPag.onClick = [this] { models_.EditPagClick(); };
  v.ButPaginas.onClick = [this] { writePreparation_.ButPaginasClick(); };
  v.Conta_Tempo.onTimer = [this] { serialWatchdog_.Conta_TempoTimer(); };
  // Ports are rescanned on a tick only while the connection is idle and the serial link is chosen,
  // so this timer never changes the COM buttons during a connection.
  v.portWatch.onTimer = [this] {
    const bool idle = connection_.state() == ConnectionState::Idle;
    if (idle && links_.linkMode() == LinkMode::Serial) links_.refreshComButtons();
  };
  // The write preparation hands the chosen page-set folder to the connection, which starts the
  // upload thread with it. The connection presses "Gravar páginas" back through pressWritePages.
  writePreparation_.startUpload = [this](const std::filesystem::path& pageSetDir) {
    connection_.startUploadThread(pageSetDir);
  };
  connection_.pressWritePages = [this] { writePreparation_.ButPaginasClick(); };
  writePreparation_.sendDateTime = [this] { ethernetLink_.EthSendDateTime(); };
  languageView_.ButOK.onClick = [this] { languageButOKClick(); };
  languageView_.ButCancelar.onClick = [this] { languageButCancelarClick(); };

  // The firmware-folder list, its add-folder dialog, the about box and help.
  v.ButAdicionar.onClick = [this] { folders_.ButAdicionarClick(); };
  // A double click on the folder list opens the same add-folder dialog as the "Adicionar" button.
  v.ComboDir.onDblClick = [this] { folders_.ButAdicionarClick(); };
  v.ButRemover.onClick = [this] { folders_.ButRemoverClick(); };
  v.ComboDir.onChange = [this] { folders_.ComboDirChange(); };
  v.ComboDir.onExit = [this] { folders_.ComboDirExit(); };
  v.ComboDir.onKeyDown = [this](ui::Key key, unsigned) { folders_.ComboDirKeyDown(key); };
  auto& d = addFolderView_;
  d.DirectoryListBox1.onDblClick = [this] { folders_.DirectoryListBox1DblClick(); };
  d.DirectoryListBox1.onKeyDown = [this](ui::Key key, unsigned) { folders_.DirectoryListBox1KeyDown(key); };
  d.EditDir.onClick = [this] { folders_.EditDirClick(); };
  d.EditDir.onKeyDown = [this](ui::Key key, unsigned) { folders_.EditDirKeyDown(key); };
  d.EditNome.onKeyDown = [this](ui::Key key, unsigned) { folders_.EditNomeKeyDown(key); };
  d.ButOK.onClick = [this] { folders_.ButOKClick(); };
  d.ButCancelar.onClick = [this] { folders_.ButCancelarClick(); };
  v.Sobre1.onClick = [this] { about_.Sobre1Click(); };
  aboutView_.VerOK.onClick = [this] { about_.VerOKClick(); };
  v.AjudadoKAD1.onClick = [this] { openHelp(); };
  v.ButEspecial.onClick = [this] { serviceButton_.ButEspecialClick(); };
  // The prompt's "Cancelar" and Esc end the wait for the unit as the window's "Cancelar" does.
  switchOnPrompt["ButCancelar"].onClick = [this] {
    // Acts only while the main window's Cancelar is enabled, so the prompt cannot cancel what that
    // button would not.
    if (view_.ButCancelar.enabled()) connection_.ButCancelarClick();
  };
  switchOnPrompt.onShortCut = [this](ui::Key key, unsigned modifiers) {
    // Only a plain Esc is handled; false leaves other keys, and Esc with modifiers, to the form.
    if (key != ui::Key::Escape || modifiers != ui::NoModifier) return false;
    // Goes through click, so the enabled check of the handler above applies too.
    switchOnPrompt["ButCancelar"].click();
    return true;
  };
  v.Servico1.onClick = [this] {
    // The Serviço window shows only in the engineering profile; in any other profile the menu item
    // does nothing.
    if (profile_ == ProfileEngineering) serviceForm.root().setVisible(true);
  };
}

}  // namespace kad
