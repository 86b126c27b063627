#pragma once
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>

#include "core/link_mode.h"
#include "core/model_catalogue.h"
#include "core/profile.h"
#include "core/upload_result.h"
#include "pagesets/personal_data.h"
#include "pagesets/usb_exchange.h"

namespace kad {

// The write options ticked when the upload started.
struct UploadOptions {
  bool allPages = false;             // "Todas as páginas"
  bool pageOnly = false;             // "Somente página"
  std::string pageNumberText;        // EditPag
  bool withCalibrationPage = false;  // "Gravar c/ Pag. Calib."
  bool eraseCalibration = false;     // "Apagar Calibração"
  bool selectModules = false;        // "Selecionar Módulos" / "Atualizar line-up"
  bool syncDateTime = false;         // "Sinc. Data/Hora"
  bool loader = false;               // "Gravar LOADER"
  bool loaderMode = false;           // the loader mode: page 0 from the operator's file
  std::filesystem::path loaderFile;  // that file (loaderPath)
};

// The page "Somente página" names, when its text is a page number (1 to 99).
inline std::optional<int> typedPageNumber(const std::string& text) {
  int page = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || page < 1 || page > 99) return {};
  return page;
}

// The operator fields as they stood when the upload started (UTF-8).
struct OperatorFields {
  std::string clientName, serialNumber, hardwareType, cpu, equip, battery, display, sliver;
};

// Everything an upload needs to know, taken when it starts, so that the upload thread reads no
// write option or operator field from the window. It still writes to the window: the log, the
// bars, its boxes and, on USB, the unit's fields as its exchange file holds them.
struct UploadPlan {
  EquipmentModel model = EquipmentModel::E1;
  LinkMode link = LinkMode::USB;
  ProfileKind profile = ProfileClient;
  UploadOptions options;
  std::filesystem::path programDir;
  std::filesystem::path pageSetDir;
  std::filesystem::path chosenFile;  // the calibration or line-up file chosen for this model
  std::string unitName;              // the unit as the operator chose it, named in the loader's question
  OperatorFields fields;
  std::vector<std::string> modules;  // the installed modules as the grid shows them, the operator's choice included
  UnitIdentity unit;

  ClientFields clientFields() const {
    return {fields.clientName, fields.serialNumber, fields.cpu, fields.equip, fields.battery};
  }
  IdentityFields identityFields() const {
    return {fields.serialNumber, fields.clientName, fields.sliver, fields.equip, fields.hardwareType};
  }
  // The serial and Ethernet links write the page typed in "Somente página" (unless it is 0)
  // for the engineering profile, and for the RG profile on a TIM, when not writing all pages.
  bool writesTypedPage() const {
    const bool byHand = profile == ProfileEngineering || (profile == ProfileRG && model == EquipmentModel::TIM);
    return byHand && options.pageNumberText != "0" && !options.allPages;
  }
};

}  // namespace kad
