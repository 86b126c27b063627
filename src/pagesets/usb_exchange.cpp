/*
 * Builds the bytes of a unit's USB exchange file: page records, which are a 16-byte header
 * followed by big-endian words, and whole program images. programImageLayout sets an image's size
 * and program offset, and the image is filled with 0xFF. copyInto then lays in the preserved area,
 * the calibration bytes, the identity header and the program, in that order, so each later copy
 * replaces earlier bytes where they meet. Every copy is cut at the image's end.
 */
#include "pagesets/usb_exchange.h"

#include <algorithm>
#include <iterator>

#include "core/model_catalogue.h"

namespace kad {

namespace {

constexpr std::size_t kBlockBytes = 4096;
constexpr std::size_t kLineupImageBytes = 0x2000;
// With the program at 0x5000, this size leaves 0x77000 bytes for the program.
constexpr std::size_t kOffsetImageBytes = 0x7C000;

// The image models keep the unit's preserved area in their first 0x5000 bytes.
bool hasPreservedArea(EquipmentModel model) { return traitsOf(model).writtenAsImage; }

// Copies as much of `from` as fits in `image` at `offset`.
void copyInto(std::vector<std::uint8_t>& image, std::size_t offset, std::span<const std::uint8_t> from) {
  // An offset past the end copies nothing, and any other copy is cut to the room left. For
  // example, the 20,480-byte preserved area put into the 0x2000-byte line-up image keeps only its
  // first 8192 bytes.
  if (offset >= image.size()) return;
  const std::size_t count = std::min(from.size(), image.size() - offset);
  std::copy_n(from.begin(), count, image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A text field cut to its size minus one and ended with a zero byte.
void putField(std::array<std::uint8_t, kIdentityHeaderBytes>& header, std::size_t offset, std::size_t size,
              std::string_view utf8) {
  // The text is cut to size - 1 bytes so that the ending zero stays inside the field: a
  // 12-character serial number in the 10-byte field keeps 9 bytes and gets its zero at byte 9.
  const std::string latin1 = latin1FromUtf8(utf8).substr(0, size - 1);
  std::copy(latin1.begin(), latin1.end(), header.begin() + static_cast<std::ptrdiff_t>(offset));
  header[offset + latin1.size()] = 0;
}

std::uint8_t identityModelByte(EquipmentModel model) {
  switch (model) {
    case EquipmentModel::OPM: return 2;
    case EquipmentModel::OTDR: return 3;
    case EquipmentModel::OTDR160: return 5;
    case EquipmentModel::OTDR170: return 6;
    case EquipmentModel::MEGOMETRO: return 4;
    default: return 1;
  }
}

}  // namespace

std::optional<CalibrationPlacement> calibrationPlacement(EquipmentModel model) {
  // CATV and MEGOMETRO take the file from its start, up to 8192 bytes, at image offset 4096. OPM
  // and OTDR models take file bytes 84 to 4095 into the same offsets of the image. Any other model
  // merges no calibration.
  if (model == EquipmentModel::CATV || model == EquipmentModel::MEGOMETRO) return CalibrationPlacement{4096, 0, 8192};
  if (model == EquipmentModel::OPM || isOtdrModel(model)) return CalibrationPlacement{84, 84, 4012};
  return std::nullopt;
}

std::string exchangeFileName(EquipmentModel model, bool updateLineupTicked) {
  return std::string(updateLineupTicked && model == EquipmentModel::CATV ? kLineupFile : kExchangeFile);
}

bool holdsAnExchangeFile(const std::filesystem::path& driveRoot) {
  // One error code serves both checks, and a check that fails counts as the file being absent.
  std::error_code error;
  return std::filesystem::exists(driveRoot / kExchangeFile, error) ||
         std::filesystem::exists(driveRoot / kLineupFile, error);
}

std::uint32_t recordLengthField(std::size_t wordCount) {
  const std::size_t bytes = 2 * wordCount;
  // The header is added before rounding down, and any remainder adds a whole block. For example,
  // 100 words are 200 bytes: 216 / 4096 = 0, plus 4096 for the remainder, gives 4096.
  std::size_t length = (bytes + kRecordHeaderBytes) / kBlockBytes * kBlockBytes;
  if (bytes % kBlockBytes != 0) length += kBlockBytes;
  return static_cast<std::uint32_t>(length);
}

std::uint16_t firstRecordTimeStampHalf(std::uint32_t timeStamp, bool synchronised) {
  // For example, 0x12345678 gives 0x5678 here and 0x1234 from laterRecordTimeStampHalf.
  return synchronised ? static_cast<std::uint16_t>(timeStamp & 0xFFFF) : 0xFFFF;
}

std::uint16_t laterRecordTimeStampHalf(std::uint32_t timeStamp) { return static_cast<std::uint16_t>(timeStamp >> 16); }

std::vector<std::uint8_t> buildPageRecord(const RecordHeader& header, std::string_view fileName,
                                          std::vector<std::uint16_t> words, const RecordPersonalData& personal) {
  // The words are taken by value, so the personal data changes only this record's copy, and it is
  // laid in before the words become bytes.
  if (fileName == "page0.tag") layPersonalDataIntoPageZero(words, personal.clientBlock, personal.calibrationWords);
  if (fileName == "page15.tag") layModuleWordIntoPageFifteen(words, personal.moduleWord);

  std::vector<std::uint8_t> record(kRecordHeaderBytes + 2 * words.size());
  const std::uint32_t length = recordLengthField(words.size());
  record[0] = kRecordWaiting;
  record[1] = header.firstRecord ? header.unitHeader[1] : header.pageNumber;
  record[2] = header.firstRecord ? 1 : 0;
  record[3] = header.unitHeader[3];
  record[4] = header.lastRecord ? 1 : 0xFF;
  record[5] = header.unitHeader[5];
  record[6] = header.unitHeader[6];
  record[7] = header.unitHeader[7];
  // The length goes low byte first: 4096 is stored as 00 10 00 00.
  for (int i = 0; i < 4; ++i) record[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
  record[12] = 6;
  record[13] = static_cast<std::uint8_t>(header.timeStampHalf & 0xFF);
  record[14] = static_cast<std::uint8_t>(header.timeStampHalf >> 8);
  record[15] = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each word goes high byte first: 0x1234 becomes 12 34.
    record[kRecordHeaderBytes + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    record[kRecordHeaderBytes + 2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
  }
  return record;
}

ProgramImageLayout programImageLayout(EquipmentModel model, bool updateLineupTicked) {
  // The line-up case is checked first, so a ticked CATV always gets the 0x2000-byte image with its
  // file at 0.
  if (model == EquipmentModel::CATV && updateLineupTicked) return {kLineupImageBytes, 0, true};
  if (hasPreservedArea(model)) return {kOffsetImageBytes, kPreservedAreaBytes, true};
  return {kPlainImageBytes, 0, false};
}

std::array<std::uint8_t, kIdentityHeaderBytes> buildIdentityHeader(const IdentityFields& fields, EquipmentModel model) {
  std::array<std::uint8_t, kIdentityHeaderBytes> header{};
  putField(header, 0, 10, fields.serialNumber);
  putField(header, 10, 14, fields.clientName);
  putField(header, 24, 4, fields.sliver);
  putField(header, 28, 4, fields.equip);
  putField(header, 32, 3, fields.hardwareType);
  header[35] = identityModelByte(model);
  return header;
}

bool writesIdentityHeader(EquipmentModel model, ProfileKind profile) {
  if (!hasPreservedArea(model)) return false;
  return profile == ProfileEngineering || (profile == ProfileRG && model == EquipmentModel::OPM);
}

std::optional<std::vector<std::uint8_t>> assembleProgramImage(const ProgramImageInputs& inputs) {
  const ProgramImageLayout layout = programImageLayout(inputs.model, inputs.selectModulesTicked);
  // With the box ticked the program goes at 0, over the preserved area, even on preserved-area
  // models.
  const std::size_t start = inputs.selectModulesTicked ? 0 : layout.programOffset;
  const std::size_t programSize = inputs.program.size();
  // The unit's own limit for the models with a preserved area, and in every case the buffer.
  if (hasPreservedArea(inputs.model) && programSize + kPreservedAreaBytes > kOffsetImageBytes) return std::nullopt;
  // With the box ticked this check allows the whole 0x7C000, but the check above still holds
  // preserved-area models to 0x7C000 - 0x5000 = 487,424 bytes.
  if (programSize > layout.size - start) return std::nullopt;

  std::vector<std::uint8_t> image(layout.size, 0xFF);
  // Under the Neb profile the preserved area stays 0xFF.
  if (layout.hasPreservedArea && inputs.profile != ProfileNeb) {
    copyInto(image, 0, inputs.preservedArea.first(std::min(inputs.preservedArea.size(), kPreservedAreaBytes)));
  }
  if (inputs.calibrationFile) {
    if (const auto placement = calibrationPlacement(inputs.model)) {
      const auto file = *inputs.calibrationFile;
      // A file no longer than fileOffset adds nothing, and a short one is taken as far as it goes.
      if (file.size() > placement->fileOffset) {
        const auto part = file.subspan(placement->fileOffset, std::min(placement->length, file.size() - placement->fileOffset));
        copyInto(image, placement->imageOffset, part);
      }
    }
  }
  if (writesIdentityHeader(inputs.model, inputs.profile)) {
    const auto header = buildIdentityHeader(inputs.identity, inputs.model);
    // The identity header replaces the first 36 bytes of the preserved area.
    copyInto(image, 0, header);
  }
  copyInto(image, start, inputs.program);
  return image;
}

}  // namespace kad
