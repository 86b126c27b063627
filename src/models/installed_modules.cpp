// The "Módulos Instalados" grid: which modules the unit has, and the operator's choice of
// extra modules for the E1 and T1 models.
#include "core/text_util.h"
#include "models/installed_modules.h"

#include <algorithm>
#include <cctype>
#include <vector>


namespace kad {
namespace {

constexpr std::array<const char*, 15> kE1Modules = {
    "Frame Relay", "Frame Relay Plus", "PPP",  "PPP Plus",    "MFC-R2",     "VT100",      "SLIP Monitor", "X.25",
    "X.50",        "HDLC-CISCO",       "DTMF", "ISDN",        "Dual Tx/ Rx", "Pulse Mask", "ETHERNET"};
constexpr std::array<const char*, 11> kT1Modules = {"Frame Relay", "Frame Relay Plus", "PPP",        "PPP Plus",
                                                     "VT100",       "SLIP Monitor",     "X.25",       "HDLC-CISCO",
                                                     "Dual Tx/ Rx", "Pulse Mask",       "ETHERNET"};
constexpr std::array<const char*, 3> kTimModules = {"Frequency Response", "Longitudinal Balance", "DTMF"};
constexpr std::array<const char*, 6> kTpModules = {"IPTV", "SGW", "Certification", "Power Meter", "Wifi",
                                                    "Gprs browser"};
// E1 rows 7 to 14 hold extra modules 0 to 7, X.25 to ETHERNET; T1 rows carry the same index for
// the same module, so T1 row 7 (HDLC-CISCO) is index 2 as E1 row 9 is.
constexpr int kE1FirstExtraRow = 7;
constexpr int kT1FirstExtraRow = 6;
// T1 rows 6 to 10 hold these module indices.
constexpr std::array<int, 5> kT1ExtraIndices = {0, 2, 5, 6, 7};
// The same count as the four slots of a module word.
constexpr int kMaxExtraModules = 4;
constexpr int kInstalledColumn = 1;


// Exact comparison: callers lower-case the type first.
bool oneOf(const std::string& type, std::initializer_list<const char*> types) {
  return std::any_of(types.begin(), types.end(), [&](const char* t) { return type == t; });
}

bool isLineTester(EquipmentModel model) { return traitsOf(model).lineTester; }

int firstExtraRow(EquipmentModel model) { return model == EquipmentModel::T1 ? kT1FirstExtraRow : kE1FirstExtraRow; }

// The module index shown in an extra row, or -1.
int extraIndexOfRow(EquipmentModel model, int row) {
  // E1 row 9 gives index 2; rows outside 7 to 14 give -1.
  if (model == EquipmentModel::E1) return row >= kE1FirstExtraRow && row < 15 ? row - kE1FirstExtraRow : -1;
  if (model == EquipmentModel::T1 && row >= kT1FirstExtraRow && row < 11) {
    return kT1ExtraIndices[static_cast<std::size_t>(row - kT1FirstExtraRow)];
  }
  return -1;
}

}  // namespace

bool ModuleGrid::takeSkipNextTpListing() {
  std::lock_guard lock(mutex_);
  // Read and cleared under one lock, so a set flag is consumed by exactly one caller.
  return std::exchange(skipNextTpListing_, false);
}

void ModuleGrid::setSkipNextTpListing(bool skip) {
  std::lock_guard lock(mutex_);
  skipNextTpListing_ = skip;
}

bool isNewHardware(std::string_view hardwareTypeText) {
  return oneOf(asciiLower(hardwareTypeText), {"mc", "nc", "oc", "pc"});
}

bool extraModuleAllowed(int row, std::string_view hardwareTypeText) {
  const std::string type = asciiLower(hardwareTypeText);
  const bool singleLetter = type.size() == 1;
  // Rows 11 to 14 are E1 indices 4 to 7. Type "ma" passes row 12 (two letters, not nd, od or pd)
  // but fails row 13, which lists it; "j" passes row 13 since only single letters a to i fall in
  // its range.
  switch (row) {
    case 11: return !oneOf(type, {"nd", "od", "pd"});
    case 12: return !(singleLetter && type[0] >= 'a' && type[0] <= 'l') && !oneOf(type, {"nd", "od", "pd"});
    case 13:
      return !(singleLetter && type[0] >= 'a' && type[0] <= 'i') &&
             !oneOf(type, {"k", "l", "la", "ma", "na", "nd", "oa", "od", "pa", "pd"});
    case 14: return !oneOf(type, {"a", "b", "c", "f", "h", "j"});
    default: return true;
  }
}

ModuleSlots unpackModuleWord(std::uint16_t moduleWord) {
  // >> binds tighter than &, so 0x0257 unpacks to {0, 2, 5, 7}.
  return {moduleWord >> 12 & 0xF, moduleWord >> 8 & 0xF, moduleWord >> 4 & 0xF, moduleWord & 0xF};
}

ModuleSlots validatedSlots(EquipmentModel model, ModuleSlots slots) {
  // Valid means strictly rising, the first slot at most 4 and the others within 1–5, 2–6 and 3–7:
  // {0, 2, 5, 7} passes, {0, 0, 5, 7} fails and becomes {0, 2, 5, 6} for T1 or {4, 5, 6, 7} for
  // E1.
  const bool valid = slots[0] < slots[1] && slots[1] < slots[2] && slots[2] < slots[3] && slots[0] <= 4 &&
                     slots[1] >= 1 && slots[1] <= 5 && slots[2] >= 2 && slots[2] <= 6 && slots[3] >= 3 &&
                     slots[3] <= 7;
  if (valid) return slots;
  if (model == EquipmentModel::T1) return {0, 2, 5, 6};
  // E1 keeps a set whose first slot is not 0 as the unit reported it.
  return slots[0] != 0 ? slots : ModuleSlots{4, 5, 6, 7};
}

int extraModuleRow(EquipmentModel model, int index) {
  // T1 index 5 is third in its list, so row 8; indices 1, 3 and 4 have no T1 row.
  if (model == EquipmentModel::E1) return index >= 0 && index <= 7 ? kE1FirstExtraRow + index : -1;
  if (model == EquipmentModel::T1) {
    const auto it = std::find(kT1ExtraIndices.begin(), kT1ExtraIndices.end(), index);
    return it == kT1ExtraIndices.end() ? -1 : kT1FirstExtraRow + static_cast<int>(it - kT1ExtraIndices.begin());
  }
  return -1;
}

void ModuleGrid::resetModuleGrid() {
  auto& grid = v_.StringGrid;
  grid.setRowCount(0);
  grid.setRowCount(1);
}

// Every model starts with all rows marked Yes; old E1 and T1 hardware then marks its extra rows No
// and turns back to Yes only the slots its module word names.
bool ModuleGrid::ReadInstalledModules() {
  const EquipmentModel model = normalizedModel(models_.currentModel());
  const std::string type = unit_.identity().hardwareTypeText;
  auto& grid = v_.StringGrid;
  const auto fill = [&](const std::vector<std::string>& names) {
    grid.setRowCount(0);
    grid.setRowCount(static_cast<int>(names.size()));
    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
      grid.setCell(0, row, names[static_cast<std::size_t>(row)]);
      grid.setCell(kInstalledColumn, row, s_.text(TextId::TxtYes));
    }
  };

  switch (model) {
    case EquipmentModel::OTDR: {
      std::vector<std::string> rows = {"OPM", "SLS"};
      // Hardware types c1 to c4 list no VFL row.
      if (!oneOf(asciiLower(type), {"c1", "c2", "c3", "c4"})) rows.emplace_back("VFL");
      fill(rows);
      break;
    }
    case EquipmentModel::E1:
    case EquipmentModel::T1: {
      const std::vector<std::string> names = model == EquipmentModel::E1
                                                 ? std::vector<std::string>(kE1Modules.begin(), kE1Modules.end())
                                                 : std::vector<std::string>(kT1Modules.begin(), kT1Modules.end());
      fill(names);
      if (isNewHardware(type)) break;
      for (int row = firstExtraRow(model); row < static_cast<int>(names.size()); ++row) {
        grid.setCell(kInstalledColumn, row, s_.text(TextId::TxtNo));
      }
      // The validated set is written back, so personal data holds what the grid shows.
      const ModuleSlots slots = validatedSlots(model, unpackModuleWord(personal_.data().moduleWord));
      personal_.data().moduleSlots = slots;
      for (const int index : slots) {
        const int row = extraModuleRow(model, index);
        // A valid set can still name an index T1 has no row for, as {0, 1, 2, 3}; such slots are
        // logged and skipped.
        if (row < 0) {
          s_.log.append(s_.text(TextId::MsgExtraModulesError));
          continue;
        }
        grid.setCell(kInstalledColumn, row, s_.text(TextId::TxtYes));
        personal_.setModuleSelected(index, true);
      }
      break;
    }
    case EquipmentModel::TIM: fill({kTimModules.begin(), kTimModules.end()}); break;
    case EquipmentModel::TP:
      // A skipped TP listing returns before the grid or the read modules are touched.
      if (takeSkipNextTpListing()) return true;
      fill({kTpModules.begin(), kTpModules.end()});
      break;
    default: break;
  }
  // The modules reported as read are those the grid marks Yes, so a model without a list reports
  // the grid as it stands.
  s_.connection.result.setModulesAsRead(installedModules());
  return true;
}

std::vector<std::string> ModuleGrid::installedModules() const {
  const auto& grid = v_.StringGrid;
  const std::string installed = s_.text(TextId::TxtYes);
  std::vector<std::string> names;
  for (int row = 0; row < grid.rowCount(); ++row) {
    // Matched against the translated Yes text, the same text ReadInstalledModules and the toggle
    // write.
    if (grid.cell(kInstalledColumn, row) == installed) names.push_back(grid.cell(0, row));
  }
  return names;
}

// Only the last mouse-up cell is kept; the double click acts on it.
void ModuleGrid::StringGridMouseUp(int col, int row) {
  std::lock_guard lock(mutex_);
  mouseCol_ = col;
  mouseRow_ = row;
}

void ModuleGrid::StringGridDblClick() {
  int col, row;
  {
    // Copied under the lock and used without it, so the dialogs below never run holding the mutex.
    std::lock_guard lock(mutex_);
    col = mouseCol_;
    row = mouseRow_;
  }
  if (col != kInstalledColumn || row < 0) return;
  const EquipmentModel model = normalizedModel(models_.currentModel());
  const auto warn = [&](TextId id) {
    s_.dialogs.messageBox(s_.text(TextId::TitleWarning), s_.text(id), ui::Buttons::Ok, ui::Icon::Warning);
  };

  // With a one-page write chosen nothing toggles; rows past 6 only warn.
  if (v_.chkPageX.checked()) {
    if (row > 6) warn(TextId::MsgModulesOnePage);
    return;
  }
  const std::string type = unit_.identity().hardwareTypeText;
  auto& grid = v_.StringGrid;
  if (isLineTester(model) && !isNewHardware(type)) {
    if (row >= grid.rowCount()) return;
    const int index = extraIndexOfRow(model, row);
    if (index < 0) {
      warn(TextId::MsgModuleNotRemovable);
      return;
    }
    if (model == EquipmentModel::E1 && !extraModuleAllowed(row, type)) {
      warn(TextId::MsgIncompatibleHardware);
      return;
    }
    // Clicking a selected module deselects it; a fifth selection is refused with a warning.
    if (personal_.moduleSelected(index)) {
      personal_.setModuleSelected(index, false);
      grid.setCell(kInstalledColumn, row, s_.text(TextId::TxtNo));
    } else if (personal_.selectedModuleCount() >= kMaxExtraModules) {
      warn(TextId::MsgMaxFourModules);
    } else {
      personal_.setModuleSelected(index, true);
      grid.setCell(kInstalledColumn, row, s_.text(TextId::TxtYes));
    }
    return;
  }
  // Every row of the TIM and TP lists warns that it cannot be removed.
  if ((model == EquipmentModel::TIM && row <= 2) || (model == EquipmentModel::TP && row <= 5)) {
    warn(TextId::MsgModuleNotRemovable);
  }
}

ui::ItemStyle ModuleGrid::StringGridDrawCell(int col, int row) const {
  const std::string cell = v_.StringGrid.cell(col, row);
  if (cell.empty()) return {};
  const EquipmentModel model = normalizedModel(models_.currentModel());
  if (cell == s_.text(TextId::TxtYes)) {
    // Yes is green on extra rows of old E1 and T1 hardware and blue elsewhere; No is red.
    const bool extra = isLineTester(model) && !isNewHardware(unit_.identity().hardwareTypeText) &&
                       row >= firstExtraRow(model);
    return {ui::colors::White, extra ? ui::colors::Green : ui::colors::Blue};
  }
  if (cell == s_.text(TextId::TxtNo)) return {ui::colors::White, ui::colors::Red};
  return {};
}

}  // namespace kad
