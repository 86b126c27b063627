// A unit on the serial line, from the port's opening to its closing.
#include "connection/serial_connection.h"

#include "window/main_window_form.h"

namespace kad {

SerialConnection::SerialConnection(WindowServices& services, Subsystems subsystems)
    : s_(services),
      v_(services.view),
      sub_(subsystems),
      unitData_(services, {subsystems.link, subsystems.models, subsystems.unit, subsystems.personal,
                           subsystems.serviceModes}) {}

void SerialConnection::logHeader() {
  if (sub_.links.usesDevicePath()) {
    s_.log.append(s_.text(TextId::MsgPortDevicePrefix) + sub_.links.comPortName());
    return;
  }
  // The port chosen in this run, whether or not "KAD.ini" could keep it, and the device behind
  // it (the one the port map or KAD_COMn gives) where that is not the port itself.
  const std::string port = std::to_string(sub_.links.comPort());
  const std::filesystem::path device = sub_.links.serialDevice();
  std::string line = s_.text(TextId::MsgPortPrefix) + port;
  if (!device.empty() && device.filename() != "COM" + port) line += " (" + device.string() + ")";
  s_.log.append(line);
}

void SerialConnection::connect(ConnectionSteps& connection, EquipmentModel) {
  // A connection thread of the last connection lets go of the port before it opens again.
  iniComThread_.join();
  connection_ = &connection;
  const bool loader = v_.chkLoader.checked() || s_.connection.loaderMode;
  // "Gravar LOADER" of the engineering build writes the page 0 of the folder chosen in the list;
  // the loader mode brings its own file.
  std::optional<std::filesystem::path> pageSetDir;
  if (v_.chkLoader.checked() && !s_.connection.loaderMode && s_.profile == ProfileEngineering) {
    pageSetDir = sub_.folders.chosenFolder();
    if (!pageSetDir) return connection.EndConnection();
  }
  if (!sub_.link.OpenSerialPort(sub_.links.serialDevice(), sub_.links.comPortName(), loader)) {
    connection.EndConnection();
    return;
  }
  if (loader) {
    connection.startUploadThread(pageSetDir.value_or(std::filesystem::path()));
    v_.ButCancelar.setEnabled(true);
    return;
  }
  auto& prompt = sub_.switchOnPrompt.root();
  const ui::Rect window = v_.form.root().bounds();
  prompt.setLeft(window.left + 100);
  prompt.setTop(window.top + 200);
  s_.log.append(s_.text(TextId::MsgPressF2On));
  v_.ButIniciar.setEnabled(false);
  v_.ButCancelar.setEnabled(true);
  iniComThread_.start([this] { ThreadIniComExecute(); });
}

void SerialConnection::showSwitchOnPrompt(bool shown) {
  auto& prompt = sub_.switchOnPrompt;
  if (shown) {
    prompt.root().setCaption(s_.text(TextId::CapTurnOnUnit));
    prompt["Label1"].setCaption(s_.text(TextId::MsgPressF2On));
    prompt["ButCancelar"].setCaption(s_.text(TextId::CapCancel));
    prompt.setFocused(&prompt["ButCancelar"]);  // Space reaches it at once, Esc anywhere
  }
  v_.form.root().setEnabled(!shown);
  prompt.root().setVisible(shown);
}

void SerialConnection::ThreadIniComExecute() {
  auto& f = v_;
  ConnectionSteps& connection = *connection_;
  showSwitchOnPrompt(true);
  if (!sub_.link.Handshake()) {
    showSwitchOnPrompt(false);
    connection.EndConnection();
    return;
  }
  for (ui::Control* option : {&f.chkPageX, &f.chkAllPages, &f.chkLoader, &f.chkApagar, &f.chkGravComPagCalib}) {
    option->setEnabled(false);
  }
  showSwitchOnPrompt(false);

  // A connection ended from the window (Cancelar) while the unit was read is no read error.
  const auto fail = [&](TextId message) {
    const bool endedFromWindow = s_.connection.closed();
    if (!endedFromWindow) s_.connection.result.fail(FailureReason::UnitUnreadable, s_.text(message));
    connection.EndConnection();
    if (endedFromWindow) return;
    s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(message), ui::Icon::Error);
    s_.log.append(s_.text(message));
  };
  if (!unitData_.ReadUnitData()) return fail(TextId::MsgUnitDataError);
  if (!sub_.modules.ReadInstalledModules()) return fail(TextId::MsgModulesCheckError);

  const EquipmentModel model = normalizedModel(sub_.models.currentModel());
  f.StringGrid.setEnabled(true);
  f.ButIniciar.setEnabled(false);
  f.ButCancelar.setEnabled(true);
  f.ButPaginas.setEnabled(true);
  f.ButEspecial.setEnabled(model == EquipmentModel::TIM);
  connection.unitIdentified();
  if (s_.profile != ProfileClient) return;
  f.chkSelModulos.setEnabled(false);
  f.chkSincDataHora.setEnabled(false);
  if (model == EquipmentModel::E1 && f.chkSelModulos.checked()) return;
  connection.clickWritePages();
}

void SerialConnection::beforeUpload(const UploadPlan&) {
  s_.connection.serialIdleTicks = 0;
  v_.Conta_Tempo.setEnabled(true);
}

bool SerialConnection::upload(const UploadPlan& plan) {
  if (!sub_.upload.RunSerialUpload(plan)) return false;
  // Page 0 is written: nothing is left to resume.
  if (InterruptionRecord::keptFor(plan.options)) sub_.interruption.ClearInterruptionRecord();
  s_.progress.fillBoth();
  s_.connection.uploadFinished = true;
  s_.log.append(s_.text(TextId::MsgFlashWritten));
  s_.connection.end();
  s_.log.append(s_.text(TextId::MsgOperationComplete));
  return true;
}

void SerialConnection::close() {
  auto& f = v_;
  sub_.link.CloseSerialPort();
  f.chkDataHora.setEnabled(false);
  f.chkDataHora.setChecked(false);
  if (f.chkLoader.checked()) f.chkLoader.setEnabled(true);
  // A connection that reaches its orderly end leaves its unit no interruption record.
  if (f.chkAllPages.checked() || f.chkGravComPagCalib.checked()) sub_.interruption.ClearInterruptionRecord();
  showSwitchOnPrompt(false);
}

void SerialConnection::release() {
  sub_.link.releasePort();  // a connection thread waiting for the unit returns
  iniComThread_.join();
}

}  // namespace kad
