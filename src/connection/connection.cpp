// "Estabelecer Conexão": the pre-checks, the connection header of the log, the locking of
// the setup controls, the start of the connection on the current link; the upload thread,
// "Cancelar" and the one routine that ends every connection.
#include "connection/connection.h"

#include "core/config_keys.h"
#include "upload/write_preparation.h"
#include "window/main_window_form.h"

namespace kad {

Connection::Connection(WindowServices& services, Subsystems subsystems)
    : s_(services), v_(services.view), sub_(subsystems) {
  s_.connection.setEnd([this] { EndConnection(); });
  s_.connection.setWatchdogSwitch(
      [this] {
        const bool running = v_.Conta_Tempo.enabled();
        v_.Conta_Tempo.setEnabled(false);
        return running;
      },
      [this] {
        s_.connection.serialIdleTicks = 0;
        v_.Conta_Tempo.setEnabled(true);
      });
}

Connection::~Connection() {
  s_.connection.connectionClosed = true;
  for (const LinkEntry& entry : links_) entry.link->release();
  uploadThread_.join();
}

void Connection::addLink(const LinkRow& row, UnitLink& link) { links_.push_back({row, &link}); }

const Connection::LinkEntry* Connection::linkFor(LinkMode mode) const {
  for (const LinkEntry& entry : links_) {
    if (entry.row.mode == mode) return &entry;
  }
  return nullptr;
}

UploadPlan Connection::takePlan(const std::filesystem::path& pageSetDir) const {
  const auto& f = v_;
  UploadPlan plan;
  plan.model = normalizedModel(sub_.models.currentModel());
  plan.link = sub_.links.linkMode();
  plan.profile = s_.profile;
  plan.options = {.allPages = f.chkAllPages.checked(),
                  .pageOnly = f.chkPageX.checked(),
                  .pageNumberText = f.EditPag.text(),
                  .withCalibrationPage = f.chkGravComPagCalib.checked(),
                  .eraseCalibration = f.chkApagar.checked(),
                  .selectModules = f.chkSelModulos.checked(),
                  .syncDateTime = f.chkDataHora.checked(),
                  .loader = f.chkLoader.checked(),
                  .loaderMode = s_.connection.loaderMode,
                  .loaderFile = sub_.serviceModes.serviceFile()};
  plan.programDir = s_.programDir;
  plan.pageSetDir = pageSetDir;
  plan.chosenFile = sub_.models.chosenFile(plan.model);
  plan.unitName = sub_.models.unitName();
  plan.fields = {f.EditNomeCliente.text(), f.MaskNSerie.text(), f.EditTipoHard.text(), f.EditCPU.text(),
                 f.EditEquip.text(),       f.EditBateria.text(), f.EditDisplay.text(), f.EditSliver.text()};
  plan.modules = sub_.modules.installedModules();
  plan.unit = sub_.unit.identity();
  return plan;
}

bool Connection::connectionPreChecks() {
  auto& f = v_;
  const EquipmentModel model = normalizedModel(sub_.models.currentModel());
  if (!linkFor(sub_.links.linkMode())) {
    s_.connection.result.fail(FailureReason::InvalidChoice,
                              "no link for mode " + std::to_string(static_cast<int>(sub_.links.linkMode())));
    return false;
  }
  if (s_.connection.loaderMode && sub_.links.linkMode() != LinkMode::Serial) {
    s_.showError(FailureReason::InvalidChoice, TextId::MsgSerialOnly);
    return false;
  }
  const bool anyOption = f.chkPageX.checked() || f.chkAllPages.checked() || f.chkLoader.checked() ||
                         f.chkApagar.checked() || f.chkGravComPagCalib.checked();
  if (s_.profile == ProfileEngineering && !anyOption && hasPageOptions(model)) {
    s_.connection.result.fail(FailureReason::InvalidChoice, s_.text(TextId::MsgSelectOption));
    s_.dialogs.messageBox(s_.text(TextId::TitleWarning), s_.text(TextId::MsgSelectOption), ui::Buttons::Ok,
                         ui::Icon::Warning);
    return false;
  }
  // The combinations that may touch the calibration ask about it when its box is ticked and
  // otherwise keep the operator's choice of pages; every other one writes all pages.
  const auto askWhenTicked = [&](const ui::Control& box, TextId question) {
    if (!box.checked() || s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), s_.text(question), ui::Icon::Warning)) {
      return true;
    }
    s_.connection.result.fail(FailureReason::OperatorDeclined, s_.text(question));
    return false;
  };
  const bool lineTester = traitsOf(model).lineTester;
  const bool tim = traitsOf(model).timFamily;
  if (s_.profile == ProfileEngineering && lineTester) return askWhenTicked(f.chkApagar, TextId::MsgCalibWillBeErased);
  if (s_.profile == ProfileEngineering && tim) return askWhenTicked(f.chkGravComPagCalib, TextId::MsgCalibPageSelected);
  if (s_.profile == ProfileRG && (model == EquipmentModel::TIM || model == EquipmentModel::OPM)) {
    return askWhenTicked(f.chkGravComPagCalib, TextId::MsgCalibPageSelected);
  }
  f.chkAllPages.setChecked(true);
  return true;
}

void Connection::ButIniciarClick() {
  s_.connection.result.begin();
  s_.connection.userCancelled = false;  // a cancel of the last connection is not this one's
  if (!connectionPreChecks()) {
    s_.connection.result.finish(UploadOutcome::Failed);
    return;
  }
  recordRun(sub_.models.unitName(), sub_.links.linkMode());
  setState(ConnectionState::Connecting);
  auto& f = v_;
  const auto rawModel = sub_.models.currentModel();
  const EquipmentModel model = normalizedModel(rawModel);

  s_.connection.connectionClosed = false;
  s_.progress.reset();
  s_.connection.uploadFinished = false;
  if (!operatorWorksByHand(s_.profile, model)) {
    f.EditPag.setEnabled(false);
  }

  const LinkEntry& link = *linkFor(sub_.links.linkMode());
  logHeader(link);

  // The model, link-mode and port buttons stay as they are while a connection is up.
  for (ui::Control* radio : f.modelRadios) radio->setEnabled(false);
  for (ui::Control* radio : f.linkRadios) radio->setEnabled(false);
  for (ui::Control* radio : f.comRadios) radio->setEnabled(false);
  for (ui::Control* control : {&f.Lingua1, &f.chkSincDataHora, &f.chkSelModulos}) control->setEnabled(false);

  link.link->connect(*this, rawModel);
}

void Connection::logHeader(const LinkEntry& link) {
  s_.log.append("");
  // The unit and the link as held here: the file may be one this user cannot write.
  s_.log.append(s_.text(TextId::MsgUnitPrefix) + sub_.models.unitName());
  s_.log.append(s_.text(TextId::MsgModePrefix) + std::string(link.row.persistedName));
  link.link->logHeader();
  s_.log.scroll();
}

void Connection::unitIdentified() {
  s_.connection.result.setUnitAsRead(sub_.unit.identity());
  if (onUnitIdentified) onUnitIdentified();
  setState(ConnectionState::Identified);
}

void Connection::recordRun(const std::string& model, LinkMode mode) {
  const LinkRow* row = linkRow(mode);
  s_.connection.result.setRun(model,
                              row ? std::string(row->persistedName) : "link " + std::to_string(static_cast<int>(mode)));
}

void Connection::setState(ConnectionState state) {
  state_ = state;
  if (onStateChange) onStateChange(state);
}

void Connection::startUploadThread(const std::filesystem::path& pageSetDir) {
  const EquipmentModel model = normalizedModel(sub_.models.currentModel());
  const std::u8string folder = pageSetDir.u8string();
  const char* versionKey = writeModelRow(model).versionKey;
  s_.connection.result.setPageSet(std::string(folder.begin(), folder.end()),
                                  versionKey ? s_.brandIni().readString(config::kVersion, versionKey, "") : "");
  setState(ConnectionState::Writing);
  uploadThread_.start([this, plan = takePlan(pageSetDir)] {
    ThreadCancelaExecute(plan);
    // A unit that stopped answering leaves the connection up until the serial watchdog has
    // kept its page and started the program anew.
    if (s_.connection.closed()) setState(ConnectionState::Idle);
  });
}

void Connection::ThreadCancelaExecute(const UploadPlan& plan) {
  s_.connection.connectionClosed = false;
  s_.connection.unitStoppedAnswering = false;
  // An upload started without the connect button (a test, a tool) is a run of its own.
  s_.connection.result.beginUnlessRunning();
  recordRun(plan.unitName, plan.link);
  s_.connection.result.startUpload(
      {plan.fields.clientName, plan.fields.serialNumber, plan.fields.hardwareType, plan.modules});
  const auto keep = [&](UploadOutcome outcome) { s_.connection.result.finish(outcome); };
  const LinkEntry* entry = linkFor(plan.link);
  if (!entry) {
    s_.connection.result.fail(FailureReason::InvalidChoice, "no link for mode " + std::to_string(static_cast<int>(plan.link)));
    EndConnection();
    return keep(UploadOutcome::Failed);
  }
  UnitLink& link = *entry->link;
  link.beforeUpload(plan);
  // The watchdog found the unit silent and the program is starting anew: no connection end,
  // which would erase the interruption record, and no further box.
  const auto unitStoppedAnswering = [&] { return s_.connection.unitStoppedAnswering.load(); };
  // Once the upload has returned the unit is no longer awaited: a result box left open is no stall.
  const auto stopWatchdog = [&] {
    if (!unitStoppedAnswering()) v_.Conta_Tempo.setEnabled(false);
  };
  // A line that went away (an adapter pulled out) leaves the unit as a silent unit does: the
  // watchdog, still running, keeps the page and starts anew at its next tick.
  const auto lineWentAway = [&] { return link.lineGone(); };
  if (plan.options.loader || plan.options.loaderMode) {
    const bool sent = link.uploadLoader(plan);
    if (!sent && lineWentAway()) return keep(UploadOutcome::UnitStoppedAnswering);
    stopWatchdog();
    if (!sent && unitStoppedAnswering()) return keep(UploadOutcome::UnitStoppedAnswering);
    if (!sent) s_.connection.result.fail(FailureReason::TransferFailed, s_.text(TextId::MsgLoaderSendError));
    EndConnection();
    const TextId result = sent ? TextId::MsgLoaderSent : TextId::MsgLoaderSendError;
    s_.dialogs.showOk(s_.text(sent ? TextId::TitleInformation : TextId::TitleError), s_.text(result),
                      sent ? ui::Icon::Information : ui::Icon::Error);
    s_.log.append(s_.text(result));
    const bool cancelled = s_.connection.userCancelled.exchange(false);
    keep(sent ? UploadOutcome::Completed : cancelled ? UploadOutcome::Cancelled : UploadOutcome::Failed);
    return;
  }
  UploadOutcome outcome = runUpload(link, plan);
  if (outcome != UploadOutcome::Completed && lineWentAway()) return keep(UploadOutcome::UnitStoppedAnswering);
  stopWatchdog();
  if (outcome != UploadOutcome::Completed && unitStoppedAnswering()) return keep(UploadOutcome::UnitStoppedAnswering);
  if (outcome != UploadOutcome::Completed) {
    if (s_.connection.userCancelled.exchange(false)) {
      outcome = UploadOutcome::Cancelled;
      s_.dialogs.messageBox(s_.text(TextId::TitleWarning), s_.text(TextId::MsgOperationAborted), ui::Buttons::Ok,
                            ui::Icon::Warning);
    } else {
      s_.reportError(FailureReason::TransferFailed, s_.text(TextId::MsgUploadError));
    }
    EndConnection();
  }
  keep(outcome);
}

UploadOutcome Connection::runUpload(UnitLink& link, const UploadPlan& plan) {
  if (!link.checkBeforeUpload(plan)) {
    s_.showError(FailureReason::PageFileRefused, TextId::MsgFolderLacksFiles);
    return UploadOutcome::Failed;
  }
  if (!link.upload(plan)) return UploadOutcome::Failed;
  s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgOperationComplete), ui::Buttons::Ok,
                        ui::Icon::Information);
  return UploadOutcome::Completed;
}

std::optional<UploadOutcome> Connection::lastOutcome() const {
  const auto result = s_.connection.result.last();
  if (!result) return std::nullopt;
  return result->outcome;
}

std::optional<UploadResult> Connection::lastResult() const { return s_.connection.result.last(); }

void Connection::ButCancelarClick() {
  s_.connection.userCancelled = true;
  EndConnection();
}

void Connection::EndConnection() {
  if (s_.connection.userCancelled) s_.connection.result.fail(FailureReason::Cancelled);
  // Only the first call after a connect does the work; the flag is taken atomically because
  // the main thread (cancel) and the upload thread may both get here.
  if (s_.connection.connectionClosed.exchange(true)) return;
  setState(ConnectionState::Ending);
  auto& f = v_;
  const EquipmentModel model = normalizedModel(sub_.models.currentModel());
  const bool keepsFields = operatorWorksByHand(s_.profile, model);

  s_.progress.reset();

  if (keepsFields) {
    for (ui::Control* field : f.operatorFields) {
      if (field->color() == ui::colors::Lime) field->setColor(ui::colors::Aqua);
    }
  } else {
    for (ui::Control* field : f.hardwareEdits) field->setText("");
    f.EditNomeCliente.setText("");
    f.MaskNSerie.setText(kEmptySerialNumber);
    f.EditTipoHard.setText("");
  }

  if (const LinkEntry* link = linkFor(sub_.links.linkMode())) link->link->close();

  f.LabelStatus.setCaption("");

  if (keepsFields) {
    for (ui::Control* field : f.operatorFields) field->setEnabled(true);
    f.ButApagaCampos.setEnabled(true);
    if (traitsOf(model).keepsPageOptions) {
      if (f.chkAllPages.checked()) f.chkAllPages.setEnabled(true);
      if (!f.chkPageX.checked()) f.chkApagar.setEnabled(true);
      if (f.chkGravComPagCalib.checked() && (model == EquipmentModel::TIM || model == EquipmentModel::CATV ||
                                                model == EquipmentModel::MEGOMETRO || isOtdrModel(model))) {
        f.chkGravComPagCalib.setEnabled(true);
      }
      if (f.chkPageX.checked()) f.chkPageX.setEnabled(true);
    }
    // A code outside the model range counts as E1 here, so it clears the type too.
    const bool clearsType = s_.profile != ProfileEngineering || traitsOf(model).keepsPageOptions;
    if (clearsType) f.EditTipoHard.setText("");
  } else {
    f.EditTipoHard.setText("");
    if (s_.profile == ProfileRG) {
      if (f.chkAllPages.checked()) f.chkAllPages.setEnabled(true);
      if (f.chkPageX.checked()) f.chkPageX.setEnabled(true);
    } else {
      f.chkAllPages.setChecked(true);
    }
    if (s_.connection.specialMode.exchange(false)) {
      f.chkPageX.setChecked(false);
      f.EditPag.setText("");
      s_.log.append(s_.text(TextId::MsgSpecialHalted));
    }
    if (s_.connection.loaderMode.exchange(false)) s_.log.append(s_.text(TextId::MsgLoaderModeHalted));
    if (model != EquipmentModel::CATV) f.ButApagaCampos.setEnabled(false);
    f.chkSelModulos.setChecked(false);
    f.chkSincDataHora.setChecked(false);
  }

  f.ButCancelar.setEnabled(false);
  f.ButPaginas.setEnabled(false);
  f.ButEspecial.setEnabled(false);
  f.ButIniciar.setEnabled(true);

  sub_.modules.resetModuleGrid();
  for (ui::Control* field : f.hardwareEdits) field->setVisible(true);
  for (ui::Control* button : f.modelRadios) button->setEnabled(true);
  f.ComboDir.setEnabled(true);

  sub_.models.selectModel(sub_.models.currentModel());

  if (!keepsFields) {
    f.EditCPU.setEnabled(false);
    f.EditSliver.setEnabled(false);
    if (model == EquipmentModel::OPM || model == EquipmentModel::OTDR || model == EquipmentModel::CATV ||
        model == EquipmentModel::MEGOMETRO) {
      f.EditEquip.setEnabled(false);
    }
  }

  f.StringGrid.setEnabled(false);

  // Connection-scoped state.
  sub_.pages.resetForNextConnection();
  s_.connection.specialModeRequested = false;
  sub_.personal.resetForNextConnection();
  UnitIdentity unit = sub_.unit.identity();
  unit.hardwareTypeText.clear();
  unit.clientName.clear();
  unit.serialNumber.clear();
  sub_.unit.setIdentity(unit);

  f.Lingua1.setEnabled(true);
  s_.connection.serialIdleTicks = 0;
  f.Conta_Tempo.setEnabled(false);
  // A connection that ends before any upload ends its run here; an upload ends its own.
  if (!uploadThread_.running()) {
    s_.connection.result.finish(s_.connection.userCancelled ? UploadOutcome::Cancelled : UploadOutcome::Failed);
    setState(ConnectionState::Idle);
  }
}

}  // namespace kad
