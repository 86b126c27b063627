// Making a model the current one: the window's fields, labels, link modes and write options
// follow the model and the profile. Also the interlocks between the write options.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/text_util.h"
#include "core/config_keys.h"
#include "models/model_selection.h"

namespace kad {
namespace {

using enum EquipmentModel;

// Label and field tops inside the hardware group, top to bottom.
constexpr int kLabelTops[] = {17, 36, 56, 76, 95};
// Indexed by a field's position in the model's field list, not by its slot.
constexpr int kFieldTops[] = {15, 35, 55, 74, 93};


bool isImageModel(EquipmentModel model) { return traitsOf(model).writtenAsImage; }

// extension() keeps the leading dot, so callers pass ".bin" or ".csv" with it.
bool hasExtension(const std::string& file, const char* extension) {
  return equalsIgnoringCase(std::filesystem::path(file).extension().string(), extension);
}

}  // namespace

void ModelSelection::selectModel(EquipmentModel model) {
  // Checking the model's radio button below runs its click handler, which selects again.
  if (selectingModel_) return;
  // The flag is cleared only at the end; a nested call returns without touching currentModel_.
  selectingModel_ = true;
  model = normalizedModel(model);
  const ModelInfo& info = modelInfo(model);
  currentModel_ = model;
  auto writeUnit = [&] {
    unitName_ = s_.text(modelCaptionId(model));
    s_.programIni().writeString(config::kConfig, config::kUnit, unitName_);
  };
  // T1 stores its unit name after its layout has run, every other model before.
  if (model != T1) writeUnit();

  // Engineering gets the service layout for every model, RG only for TIM, TIMSK and OPM;
  // everything else gets the customer layout.
  const bool service = s_.profile == ProfileEngineering ||
                       (s_.profile == ProfileRG && (model == TIM || model == TIMSK || model == OPM));
  if (service) {
    applyServiceLayout(model);
    if (traitsOf(model).timFamily) v_.ButEspecial.setVisible(true);
    // RG on OPM overrides the service layout: no calibration write, no all-pages choice, no
    // special button.
    if (s_.profile == ProfileRG && model == OPM) {
      v_.chkGravComPagCalib.setChecked(false);
      v_.chkGravComPagCalib.setEnabled(false);
      v_.chkAllPages.setEnabled(false);
      v_.ButEspecial.setVisible(false);
    }
  } else {
    applyCustomerLayout(model);
  }
  if (model == T1) writeUnit();

  applyLinkModes(info);
  applyFieldLayout(info);

  if (info.especialCaption) v_.ButEspecial.setCaption(s_.text(*info.especialCaption));
  if (info.checksAllPages) v_.chkAllPages.setChecked(true);

  const bool byHand = s_.profile == ProfileEngineering || s_.profile == ProfileRG;
  // Hardware labels come from verificaHardZ for E1 under engineering and for the TIM family under
  // engineering or RG.
  if ((model == E1 && s_.profile == ProfileEngineering) || (traitsOf(model).timFamily && byHand)) {
    verificaHardZ();
  }
  selectingModel_ = false;
}

// The option boxes are checked or unchecked first, so that the interlocks they run leave the
// enabled states the layout names.
void ModelSelection::applyServiceLayout(EquipmentModel model) {
  using enum OptionState;
  const ServiceLayout& layout = serviceLayout(model);
  const std::pair<ui::Control*, OptionState> boxes[] = {
      {&v_.chkApagar, layout.chkApagar}, {&v_.chkAllPages, layout.chkAllPages},
      {&v_.chkPageX, layout.chkPageX},   {&v_.chkLoader, layout.chkLoader},
      {&v_.chkGravComPagCalib, layout.chkGravComPagCalib}, {&v_.chkDataHora, layout.chkDataHora}};
  // First pass sets checks only: OffClear and ShownOffClear uncheck, OffChecked checks, other
  // states leave the box as it is.
  for (const auto& [box, state] : boxes) {
    if (state == OffClear || state == ShownOffClear) box->setChecked(false);
    if (state == OffChecked) box->setChecked(true);
  }
  // Second pass: Keep is untouched, only On and ShownOn enable, and the Shown states also make the
  // box visible; OffChecked thus ends checked and disabled.
  for (const auto& [box, state] : boxes) {
    if (state == Keep) continue;
    box->setEnabled(state == On || state == ShownOn);
    if (state == ShownOn || state == ShownOffClear) box->setVisible(true);
  }

  auto& tipo = v_.EditTipoHard;
  if (layout.tipoHard == OffClear) {
    tipo.setEnabled(false);
    tipo.setText("");
  } else if (layout.tipoHard == On) {
    tipo.setEnabled(true);
  }
  for (std::size_t i = 0; i < v_.hardwareEdits.size(); ++i) {
    // Bit i of the mask enables edit i: 0b101 enables edits 0 and 2 and disables the rest.
    v_.hardwareEdits[i]->setEnabled((layout.hardwareEdits >> i) & 1u);
  }
  if (layout.clientFieldsOn) {
    v_.EditNomeCliente.setEnabled(true);
    v_.MaskNSerie.setEnabled(true);
  }
  // botaoZ is visible and enabled only for ShownOn; any other state hides it.
  v_.botaoZ.setVisible(layout.botaoZ == ShownOn);
  if (layout.botaoZ == ShownOn) v_.botaoZ.setEnabled(true);

  // T1 clears erase and calibration, then redoes the interlocks by hand for whichever of all
  // pages, one page or loader stays checked.
  if (model == T1) {
    v_.chkApagar.setChecked(false);
    v_.chkGravComPagCalib.setChecked(false);
    if (v_.chkAllPages.checked()) {
      v_.chkApagar.setEnabled(true);
      v_.chkPageX.setEnabled(false);
      v_.chkLoader.setEnabled(false);
    }
    if (v_.chkPageX.checked()) {
      v_.chkApagar.setEnabled(true);
      v_.chkAllPages.setEnabled(false);
      v_.chkLoader.setEnabled(false);
    }
    if (v_.chkLoader.checked()) {
      v_.chkAllPages.setEnabled(false);
      v_.chkPageX.setEnabled(false);
    }
  }
}

void ModelSelection::applyCustomerLayout(EquipmentModel model) {
  auto& extras = v_.GroupBoxExtras;
  extras.setEnabled(false);
  extras.setVisible(false);
  v_.chkSincDataHora.setChecked(false);
  auto& modules = v_.chkSelModulos;
  modules.setChecked(false);
  // The modules box is enabled only for E1 and T1; CATV and MEGOMETRO relabel it as a lineup
  // update but leave it off.
  if (model == E1 || model == T1) {
    modules.setCaption(s_.text(TextId::CapSelectModules));
    modules.setEnabled(true);
  } else if (model == CATV || model == MEGOMETRO) {
    modules.setCaption(s_.text(TextId::CapUpdateLineup));
    modules.setEnabled(false);
  } else {
    modules.setEnabled(false);
  }
  // linkMode is read before applyLinkModes of this selection runs, so it reflects the link chosen
  // before.
  const bool ethernet = links_.linkMode() == LinkMode::Ethernet;
  // Date sync: TP always, E1, T1 and DSL2 only over Ethernet, other models never.
  v_.chkSincDataHora.setEnabled(model == TP || ((model == E1 || model == T1 || model == DSL2) && ethernet));

  if (model == E1 || model == TIM || model == TIMSK || model == DSL2) v_.chkAllPages.setChecked(true);
  if (model == DSL2) {
    v_.chkLoader.setEnabled(false);
    v_.chkPageX.setEnabled(false);
  }
  if (model == T1) v_.chkAllPages.setEnabled(false);
  for (ui::Control* edit : v_.hardwareEdits) edit->setEnabled(false);

  // RG closes every client field and write option, whatever the lines above set.
  if (s_.profile == ProfileRG) {
    for (ui::Control* field : {&v_.EditNomeCliente, &v_.MaskNSerie, &v_.EditTipoHard}) field->setEnabled(false);
    v_.botaoZ.setVisible(false);
    v_.chkGravComPagCalib.setChecked(false);
    for (ui::Control* box : {&v_.chkSincDataHora, &v_.chkDataHora, &v_.chkLoader, &v_.chkAllPages, &v_.chkPageX,
                             &v_.chkApagar, &v_.chkGravComPagCalib}) {
      box->setEnabled(false);
    }
    v_.ButEspecial.setVisible(false);
  }
}

void ModelSelection::applyLinkModes(const ModelInfo& info) {
  v_.modelRadio(info.model).setChecked(true);
  ui::Control* selected = nullptr;
  // Each link radio is enabled only when the model's link bits include it; selected ends as the
  // checked radio when offered, else null.
  for (const LinkRow& link : linkTable()) {
    auto& radio = *v_.linkRadio(link.mode);
    const bool offered = info.links & linkBit(link.mode);
    radio.setEnabled(offered);
    if (radio.checked()) selected = offered ? &radio : nullptr;
  }
  const bool anyChecked = std::any_of(v_.linkRadios.begin(), v_.linkRadios.end(),
                                      [](const ui::Control* radio) { return radio->checked(); });
  if (!selected) {
    // E1 offers every mode and forces none: with nothing selected yet it leaves the choice open.
    if (info.model == E1 && !anyChecked) return;
    // Checking the forced mode runs its handler.
    v_.linkRadio(info.forced)->setChecked(true);
  } else if (info.model != T1) {
    selected->click();  // re-applies the selected mode
  }
}

void ModelSelection::applyFieldLayout(const ModelInfo& info) {
  const ControlList clientControls = {&v_.EditNomeCliente, &v_.EditTipoHard, &v_.MaskNSerie,
                                      &v_.Label4,          &v_.Label5,       &v_.lblTipoHard};
  // A model without fields hides the client group and every hardware edit and label.
  if (info.fieldCount == 0) {
    for (ui::Control* control : clientControls) control->setVisible(false);
    for (std::size_t i = 0; i < v_.hardwareEdits.size(); ++i) {
      v_.hardwareEdits[i]->setVisible(false);
      v_.hardwareLabels[i]->setVisible(false);
    }
    return;
  }
  // EditNomeCliente stands for the whole client group when testing whether it is shown.
  if (!v_.EditNomeCliente.visible()) {
    for (ui::Control* control : clientControls) control->setVisible(true);
  }
  v_.EditNomeCliente.setMaxLength(info.clientNameLength);

  // The engineering build leaves the E1 and T1 labels to the hardware-version rules and the
  // operator's "old hardware" box; T1 always reads TSET for its test-set field.
  const bool keepLabels = s_.profile == ProfileEngineering && (info.model == E1 || info.model == T1);
  for (std::size_t i = 0; i < v_.hardwareEdits.size(); ++i) {
    auto& edit = *v_.hardwareEdits[i];
    auto& label = *v_.hardwareLabels[i];
    const auto end = info.fields.begin() + info.fieldCount;
    // Edit i is shown only when some field names slot i, and its position in the list gives top
    // and tab order: with fields for slots 2 then 0, edit 2 sits at top 15 first in tab order,
    // edit 0 at 35, edit 1 is hidden.
    const auto field = std::find_if(info.fields.begin(), end,
                                    [&](const HardwareField& f) { return static_cast<std::size_t>(f.slot) == i; });
    const bool shown = field != end;
    edit.setVisible(shown);
    label.setVisible(shown);
    if (!shown) continue;
    const int row = static_cast<int>(field - info.fields.begin());
    edit.setTop(kFieldTops[row]);
    edit.setTabOrder(row);
    label.setTop(kLabelTops[row]);
    if (!keepLabels) captionHardwareLabel(label, field->literal);
  }
  if (s_.profile == ProfileEngineering && info.model == T1) captionHardwareLabel(v_.lblEQUIP, "TSET");
}

void ModelSelection::captionHardwareLabel(ui::Control& label, const char* partName) {
  // label must be one of hardwareLabels: its position indexes labelReadsBattery_.
  const auto slot = std::find(v_.hardwareLabels.begin(), v_.hardwareLabels.end(), &label);
  // A null part name means the battery caption, which is translated text and so remembered for
  // translateHardwareLabels.
  labelReadsBattery_[static_cast<std::size_t>(slot - v_.hardwareLabels.begin())] = partName == nullptr;
  label.setCaption(partName ? partName : s_.text(TextId::CapBattery));
}

void ModelSelection::translateHardwareLabels() {
  for (std::size_t i = 0; i < v_.hardwareLabels.size(); ++i) {
    // Only battery captions are redone; literal part names are not translated.
    if (labelReadsBattery_[i]) v_.hardwareLabels[i]->setCaption(s_.text(TextId::CapBattery));
  }
}

// ---- Write-option interlocks -------------------------------------------------------------

void ModelSelection::chkLoaderClick() {
  const auto model = normalizedModel(currentModel_);
  // Checking the loader locks client fields, page options, calibration, erase and all hardware
  // edits; unchecking reopens all but erase, and calibration only for models other than E1, T1,
  // DSL2 and TP.
  if (v_.chkLoader.checked()) {
    v_.chkApagar.setChecked(false);
    for (ui::Control* control : {&v_.EditNomeCliente, &v_.MaskNSerie, &v_.EditTipoHard, &v_.chkPageX, &v_.chkAllPages,
                                 &v_.chkGravComPagCalib, &v_.chkApagar}) {
      control->setEnabled(false);
    }
    for (ui::Control* edit : v_.hardwareEdits) edit->setEnabled(false);
  } else {
    for (ui::Control* control : {&v_.EditNomeCliente, &v_.MaskNSerie, &v_.EditTipoHard, &v_.chkPageX, &v_.chkAllPages}) {
      control->setEnabled(true);
    }
    for (ui::Control* edit : v_.hardwareEdits) edit->setEnabled(true);
    if (model != E1 && model != T1 && model != DSL2 && model != TP) v_.chkGravComPagCalib.setEnabled(true);
  }
}

void ModelSelection::chkPageXClick() {
  const auto model = normalizedModel(currentModel_);
  // One page checked: all pages is cleared and locked with loader and calibration; the page field
  // opens only when the operator works by hand, plus the special button on TIM or erase on E1.
  if (v_.chkPageX.checked()) {
    v_.chkAllPages.setChecked(false);
    v_.chkLoader.setEnabled(false);
    v_.chkAllPages.setEnabled(false);
    v_.chkGravComPagCalib.setEnabled(false);
    if (operatorWorksByHand(s_.profile, model)) {
      v_.EditPag.setEnabled(true);
      if (model == TIM) {
        v_.ButEspecial.setEnabled(true);
      } else if (model == E1) {
        v_.chkApagar.setEnabled(true);
      }
    } else {
      v_.EditPag.setEnabled(false);
    }
    return;
  }
  // One page unchecked: loader reopens only on a serial link, calibration for TIM there or for
  // image models on other links.
  if (links_.linkMode() == LinkMode::Serial) {
    v_.chkLoader.setEnabled(true);
    if (model == TIM) v_.chkGravComPagCalib.setEnabled(true);
  } else {
    v_.chkLoader.setEnabled(false);
    if (isImageModel(model)) v_.chkGravComPagCalib.setEnabled(true);
  }
  v_.EditPag.setEnabled(false);
  v_.chkAllPages.setEnabled(true);
  v_.chkApagar.setChecked(false);
  v_.chkApagar.setEnabled(false);
  v_.ButEspecial.setEnabled(false);
}

void ModelSelection::chkAllPagesClick() {
  const auto model = normalizedModel(currentModel_);
  // All pages checked clears and locks one page and locks the loader; calibration is locked unless
  // the model is written as an image, and erase opens for E1, T1 and TP.
  if (v_.chkAllPages.checked()) {
    v_.chkPageX.setChecked(false);
    v_.chkLoader.setEnabled(false);
    v_.chkPageX.setEnabled(false);
    if (!isImageModel(model)) v_.chkGravComPagCalib.setEnabled(false);
    if (model == E1 || model == T1 || model == TP) v_.chkApagar.setEnabled(true);
    return;
  }
  if (links_.linkMode() == LinkMode::Serial) {
    v_.chkLoader.setEnabled(true);
    if (traitsOf(model).timFamily) v_.chkGravComPagCalib.setEnabled(true);
  } else {
    v_.chkLoader.setEnabled(false);
    if (isImageModel(model)) v_.chkGravComPagCalib.setEnabled(true);
  }
  v_.chkPageX.setEnabled(true);
  v_.chkApagar.setChecked(false);
  v_.chkApagar.setEnabled(false);
}

// Asks for the file that goes with the next upload of the current model; a cancelled dialog
// or a file of another kind forgets the stored file and unchecks the box.
bool ModelSelection::chooseModelFile(ui::Control& box, TextId need, const char* filter, const char* extension) {
  // Each model keeps its own chosen file, indexed by the normalized model.
  const auto index = static_cast<std::size_t>(normalizedModel(currentModel_));
  s_.dialogs.showOk(s_.text(TextId::TitleWarning), s_.text(need), ui::Icon::Warning);
  // Only a chosen file of the wrong kind gets the error box; a cancel passes silently.
  const auto chosen = s_.dialogs.openFile({s_.text(TextId::CapOpen), filter, {}, {}});
  if (chosen && hasExtension(*chosen, extension)) {
    chosenFiles_[index] = *chosen;
    return true;
  }
  if (chosen) s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(TextId::MsgInvalidFile), ui::Icon::Error);
  chosenFiles_[index].clear();
  box.setChecked(false);
  return false;
}

void ModelSelection::chkGravComPagCalibClick() {
  const auto model = normalizedModel(currentModel_);
  // Unchecking calibration reopens loader and one page, and all pages unless RG with a model other
  // than TIM; erase is cleared and locked.
  if (!v_.chkGravComPagCalib.checked()) {
    v_.chkLoader.setEnabled(true);
    v_.chkPageX.setEnabled(true);
    v_.EditPag.setEnabled(false);
    if (s_.profile != ProfileRG || model == TIM) v_.chkAllPages.setEnabled(true);
    v_.chkApagar.setChecked(false);
    v_.chkApagar.setEnabled(false);
    return;
  }
  // Image models need a .bin file and leave the other boxes as they are; other models lock loader,
  // both page options and erase.
  if (isImageModel(model)) {
    chooseModelFile(v_.chkGravComPagCalib, TextId::MsgNeedCalibPath, "Bin files (*.bin)|*.bin|All files (*.*)|*.*",
                    ".bin");
    return;
  }
  for (ui::Control* box : {&v_.chkLoader, &v_.chkAllPages, &v_.chkPageX, &v_.chkApagar}) box->setEnabled(false);
}

void ModelSelection::chkSelModulosClick() {
  // Only CATV reacts; for it the checked box asks for a .csv lineup file.
  if (normalizedModel(currentModel_) != CATV) return;
  if (!v_.chkSelModulos.checked()) {
    s_.log.append(s_.text(TextId::MsgUpdateNormally));
    return;
  }
  if (chooseModelFile(v_.chkSelModulos, TextId::MsgNeedLineupPath, "Csv files (*.csv)|*.csv|All files (*.*)|*.*",
                      ".csv")) {
    s_.log.append(s_.text(TextId::MsgLineupNextLoad));
  }
}

// The page number of a one-page write: 0 to 20. Text that is not a number is refused as an
// invalid page number.
void ModelSelection::EditPagExit() {
  auto& field = v_.EditPag;
  const std::string value = field.text();
  if (value.empty()) {
    s_.dialogs.showOk(s_.text(TextId::TitleWarning), s_.text(TextId::MsgNeedPageNumber), ui::Icon::Warning);
    field.setFocus();
    return;
  }
  const bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The size test runs before std::stoi, so only one or two digits are parsed and nothing can
  // overflow: "07" passes as 7, "21" and "100" are refused.
  if (!digits || value.size() > 2 || std::stoi(value) > 20) {
    s_.dialogs.showOk(s_.text(TextId::TitleWarning), s_.text(TextId::MsgInvalidPageNumber), ui::Icon::Warning);
    field.setFocus();
  }
}

void ModelSelection::EditPagClick() {
  if (v_.EditPag.enabled()) v_.EditPag.selectAll();
}

}  // namespace kad
