/*
 * Builds the identity words that an upload lays over the loaded page 0 and page 15. These are the
 * client block (operator text, a version string, words copied from the unit and the module word),
 * the calibration words, the module slots packed into one word, and the Ethernet address word.
 * Free functions compute these from a PersonalData. PersonalDataBuilder holds the connection's
 * data, the operator's module selection and the last built client block. BuildClientBlock rebuilds
 * the module word first, so block word 67 carries the current selection.
 */
#include "pagesets/personal_data.h"

#include <algorithm>
#include <iterator>


namespace kad {

std::uint16_t signExtendedCharacter(unsigned char code) {
  // Going through int8_t carries the sign: 0x41 stays 0x0041, while codes from 0x80 up fill the
  // high byte with ones.
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(code)));
}

bool calibrationToBeErased(bool eraseOptionTicked, bool erasedInSpecialMode) {
  return eraseOptionTicked || erasedInSpecialMode;
}

CalibrationWords calibrationWordsToWrite(const PersonalData& data, bool erase) {
  return erase ? CalibrationWords{kErasedWord, kErasedWord} : data.calibrationWords;
}

namespace {

// Writes `text` (at most `maxLength` characters) one character per word from `first`, then a
// zero; returns the number of characters written.
std::size_t putText(ClientBlock& block, std::size_t first, std::string_view utf8, std::size_t maxLength) {
  const std::string latin1 = latin1FromUtf8(utf8).substr(0, maxLength);
  for (std::size_t i = 0; i < latin1.size(); ++i) {
    block[first + i] = signExtendedCharacter(static_cast<unsigned char>(latin1[i]));
  }
  // The zero lands at first + length, so each field needs maxLength + 1 words; the longest name,
  // for example, ends with its zero in word 16.
  block[first + latin1.size()] = 0;
  return latin1.size();
}

std::string firstCharacters(std::string_view utf8, std::size_t count) {
  return utf8FromLatin1(latin1FromUtf8(utf8).substr(0, count));
}

}  // namespace

ClientBlock buildClientBlock(const ClientFields& fields, const PersonalData& data, bool eraseCalibration) {
  ClientBlock block{};  // the words after each terminating zero stay zero
  // Block layout: name in words 0 to 16, serial number in 17 to 26, unused name length in 27,
  // versions in 28 to 41, unit words in 42 to 57 and 58 to 66, module word in 67.
  const std::size_t nameLength = putText(block, 0, fields.clientName, kMaxClientNameLength);
  putText(block, 17, fields.serialNumber, 9);
  // For example, the name "ACME" leaves 16 - 4 = 12.
  block[27] = static_cast<std::uint16_t>(kMaxClientNameLength - nameLength);
  // Three characters of each version joined by hyphens, at most 11 characters: "1.23", "2.0" and
  // "3.5" give "1.2-2.0-3.5".
  const std::string versions = firstCharacters(fields.cpuVersion, 3) + "-" + firstCharacters(fields.equipVersion, 3) +
                               "-" + firstCharacters(fields.batteryVersion, 3);
  putText(block, 28, versions, 13);
  std::copy(data.unitWords112To127.begin(), data.unitWords112To127.end(), block.begin() + 42);
  if (eraseCalibration) {
    // When the calibration is erased, words 58 to 66 all become 0xFFFF instead of the unit's words
    // 128 to 136.
    std::fill(block.begin() + 58, block.begin() + 67, kErasedWord);
  } else {
    std::copy(data.unitWords128To136.begin(), data.unitWords128To136.end(), block.begin() + 58);
  }
  block[67] = data.moduleWord;
  return block;
}

std::uint16_t packModuleSlots(const ModuleSlots& slots) {
  unsigned word = 0;
  // Packs four bits per slot, with slot 1 in the highest nibble: slots {1, 3, 0, 0} give 0x1300.
  for (const int slot : slots) word = (word * 16 + static_cast<unsigned>(slot)) & 0xFFFF;
  return static_cast<std::uint16_t>(word);
}

void buildModuleWord(PersonalData& data, const ModuleSelection& selection) {
  std::size_t slot = 0;
  // Selected indices fill slots in ascending order, stopping after four. For example, a selection
  // with only indices 1 and 3 sets slots 1 and 2 to 1 and 3 and leaves slots 3 and 4 as the unit
  // reported them.
  for (int index = 0; index < static_cast<int>(selection.size()) && slot < data.moduleSlots.size(); ++index) {
    if (selection[static_cast<std::size_t>(index)]) data.moduleSlots[slot++] = index;
  }
  data.moduleWord = packModuleSlots(data.moduleSlots);
}

std::uint16_t buildEthernetAddress(EquipmentModel model, std::string_view serialNumber, std::uint16_t current) {
  const bool lineTester = model == EquipmentModel::E1 || model == EquipmentModel::T1;
  if (!lineTester && model != EquipmentModel::DSL2) return current;
  // The 5th and the 7th to 9th characters of "12.34.567"; an empty or partly filled mask
  // has no number.
  if (serialNumber.size() < 9) return 0x8000;
  unsigned number = 0;
  // For "12.34.567" the digits 4, 5, 6 and 7 give 4567. Masking leaves 471, so a line tester gets
  // 0x8000 + 3624 = 0x8E28 and DSL2 gets 0x8000 + 471 = 0x81D7.
  for (const std::size_t at : {4u, 6u, 7u, 8u}) {
    const char c = serialNumber[at];
    if (c < '0' || c > '9') return 0x8000;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  const unsigned x = number & 0x0FFF;
  return static_cast<std::uint16_t>(lineTester ? 0x8000 + (4095 - x) : 0x8000 + x);
}

void layPersonalDataIntoPageZero(std::vector<std::uint16_t>& pageZero, const ClientBlock& block,
                                 const CalibrationWords& calibration) {
  // The client block covers page 0 words 70 to 137; a shorter page receives only the part that
  // fits.
  for (std::size_t i = 0; i < block.size() && kClientBlockFirstWord + i < pageZero.size(); ++i) {
    pageZero[kClientBlockFirstWord + i] = block[i];
  }
  for (std::size_t i = 0; i < calibration.size() && kCalibrationFirstWord + i < pageZero.size(); ++i) {
    pageZero[kCalibrationFirstWord + i] = calibration[i];
  }
}

void layModuleWordIntoPageFifteen(std::vector<std::uint16_t>& pageFifteen, std::uint16_t moduleWord) {
  if (kModuleWordIndexInPage15 < pageFifteen.size()) pageFifteen[kModuleWordIndexInPage15] = moduleWord;
}

}  // namespace kad

namespace kad {

int PersonalDataBuilder::selectedModuleCount() const {
  return static_cast<int>(std::count(moduleSelection_.begin(), moduleSelection_.end(), true));
}

bool PersonalDataBuilder::calibrationToBeErased(bool eraseOptionTicked) const {
  return kad::calibrationToBeErased(eraseOptionTicked, data_.eraseAnsweredInSpecialMode);
}

std::size_t PersonalDataBuilder::BuildClientBlock(const ClientFields& fields, bool eraseOptionTicked) {
  // The module word must be built first because buildClientBlock copies it into block word 67.
  BuildModuleWord();
  clientBlock_ = buildClientBlock(fields, data_, calibrationToBeErased(eraseOptionTicked));
  return clientBlock_.size();
}

void PersonalDataBuilder::BuildModuleWord() { buildModuleWord(data_, moduleSelection_); }

void PersonalDataBuilder::BuildEthernetAddress(EquipmentModel model, std::string_view serialNumber) {
  // Only the third word, page 0 word 158, depends on the serial number; a model that is neither a
  // line tester nor DSL2 keeps its current value.
  data_.ethernetAddressWords[2] = buildEthernetAddress(model, serialNumber, data_.ethernetAddressWords[2]);
}

void PersonalDataBuilder::resetForNextConnection() {
  // Clears only the special-mode erase answer and the module selection; the unit's words and the
  // last client block remain until they are overwritten.
  data_.eraseAnsweredInSpecialMode = false;
  moduleSelection_.fill(false);
}

}  // namespace kad
