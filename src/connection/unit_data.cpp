// The unit's identity read word by word from its page 0 over the serial line.
#include "connection/unit_data.h"

#include "models/installed_modules.h"

#include <algorithm>

#include "core/text_util.h"

namespace kad {
namespace {

// Page-0 words of the unit's identity.
constexpr std::uint16_t kFamilyCodeWord = 4, kRevisionWord = 5, kHardwareTypeWord = 14;
constexpr std::uint16_t kClientNameWord = 70, kSerialNumberWord = 87, kNameSpareWord = 97, kVersionsWord = 98;
constexpr std::uint16_t kModuleAreaA = 112, kModuleAreaB = 128, kModuleWordWord = 137;
constexpr std::uint16_t kCheckWords = 154, kCalibrationWords = 184;
constexpr int kProgressSteps = 12;

// The hardware type as the field shows it: the low byte, then the high byte when both are
// set; "???" for a blank first character and for the old units' 0x8B00.
std::string unitHardwareTypeText(std::uint16_t word) {
  const char low = static_cast<char>(word & 0xFF);
  const char high = static_cast<char>(word >> 8);
  if (word == 0x8B00 || low == ' ') return "???";
  std::string latin1;
  if (low != 0) latin1 += low;
  if (low != 0 && high != 0) latin1 += high;
  return utf8FromLatin1(latin1);
}

}  // namespace

std::string normalizedClientName(const std::string& latin1Name) {
  std::string shown;
  std::size_t start = 0;
  while (start < latin1Name.size()) {
    const std::size_t end = std::min(latin1Name.find(' ', start), latin1Name.size());
    if (end > start) shown += latin1Name.substr(start, end - start) + " ";
    start = end + 1;
  }
  return shown;
}

std::string SerialUnitData::readText(std::uint16_t first, int count) {
  std::string latin1;
  for (int i = 0; i < count; ++i) latin1 += static_cast<char>(link_.ReadWord(static_cast<std::uint16_t>(first + i)) & 0xFF);
  return latin1;
}

void SerialUnitData::step() {
  s_.progress.stepTotal();
  s_.progress.setCurrent(1, 1);
  s_.progress.setCurrent(0, 1);
}

bool SerialUnitData::ReadUnitData() {
  auto& v = s_.view;
  const bool engineering = s_.profile == ProfileEngineering;
  const auto show = [&](ui::Control& field, const std::string& text) {
    field.setText(text);
    if (engineering) field.setColor(ui::colors::Aqua);
  };
  s_.progress.setTotal(0, kProgressSteps);
  s_.progress.setCurrent(0, 1);
  s_.log.append(s_.text(TextId::MsgGathering));

  // The unit's text ends at a zero byte; what follows it is no character.
  const auto untilZero = [](std::string text) { return text.substr(0, text.find('\0')); };
  // Read even when the operator typed others: they name the unit in an interruption record.
  const std::string clientName = utf8FromLatin1(normalizedClientName(untilZero(readText(kClientNameWord, 16))));
  if (!v.EditNomeCliente.mark()) show(v.EditNomeCliente, clientName);
  step();
  const std::string serialNumber = utf8FromLatin1(untilZero(readText(kSerialNumberWord, 9)));
  if (!v.MaskNSerie.mark()) show(v.MaskNSerie, serialNumber);
  step();
  // A requested special mode turns into page-0-only writing here, for the page-by-page models.
  const EquipmentModel model = models_.currentModel();
  if (traitsOf(model).pageModel) service_.prepareSpecialMode(model);
  step();

  UnitIdentity identity = unit_.identity();
  identity.clientName = clientName;
  identity.serialNumber = serialNumber;
  identity.UnitFamilyCode = link_.ReadWord(kFamilyCodeWord);
  if (identity.UnitFamilyCode == UnitIdentity::kOldFirmware) {
    identity.UnitRevision = 0;
    identity.checkWords = {0xFFFF, 0xFFFF};
  } else {
    identity.UnitRevision = link_.ReadWord(kRevisionWord);
    identity.checkWords = {link_.ReadWord(kCheckWords), link_.ReadWord(kCheckWords + 1)};
  }
  unit_.setIdentity(identity);
  step();
  if (link_.lineLost() || !unit_.CheckUnitMatchesModel()) return false;

  auto& personal = personal_.data();
  link_.ReadWord(kNameSpareWord);  // rebuilt from the name when page 0 is written
  step();
  for (std::size_t i = 0; i < personal.unitWords128To136.size(); ++i) {
    personal.unitWords128To136[i] = link_.ReadWord(static_cast<std::uint16_t>(kModuleAreaB + i));
  }
  step();

  const std::uint16_t hardwareType = link_.ReadWord(kHardwareTypeWord);
  unit_.editIdentity([&](UnitIdentity& unit) {
    unit.hardwareType = hardwareType;
    unit.hardwareTypeText = unitHardwareTypeText(hardwareType);
  });
  show(v.EditTipoHard, unitHardwareTypeText(hardwareType));
  step();

  const std::string versions = readText(kVersionsWord, 13);  // "12-34-56"
  const std::pair<ui::Control*, std::size_t> versionFields[] = {{&v.EditCPU, 0}, {&v.EditEquip, 3}, {&v.EditBateria, 6}};
  for (const auto& [field, at] : versionFields) {
    if (!field->mark()) show(*field, utf8FromLatin1(untilZero(versions.substr(at, 2))));
    step();
  }

  for (std::size_t i = 0; i < personal.unitWords112To127.size(); ++i) {
    personal.unitWords112To127[i] = link_.ReadWord(static_cast<std::uint16_t>(kModuleAreaA + i));
  }
  personal.calibrationWords = {link_.ReadWord(kCalibrationWords), link_.ReadWord(kCalibrationWords + 1)};
  // The module word sits in page 0 after the client block, where the uploader writes it back.
  personal.moduleWord = link_.ReadWord(kModuleWordWord);
  // Also on new hardware, whose grid shows no slots: page 0 gives the unit its own word back.
  personal.moduleSlots = unpackModuleWord(personal.moduleWord);
  step();
  if (link_.lineLost()) return false;

  s_.progress.fillBoth();
  s_.log.append(s_.text(TextId::MsgDataObtained));
  return true;
}

}  // namespace kad
