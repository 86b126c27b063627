// A unit on USB, from the operator's instruction to the drive's release.
#include "connection/usb_connection.h"

#include "window/main_window_form.h"

namespace kad {

void UsbConnection::connect(ConnectionSteps& connection, EquipmentModel rawModel) {
  auto& f = v_;
  const EquipmentModel model = normalizedModel(rawModel);
  for (ui::Control* option : {&f.chkPageX, &f.chkAllPages, &f.chkLoader, &f.chkApagar}) option->setEnabled(false);
  s_.log.append(s_.text(TextId::MsgWaitingUsb));
  f.ButIniciar.setEnabled(false);
  f.ButCancelar.setEnabled(true);

  const int code = static_cast<int>(rawModel);
  const bool pressF3 = hasPageOptions(rawModel) || rawModel == EquipmentModel::TP || code > 12;
  TextId instruction = TextId::MsgUsbTurnOnNormally;
  if (pressF3) {
    instruction = TextId::MsgUsbPlugF3;
  } else if (s_.profile == ProfileEngineering && rawModel != EquipmentModel::CPU206) {
    instruction = TextId::MsgPressF2F3On;
  }
  s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(instruction), ui::Buttons::Ok, ui::Icon::Information);

  const auto giveUp = [&] {
    f.chkPageX.setChecked(false);
    f.chkAllPages.setEnabled(true);
  };
  const bool selectModules = f.chkSelModulos.checked();
  if (!usb_.FindUnitDrive(rawModel, selectModules)) {
    connection.EndConnection();
    giveUp();
    s_.progress.reset();
    return;
  }
  usb_.requestHeaderAndIdentity();
  if (!usb_.ReadUnitFile(rawModel, selectModules)) {
    s_.connection.result.fail(FailureReason::UnitUnreadable, s_.text(TextId::MsgUsbReadError));
    connection.EndConnection();
    s_.dialogs.messageBox(s_.text(TextId::TitleError), s_.text(TextId::MsgUsbReadError), ui::Buttons::Ok, ui::Icon::Error);
    giveUp();
    s_.progress.reset();
    return;
  }
  // A unit of another model has ended the connection with its own box.
  if (!unit_.checkUsbModelByte()) return;

  connection.unitIdentified();
  f.ButPaginas.setEnabled(true);
  if (s_.profile != ProfileEngineering) {
    if (s_.profile == ProfileRG && model == EquipmentModel::DSL2) {
      f.EditNomeCliente.setEnabled(true);
      f.MaskNSerie.setEnabled(true);
    } else if (s_.profile == ProfileRG || !(model == EquipmentModel::E1 && f.chkSelModulos.checked())) {
      f.ButPaginas.click();
    }
  }
  s_.log.append(s_.text(TextId::MsgUsbConnected));
  // The search used the bars; the upload starts them afresh. (The serial and Ethernet links'
  // threads own the bars from the connect on: a reset there could wipe a fast unit's reading.)
  s_.progress.reset();
}

bool UsbConnection::upload(const UploadPlan& plan) {
  if (!usb_.RunUsbUpload(plan)) return false;
  s_.connection.uploadFinished = true;
  s_.connection.end();
  s_.log.append(s_.text(TextId::MsgOperationComplete));
  s_.log.append(s_.text(TextId::MsgUnitDisconnected));
  return true;
}

void UsbConnection::close() {
  s_.log.append(s_.text(TextId::MsgUsbClosed));
  usb_.resetForNextConnection();
}

}  // namespace kad
