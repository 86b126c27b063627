#pragma once
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/equipment_model.h"
#include "models/model_selection.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "window/window_services.h"

namespace kad {

// New hardware has every extra module of E1 and T1 built in.
bool isNewHardware(std::string_view hardwareTypeText);

// Whether the E1 extra module in `row` may be installed on hardware of that type.
bool extraModuleAllowed(int row, std::string_view hardwareTypeText);

// A module word's four slots, slot 1 from the highest nibble.
ModuleSlots unpackModuleWord(std::uint16_t moduleWord);

// The slots as the unit reported them, or the replacement set for an invalid one.
ModuleSlots validatedSlots(EquipmentModel model, ModuleSlots slots);

// The grid row of a module index, or -1 when the model has no row for it.
int extraModuleRow(EquipmentModel model, int index);

// The "Módulos Instalados" grid: which modules the unit has, and the operator's choice of
// extra modules for the E1 and T1 models.
class ModuleGrid {
 public:
  ModuleGrid(WindowServices& services, const ModelSelection& models, const UnitChecks& unit,
             PersonalDataBuilder& personal)
      : s_(services), v_(services.view), models_(models), unit_(unit), personal_(personal) {}

  // Fills the grid from the unit's hardware type and module word.
  bool ReadInstalledModules();
  // The names of the modules the grid marks installed, in grid order.
  std::vector<std::string> installedModules() const;
  void resetModuleGrid();
  void StringGridMouseUp(int col, int row);
  void StringGridDblClick();
  ui::ItemStyle StringGridDrawCell(int col, int row) const;

  // Set when the write preparation ends a TP connection inside its click, so the module
  // listing that follows leaves the grid idle; consumed by that listing.
  bool takeSkipNextTpListing();
  void setSkipNextTpListing(bool skip);

 private:
  WindowServices& s_;
  MainWindowView& v_;
  const ModelSelection& models_;
  const UnitChecks& unit_;
  PersonalDataBuilder& personal_;
  mutable std::mutex mutex_;  // guards the three fields below
  bool skipNextTpListing_ = false;
  int mouseCol_ = -1;
  int mouseRow_ = -1;
};

}  // namespace kad
