// "Estabelecer Conexão": the pre-checks, the connection header of the log, the locking of
// the setup controls and the start of the connection on the current link.
#include "connection/connection_start.h"

#include "shell/config_keys.h"
#include "shell/kad_main.h"

namespace kad {
namespace {

// True for models whose underlying value lies from E1 to DSL2 inclusive, so the test depends on
// the order of EquipmentModel.
bool hasPageOptions(EquipmentModel model) {
  const int code = static_cast<int>(model);
  return code >= static_cast<int>(EquipmentModel::E1) && code <= static_cast<int>(EquipmentModel::DSL2);
}

}  // namespace

bool TKadMain::connectionPreChecks() {
  auto& f = form;
  const EquipmentModel model = normalizedModel(currentModel.load());
  // Loader mode works only on the serial link; any other link stops here before anything in the
  // window changes.
  if (loaderMode && linkMode.load() != LinkMode::Serial) {
    dialogs().messageBox(text(TextId::TitleError), text(TextId::MsgSerialOnly), ui::Buttons::Ok, ui::Icon::Error);
    return false;
  }
  const bool anyOption = f["chkPageX"].checked() || f["chkAllPages"].checked() || f["chkLoader"].checked() ||
                         f["chkApagar"].checked() || f["chkGravComPagCalib"].checked();
  // The engineering build must tick an option for models in hasPageOptions' range; other profiles
  // and models pass without one.
  if (profile() == ProfileEngineering && !anyOption && hasPageOptions(model)) {
    dialogs().messageBox(text(TextId::TitleWarning), text(TextId::MsgSelectOption), ui::Buttons::Ok,
                         ui::Icon::Warning);
    return false;
  }
  // The combinations that may touch the calibration ask about it when its box is ticked and
  // otherwise keep the operator's choice of pages; every other one writes all pages.
  const auto askWhenTicked = [&](const char* box, TextId question) {
    // An unticked box passes without a question; a ticked one passes only when the operator
    // answers Yes.
    return !f[box].checked() || dialogs().askYesNo(text(TextId::TitleWarning), text(question), ui::Icon::Warning);
  };
  const bool lineTester = model == EquipmentModel::E1 || model == EquipmentModel::T1;
  const bool tim = model == EquipmentModel::TIM || model == EquipmentModel::TIMSK;
  // These returns leave chkAllPages as the operator set it; TIMSK gets the calibration question in
  // engineering but not in RG.
  if (profile() == ProfileEngineering && lineTester) return askWhenTicked("chkApagar", TextId::MsgCalibWillBeErased);
  if (profile() == ProfileEngineering && tim) return askWhenTicked("chkGravComPagCalib", TextId::MsgCalibPageSelected);
  if (profile() == ProfileRG && (model == EquipmentModel::TIM || model == EquipmentModel::OPM)) {
    return askWhenTicked("chkGravComPagCalib", TextId::MsgCalibPageSelected);
  }
  // All remaining combinations are forced to write all pages.
  f["chkAllPages"].setChecked(true);
  return true;
}

void TKadMain::ButIniciarClick() {
  if (!connectionPreChecks()) return;
  auto& f = form;
  const auto rawModel = currentModel.load();
  // The normalized model picks the profile rules; the raw one goes to connectUsbUnit.
  const EquipmentModel model = normalizedModel(rawModel);

  connection.connectionClosed = false;
  f["ProgressAtual"].setPosition(0);
  f["ProgressTotal"].setPosition(0);
  connection.uploadFinished = false;
  // The page field stays enabled only in engineering and in RG with a TIM.
  if (!(profile() == ProfileEngineering || (profile() == ProfileRG && model == EquipmentModel::TIM))) {
    f["EditPag"].setEnabled(false);
  }
  updatePercentLabels();

  // A blank line, then unit, mode and, on serial, the port from the ini file head this
  // connection's part of the log.
  appendLog("");
  appendLog(text(TextId::MsgUnitPrefix) + programIni().readString(config::kConfig, config::kUnit, ""));
  appendLog(text(TextId::MsgModePrefix) + programIni().readString(config::kConfig, config::kMode, ""));
  if (linkMode.load() == LinkMode::Serial) {
    appendLog(text(TextId::MsgPortPrefix) + programIni().readString(config::kConfig, config::kPort, "0"));
  }
  scrollLog();

  for (const char* control : kConnectionLockedControls) f[control].setEnabled(false);
  for (const char* control : {"Lingua1", "chkSincDataHora", "chkSelModulos"}) f[control].setEnabled(false);

  switch (linkMode.load()) {
    case LinkMode::USB:
      // A false from connectUsbUnit returns before the progress reset below; its true results,
      // successful or not, reach it.
      if (!connectUsbUnit(rawModel)) return;
      break;
    case LinkMode::Serial:
    case LinkMode::Ethernet:
      // The serial and Ethernet connections start with their links.
      break;
  }
  f["ProgressAtual"].setPosition(0);
  f["ProgressTotal"].setPosition(0);
  updatePercentLabels();
}

bool TKadMain::connectUsbUnit(EquipmentModel rawModel) {
  auto& f = form;
  const EquipmentModel model = normalizedModel(rawModel);
  for (const char* option : {"chkPageX", "chkAllPages", "chkLoader", "chkApagar"}) f[option].setEnabled(false);
  appendLog(text(TextId::MsgWaitingUsb));
  f["ButIniciar"].setEnabled(false);
  f["ButCancelar"].setEnabled(true);

  const int code = static_cast<int>(rawModel);
  // TP, models in hasPageOptions' range and any model whose underlying value exceeds 12 get the F3
  // instruction; otherwise engineering, save for CPU206, gets the F2 and F3 one.
  const bool pressF3 = hasPageOptions(rawModel) || rawModel == EquipmentModel::TP || code > 12;
  TextId instruction = TextId::MsgUsbTurnOnNormally;
  if (pressF3) {
    instruction = TextId::MsgUsbPlugF3;
  } else if (profile() == ProfileEngineering && rawModel != EquipmentModel::CPU206) {
    instruction = TextId::MsgPressF2F3On;
  }
  dialogs().messageBox(text(TextId::TitleInformation), text(instruction), ui::Buttons::Ok, ui::Icon::Information);

  const auto giveUp = [&] {
    f["chkPageX"].setChecked(false);
    f["chkAllPages"].setEnabled(true);
  };
  // No drive found ends the connection yet returns true, so ButIniciarClick still resets the
  // progress bars.
  if (!FindUnitDrive()) {
    EndConnection();
    giveUp();
    return true;
  }
  usb.readHeaderRequested = true;
  usb.readIdentityRequested = true;
  if (!ReadUnitFile()) {
    EndConnection();
    dialogs().messageBox(text(TextId::TitleError), text(TextId::MsgUsbReadError), ui::Buttons::Ok, ui::Icon::Error);
    giveUp();
    return true;
  }
  // False makes ButIniciarClick skip its progress reset; unlike the failures above, this path
  // calls neither EndConnection nor giveUp here.
  if (!checkUsbModelByte()) return false;

  f["ButPaginas"].setEnabled(true);
  // Outside engineering, RG with DSL2 opens the name and serial fields for typing; RG with any
  // other model, and other builds unless E1 with module selection ticked, open the pages at once.
  if (profile() != ProfileEngineering) {
    if (profile() == ProfileRG && model == EquipmentModel::DSL2) {
      f["EditNomeCliente"].setEnabled(true);
      f["MaskNSerie"].setEnabled(true);
    } else if (profile() == ProfileRG ||
               !(model == EquipmentModel::E1 && f["chkSelModulos"].checked())) {
      f["ButPaginas"].click();
    }
  }
  appendLog(text(TextId::MsgUsbConnected));
  return true;
}

}  // namespace kad
