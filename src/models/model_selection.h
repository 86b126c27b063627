#pragma once
#include <array>
#include <atomic>
#include <string>

#include "core/model_catalogue.h"
#include "window/link_selection.h"
#include "window/window_services.h"

namespace kad {

// Making a model the current one: the window's fields, labels, link modes and write options
// follow the model and the profile. Also the interlocks between the write options, the page
// number of a one-page write and the hardware-version rules.
class ModelSelection {
 public:
  ModelSelection(WindowServices& services, LinkSelection& links) : s_(services), v_(services.view), links_(links) {}

  EquipmentModel currentModel() const { return currentModel_; }
  // The unit's name as last chosen ("Unit" of KAD.ini), kept whether or not the file could save it.
  const std::string& unitName() const { return unitName_; }
  // Makes a model current without laying out the window (a unit that reports its model).
  void setCurrentModel(EquipmentModel model) { currentModel_ = model; }
  // The calibration file (or, for CATV, the line-up file) chosen for a model's next upload.
  const std::string& chosenFile(EquipmentModel model) const { return chosenFiles_[index(model)]; }
  void setChosenFile(EquipmentModel model, std::string file) { chosenFiles_[index(model)] = std::move(file); }

  void selectModel(EquipmentModel model);
  void chkLoaderClick();
  void chkPageXClick();
  void chkAllPagesClick();
  void chkGravComPagCalibClick();
  void chkSelModulosClick();
  void EditPagExit();
  void EditPagClick();
  // The hardware-version rules: which of the two label sets the hardware fields carry.
  void verificaHardZ();
  void botaoZClick() { verificaHardZ(); }
  // Gives the hardware labels that read the battery word the current language's one; the
  // labels that name a part of the unit (CPU, TSET, TIM, ...) are the same in every language.
  void translateHardwareLabels();

 private:
  static std::size_t index(EquipmentModel model) { return static_cast<std::size_t>(normalizedModel(model)); }
  void applyLinkModes(const ModelInfo& info);
  void applyServiceLayout(EquipmentModel model);
  void applyCustomerLayout(EquipmentModel model);
  void applyFieldLayout(const ModelInfo& info);
  bool chooseModelFile(ui::Control& box, TextId need, const char* filter, const char* extension);
  // Captions a hardware label: a part's name, or the battery word where none is given.
  void captionHardwareLabel(ui::Control& label, const char* partName);

  WindowServices& s_;
  MainWindowView& v_;
  LinkSelection& links_;
  std::atomic<EquipmentModel> currentModel_{EquipmentModel::E1};  // read by the upload thread
  std::array<std::string, kModelCount> chosenFiles_;  // main thread; copied into the upload plan
  bool selectingModel_ = false;
  std::string unitName_;  // main thread; copied into the upload plan
  std::array<bool, 5> labelReadsBattery_{false, false, true, false, false};  // by hardware label; main thread
};

}  // namespace kad
