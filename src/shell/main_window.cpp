// The status log, the progress labels, the operator fields, the shortcuts and the shared
// routines of the main window.
#include <cctype>
#include <fstream>

#include "core/text_util.h"
#include "platform/utf8_path.h"
#include "shell/kad_main.h"
#include "window/main_window_form.h"

namespace kad {
namespace {

using enum EquipmentModel;
namespace colors = ui::colors;

// Whether the operator owns a typed value (lime) and whether the field may be edited at all.
struct FieldRules {
  bool lime;
  bool editable;
};

FieldRules fieldRules(std::string_view field, ProfileKind profile, EquipmentModel model) {
  if (profile == ProfileEngineering) {
    if (field == "EditTipoHard") {
      return {traitsOf(model).writtenAsImage, true};
    }
    return {true, true};
  }
  if (profile != ProfileRG) return {false, false};
  const bool tim = model == TIM;
  const bool timOrOpm = tim || model == OPM;
  if (field == "EditNomeCliente" || field == "MaskNSerie" || field == "EditCPU" || field == "EditTipoHard") {
    return {timOrOpm, timOrOpm};
  }
  if (field == "EditEquip") return {tim, timOrOpm};
  if (field == "EditSliver") return {false, tim};
  return {tim, tim};  // EditBateria, EditDisplay
}

}  // namespace

void TKadMain::restartProgram() {
  if (onRestart) return onRestart();
  env_.loop.quit();
  env_.processes.start(platform::executablePath(), {}, programDir());
}

// The first rule whose text the line contains decides its colours; the texts are those of the
// current language, so lines written before a language switch lose their colours.
ui::ItemStyle TKadMain::ListStatusDrawItem(int index) const {
  struct Rule {
    std::initializer_list<TextId> texts;
    ui::ItemStyle style;
  };
  using enum TextId;
  static const Rule rules[] = {
      {{MsgFlashWritten}, {colors::Black, colors::Lime}},
      {{KwError, TitleError, KwFailed}, {colors::White, colors::Red}},
      {{MsgUpdateFinished, MsgCommEstablished}, {colors::White, colors::Blue}},
      {{MsgOkSuffix}, {colors::Black, colors::Yellow}},
      {{MsgOpening}, {colors::Black, colors::Aqua}},
      {{MsgDateTimeWillUpdate, MsgSpecialNextLoad, MsgSpecialHalted, MsgLoaderModeNextLoad, MsgLoaderModeHalted},
       {colors::White, colors::Grey}},
  };
  const std::string line = view_.ListStatus.item(index);
  for (const Rule& rule : rules) {
    for (TextId id : rule.texts) {
      const std::string text = this->text(id);
      if (!text.empty() && line.find(text) != std::string::npos) return rule.style;
    }
  }
  return {colors::Black, colors::Default};
}

// Hovering the log shows the whole selected line.
void TKadMain::ListStatusMouseUp() {
  auto& list = view_.ListStatus;
  list.setHint(list.item(list.itemIndex()));
}

void TKadMain::ListStatusKeyDown(ui::Key key, unsigned modifiers) {
  if (modifiers != (ui::Ctrl | ui::Shift) || (key != ui::Key::F9 && key != ui::Key::F12)) return;
  if (!view_.ButIniciar.enabled() || profile_ == ProfileEngineering) return;
  if (!traitsOf(models_.currentModel()).pageModel) return;
  if (key == ui::Key::F12) service_.requestLoaderMode();
  else service_.requestSpecialMode();
}

void TKadMain::ButSalvarClick() {
  const auto chosen = env_.dialogs.saveFile({"Salvar LOG em arquivo",
                                          "Log files (*.log)|*.log|Text files (*.txt)|*.txt|All files (*.*)|*.*",
                                          ".log", {}});
  if (!chosen || chosen->empty()) return;
  const std::filesystem::path file = platform::pathFromUtf8(*chosen);
  std::error_code error;
  if (std::filesystem::exists(file, error) &&
      !env_.dialogs.askYesNo(text(TextId::TitleConfirm),
                          text(TextId::MsgTheFile) + platform::utf8Of(file) + text(TextId::MsgAlreadyExists))) {
    return;
  }
  std::string content;
  for (const auto& line : view_.ListStatus.items()) content += line + "\r\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) {
    env_.dialogs.showOk(text(TextId::TitleError), text(TextId::MsgCouldNotOpenFile) + " " + platform::utf8Of(file),
                     ui::Icon::Error);
  }
}

void TKadMain::ButLimparClick() { view_.ListStatus.clearItems(); }

void TKadMain::ButApagaCamposClick() {
  if (profile_ != ProfileEngineering) return;
  for (ui::Control* field : {&view_.EditNomeCliente, &view_.EditCPU, &view_.EditEquip, &view_.EditBateria,
                             &view_.EditDisplay, &view_.EditSliver}) {
    field->setText("");
  }
  view_.MaskNSerie.setText(kEmptySerialNumber);
  view_.MaskNSerie.setColor(colors::Silver);
}

bool TKadMain::FormShortCut(ui::Key key, unsigned modifiers) {
  if (modifiers != ui::NoModifier) return false;
  switch (key) {
    case ui::Key::Escape:
      if (!view_.ButCancelar.enabled()) return false;
      unitConnection_.userCancelled = true;
      if (stopAndReset) stopAndReset();
      return true;
    case ui::Key::F5:
      if (!view_.ButIniciar.enabled()) return false;
      view_.ButIniciar.click();
      return true;
    case ui::Key::F6:
      // The button may be enabled while it is invisible.
      if (!view_.ButPaginas.enabled()) return false;
      view_.ButPaginas.click();
      return true;
    case ui::Key::F1:
      openHelp();
      return true;
    default:
      return false;
  }
}

// The help program of the program directory when there is one, else the desktop's handler
// for the file. Without the help file a box names the file looked for and where the README
// is, so the menu and F1 never do nothing; a missing viewer is not reported.
void TKadMain::openHelp() {
  const auto helpFile = programDir() / (brand_ == Brand::Neb ? "helpneb-up.hlp" : "helpkad.hlp");
  const auto helpProgram = programDir() / "helpProgram";
  std::error_code error;
  if (!std::filesystem::is_regular_file(helpFile, error)) {
    const auto readme = programDir() / "README.md";
    std::string message = text(TextId::MsgHelpFileMissing);
    replaceAll(message, "{file}", platform::utf8Of(helpFile));
    replaceAll(message, "{readme}", std::filesystem::is_regular_file(readme, error)
                                        ? platform::utf8Of(readme)
                                        : text(TextId::TxtReadmeWithSources));
    dialogs().showOk(text(TextId::TitleInformation), message, ui::Icon::Information);
    return;
  }
  if (std::filesystem::exists(helpProgram, error)) {
    env_.processes.start(helpProgram, {platform::utf8Of(helpFile)}, programDir());
    return;
  }
  const auto viewer = platform::findOnSearchPath("xdg-open");
  if (!viewer.empty()) env_.processes.start(viewer, {platform::utf8Of(helpFile)}, programDir());
}

void TKadMain::operatorFieldChange(ui::Control& field) {
  const std::string& name = field.name();
  if (isEmptyField(field)) {
    field.setMark(false);
    field.setColor(colors::Silver);
    return;
  }
  field.setMark(true);
  const FieldRules rules = fieldRules(name, profile_, models_.currentModel());
  if (rules.lime) field.setColor(colors::Lime);
  if (name == "EditTipoHard") {
    if (!rules.lime) models_.verificaHardZ();
    // The unit's hardware type always replaces a typed one.
    field.setMark(false);
  }
}

void TKadMain::operatorFieldClick(ui::Control& field) {
  if (fieldRules(field.name(), profile_, models_.currentModel()).editable) {
    if (field.enabled()) field.selectAll();
  } else {
    field.setEnabled(false);
  }
}

}  // namespace kad
