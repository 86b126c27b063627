// The special and loader modes: their requests, the choice of their file and the special
// mode's preparation when a unit is identified.
#include "models/service_modes.h"

#include <algorithm>
#include <cctype>

#include "platform/utf8_path.h"

namespace kad {

namespace {

bool isTagFile(const std::filesystem::path& file) {
  std::string extension = platform::utf8Of(file.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".tag";
}

}  // namespace

void ServiceModes::requestSpecialMode() {
  s_.connection.loaderMode = false;
  s_.connection.specialModeRequested = true;
  if (!loaderPath()) return;
  s_.log.append(s_.text(TextId::MsgSpecialNextLoad));
  // A page-0-only write keeps the unit's own modules.
  v_.chkSelModulos.setEnabled(false);
  v_.chkSelModulos.setChecked(false);
}

void ServiceModes::requestLoaderMode() {
  s_.connection.loaderMode = true;
  s_.connection.specialModeRequested = false;
  if (loaderPath()) s_.log.append(s_.text(TextId::MsgLoaderModeNextLoad));
}

bool ServiceModes::loaderPath() {
  auto& flags = s_.connection;
  if (!flags.loaderMode && !flags.specialModeRequested) return true;
  s_.dialogs.showOk(s_.text(TextId::TitleWarning),
                    s_.text(flags.loaderMode ? TextId::MsgNeedLoaderPath : TextId::MsgNeedPage0Path), ui::Icon::Warning);
  // The dialog opens where the last file was chosen, at first in the program folder, which
  // holds the page sets.
  const std::filesystem::path startFolder = serviceFile_.empty() ? s_.programDir : serviceFile_.parent_path();
  const auto chosen = s_.dialogs.openFile(
      {s_.text(TextId::CapOpen), "Tag files (*.tag)|*.tag|All files (*.*)|*.*", ".tag", platform::utf8Of(startFolder)});
  if (!chosen || chosen->empty()) {
    flags.loaderMode = false;
    flags.specialModeRequested = false;
    serviceFile_.clear();
    return false;
  }
  const std::filesystem::path file = platform::pathFromUtf8(*chosen);
  if (!isTagFile(file)) {
    // Only the loader mode is dropped; a special-mode request stays as it was.
    serviceFile_.clear();
    flags.loaderMode = false;
    s_.showError(FailureReason::InvalidChoice, TextId::MsgInvalidFile);
    s_.log.append(s_.text(TextId::MsgInvalidFile));
    return false;
  }
  serviceFile_ = file;
  return true;
}

void ServiceModes::prepareSpecialMode(EquipmentModel model) {
  if (s_.profile == ProfileEngineering || !s_.connection.specialModeRequested.exchange(false)) return;
  s_.connection.specialMode = true;
  v_.chkPageX.setChecked(true);
  v_.EditPag.setText("0");
  model = normalizedModel(model);
  if (model == EquipmentModel::E1 || model == EquipmentModel::T1) {
    personal_.data().eraseAnsweredInSpecialMode =
        s_.dialogs.messageBox(s_.text(TextId::TitleInformation), s_.text(TextId::MsgAskEraseCalib), ui::Buttons::YesNo,
                              ui::Icon::Information) == ui::Answer::Yes;
  }
}

}  // namespace kad
