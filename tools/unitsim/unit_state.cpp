/*
 * Saves a UnitMemory as a text state file plus a sibling ".d" folder that holds its bulk data (TP
 * bytes, RAM program, flash pages and images), loads it back, and renders it as readable text.
 * saveState writes every data file before the text file, and each one through a temporary file and
 * a rename. The text file names each data file and its expected size. loadState rejects the whole
 * state on a wrong magic or version, an unknown model, a malformed event or header, or a data file
 * whose size differs from the one the text gives. Words are stored big-endian in the data files.
 */
#include "unit_state.h"

#include <charconv>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace kad::unitsim {
namespace {

// loadState accepts only a file that begins with exactly this word and this version number.
constexpr const char* kMagic = "kad-unitsim-state";
constexpr int kFormatVersion = 1;
// 1 << 24 is 16,777,216 bytes; readData refuses any data file larger than that, even when the text
// file asks for it.
constexpr std::size_t kMaxDataFile = 1 << 24;  // no state holds more than this in one file

// These are the event names used in the state file. The return after the switch covers a value
// outside the four enumerators.
std::string_view kindName(EventKind kind) {
  switch (kind) {
    case EventKind::RamProgram: return "ram";
    case EventKind::Page: return "page";
    case EventKind::SecondHalf: return "second-half";
    case EventKind::Image: return "image";
  }
  return "page";
}

// Inverse of kindName; an unknown name gives empty, and loadState then rejects the state.
std::optional<EventKind> kindFromName(std::string_view name) {
  for (auto kind : {EventKind::RamProgram, EventKind::Page, EventKind::SecondHalf, EventKind::Image})
    if (kindName(kind) == name) return kind;
  return std::nullopt;
}

// Two lowercase digits per byte, so {0x0A, 0xFF} becomes "0aff".
std::string hex(std::span<const std::uint8_t> bytes) {
  std::ostringstream out;
  for (const auto b : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int{b};
  return out.str();
}

// Accepts only what hex writes: exactly 2N lowercase digits. For the 8 header bytes that means 16
// characters, and uppercase digits are refused.
template <std::size_t N>
bool fromHex(std::string_view text, std::array<std::uint8_t, N>& bytes) {
  if (text.size() != 2 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = text[2 * i + k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// Requires the "0x" prefix and a fully consumed rest, so "0x1a2b" parses but "1a2b", a bare "0x"
// or a value above 32 bits gives empty.
std::optional<std::uint32_t> parseHex32(std::string_view text) {
  if (!text.starts_with("0x")) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Pads to at least four digits (0x45 becomes "0x0045"); a wider value prints wider.
std::string hex16(unsigned value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::setw(4) << std::setfill('0') << value;
  return out.str();
}

std::string hex32(std::uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::setw(8) << std::setfill('0') << value;
  return out.str();
}

// The target is replaced by rename only after the write to "<path>.tmp" reported no error. The
// inner block closes the stream before the rename.
bool writeAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

// High byte first, so 0x1234 becomes 12 34; readWords reverses this.
std::vector<std::uint8_t> wordsAsBytes(std::span<const std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * words.size());
  for (const auto w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
  }
  return bytes;
}

// The size must equal what the text file recorded, so a data file that was truncated or replaced
// on its own makes the load fail.
std::optional<std::vector<std::uint8_t>> readData(const std::filesystem::path& path, std::size_t expected) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size != expected || size > kMaxDataFile) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return std::nullopt;
  return bytes;
}

// Needs exactly 2 * count bytes; each pair is read back high byte first.
std::optional<std::vector<std::uint16_t>> readWords(const std::filesystem::path& path, std::size_t count) {
  const auto bytes = readData(path, 2 * count);
  if (!bytes) return std::nullopt;
  std::vector<std::uint16_t> words(count);
  for (std::size_t n = 0; n < count; ++n)
    words[n] = static_cast<std::uint16_t>(((*bytes)[2 * n] << 8) | (*bytes)[2 * n + 1]);
  return words;
}

// Names inside the data folder, for example page 3 becomes "page-3.bin" and the image of event 5
// becomes "image-5.bin".
std::string pagePath(int page) { return "page-" + std::to_string(page) + ".bin"; }
std::string imagePath(int event) { return "image-" + std::to_string(event) + ".bin"; }

// Image events return early because the record fields (length field, stamp, echo and format
// checks) belong only to records.
void describeEvent(std::ostringstream& out, const UnitEvent& e) {
  out << "  " << e.index << ' ';
  switch (e.kind) {
    case EventKind::RamProgram: out << "RAM program"; break;
    case EventKind::Page: out << "page " << e.page; break;
    case EventKind::SecondHalf: out << "page " << e.page << " (second half of page " << e.halfOf << ')'; break;
    case EventKind::Image:
      out << "image " << e.file << ": " << e.byteCount << " bytes, crc " << hex32(e.crc) << '\n';
      return;
  }
  out << (e.lastRecord() ? " (last)" : "") << ": " << e.wordCount << " words, crc " << hex32(e.crc)
      << ", length field " << e.lengthField() << ", stamp half " << hex16(e.stampHalf())
      << (e.echoOk ? "" : ", header bytes not echoed") << (e.formatOk ? "" : ", malformed header") << '\n';
}

// Uses pageZero, so words that no record has written read as erased.
void describePageZero(std::ostringstream& out, const UnitMemory& memory) {
  const auto words = memory.pageZero();
  out << "page 0 identity:\n"
      << "  family code " << words[word::kFamilyCode] << ", revision " << words[word::kRevision] << '\n'
      << "  hardware type " << hex16(words[word::kHardwareType]) << " \""
      << hardwareTypeText(words[word::kHardwareType]) << "\"\n"
      << "  client \"" << wordsText(words, word::kClientName, 16) << "\", name spare " << words[word::kNameSpare]
      << '\n'
      << "  serial \"" << wordsText(words, word::kSerialNumber, 9) << "\"\n"
      << "  versions \"" << wordsText(words, word::kVersions, 13) << "\"\n"
      << "  module words 112-136:";
  // Prints words 112 to 136: 25 words, the 16 of kModuleWordsA followed by the 9 of kModuleWordsB.
  for (std::size_t n = word::kModuleWordsA; n < word::kModuleWord; ++n) out << ' ' << hex16(words[n]);
  out << "\n  module word " << hex16(words[word::kModuleWord]);
  // Word 16 of page 15 is shown beside the module word, but only when the unit holds page 15 with
  // more than 16 words.
  if (const auto page15 = memory.flash.find(15); page15 != memory.flash.end() && page15->second.size() > 16)
    out << " (page 15 word 16: " << hex16(page15->second[16]) << ')';
  out << "\n  check words " << hex16(words[word::kCheckWords]) << ' ' << hex16(words[word::kCheckWords + 1])
      << "\n  calibration words " << hex16(words[word::kCalibration]) << ' '
      << hex16(words[word::kCalibration + 1]) << '\n';
}

// The identity header and the split CRCs are printed only when the image covers the whole
// preserved area; a shorter image gets just its size and CRC.
void describeImage(std::ostringstream& out, int index, const std::vector<std::uint8_t>& bytes) {
  out << "image of event " << index << ": " << bytes.size() << " bytes, crc " << hex32(crc32(bytes)) << '\n';
  if (bytes.size() < image::kPreservedSize) return;
  // Reads a header field as text up to its size or its first zero byte, whichever comes first.
  auto text = [&](std::size_t offset, std::size_t size) {
    std::string s;
    for (std::size_t i = offset; i < offset + size && bytes[i] != 0; ++i) s += static_cast<char>(bytes[i]);
    return s;
  };
  out << "  identity header: serial \"" << text(image::kSerialNumber, 10) << "\", client \""
      << text(image::kClientName, 14) << "\", sliver \"" << text(image::kSliver, 4) << "\", equip \""
      << text(image::kEquip, 4) << "\", hardware type \"" << text(image::kHardwareType, 3) << "\", model byte "
      << int{bytes[image::kModelByte]} << '\n'
      << "  preserved area crc " << hex32(crc32(std::span(bytes).first(image::kPreservedSize)))
      << ", program area crc " << hex32(crc32(std::span(bytes).subspan(image::kPreservedSize))) << '\n';
}

}  // namespace

// For example "unit.state" keeps its data in "unit.state.d".
std::filesystem::path stateDataFolder(const std::filesystem::path& stateFile) {
  return std::filesystem::path(stateFile.string() + ".d");
}

// Booleans are written as 0 or 1, which is the form loadState reads back. Every data file is
// attempted even after one fails, but the text file is written only when all of them succeeded. A
// text file is therefore never left naming a data file that failed to write.
bool saveState(const UnitMemory& memory, const std::filesystem::path& stateFile) {
  const auto folder = stateDataFolder(stateFile);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;

  std::ostringstream text;
  text << kMagic << ' ' << kFormatVersion << '\n'
       << "model " << modelName(memory.model) << '\n'
       << "kind " << (memory.kind == ExchangeKind::Image ? "image" : "page-records") << '\n'
       << "finished " << memory.finished << '\n'
       << "vanished " << memory.vanished << '\n'
       << "header " << hex(memory.header) << '\n';
  // An empty file name is written as "-" so the line keeps its fixed sequence of label and value
  // pairs for loadState.
  for (const auto& e : memory.events) {
    text << "event " << e.index << ' ' << kindName(e.kind) << " page " << e.page << " half-of " << e.halfOf
         << " raw " << hex(e.header) << " words " << e.wordCount << " file " << (e.file.empty() ? "-" : e.file)
         << " bytes " << e.byteCount << " crc " << hex32(e.crc) << " echo " << e.echoOk << " format " << e.formatOk
         << '\n';
  }
  // Each packet's words are written in decimal on one line; loadState reads them until the line
  // ends.
  for (const auto& packet : memory.dateTimePackets) {
    text << "datetime";
    for (const auto w : packet) text << ' ' << w;
    text << '\n';
  }
  bool ok = true;
  // The line and the file appear only when bytes were sent. A load without this line leaves
  // tpReceived empty.
  if (!memory.tpReceived.empty()) {
    text << "tp-received " << memory.tpReceived.size() << '\n';
    ok &= writeAtomically(folder / "tp-received.bin", memory.tpReceived);
  }
  if (!memory.ramProgram.empty()) {
    text << "ram " << memory.ramProgram.size() << '\n';
    ok &= writeAtomically(folder / "ram.bin", wordsAsBytes(memory.ramProgram));
  }
  for (const auto& [page, words] : memory.flash) {
    text << "flash " << page << ' ' << words.size() << '\n';
    ok &= writeAtomically(folder / pagePath(page), wordsAsBytes(words));
  }
  for (const auto& [index, bytes] : memory.images) {
    text << "image " << index << ' ' << bytes.size() << '\n';
    ok &= writeAtomically(folder / imagePath(index), bytes);
  }
  const auto textBytes = text.str();
  return ok && writeAtomically(stateFile, std::span(reinterpret_cast<const std::uint8_t*>(textBytes.data()),
                                                    textBytes.size()));
}

// A missing file fails the first read and gives empty. Lines with an unknown key are skipped, and
// fields missing from the text keep UnitMemory's defaults.
std::optional<UnitMemory> loadState(const std::filesystem::path& stateFile) {
  std::ifstream in(stateFile);
  std::string magic;
  int version = 0;
  if (!(in >> magic >> version) || magic != kMagic || version != kFormatVersion) return std::nullopt;
  const auto folder = stateDataFolder(stateFile);
  UnitMemory memory;
  std::string line;
  // Discards the rest of the magic line so that the loop starts at the first key line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "model") {
      std::string name;
      fields >> name;
      const auto model = modelFromName(name);
      if (!model) return std::nullopt;
      memory.model = *model;
    } else if (key == "kind") {
      std::string kind;
      fields >> kind;
      // Any kind word other than "image" is read as page records.
      memory.kind = kind == "image" ? ExchangeKind::Image : ExchangeKind::PageRecords;
    } else if (key == "finished") {
      fields >> memory.finished;
    } else if (key == "vanished") {
      fields >> memory.vanished;
    } else if (key == "header") {
      std::string hexText;
      fields >> hexText;
      if (!fromHex(hexText, memory.header)) return std::nullopt;
    } else if (key == "event") {
      UnitEvent e;
      std::string kind, raw, file, crc, label;
      // The labels are read into `label` only to skip them; their text is not checked, so only the
      // position of each value counts.
      fields >> e.index >> kind >> label >> e.page >> label >> e.halfOf >> label >> raw >> label >> e.wordCount >>
          label >> file >> label >> e.byteCount >> label >> crc >> label >> e.echoOk >> label >> e.formatOk;
      const auto eventKind = kindFromName(kind);
      const auto crcValue = parseHex32(crc);
      // One check of `fields` covers the whole chain above. A short line or a non-numeric value
      // fails it.
      if (!fields || !eventKind || !crcValue || !fromHex(raw, e.header)) return std::nullopt;
      e.kind = *eventKind;
      e.file = file == "-" ? "" : file;
      e.crc = *crcValue;
      memory.events.push_back(e);
    } else if (key == "datetime") {
      std::vector<std::uint16_t> packet;
      // Reads words until a token fails, so an empty "datetime" line adds an empty packet.
      for (std::uint16_t w; fields >> w;) packet.push_back(w);
      memory.dateTimePackets.push_back(std::move(packet));
    } else if (key == "tp-received") {
      std::size_t size = 0;
      fields >> size;
      auto bytes = readData(folder / "tp-received.bin", size);
      if (!fields || !bytes) return std::nullopt;
      memory.tpReceived = std::move(*bytes);
    } else if (key == "ram" || key == "flash" || key == "image") {
      int number = 0;
      std::size_t size = 0;
      // A "ram" line has only a size; "flash" and "image" lines give the page or event number
      // first.
      if (key != "ram") fields >> number;
      fields >> size;
      if (!fields) return std::nullopt;
      if (key == "image") {
        auto bytes = readData(folder / imagePath(number), size);
        if (!bytes) return std::nullopt;
        memory.images[number] = std::move(*bytes);
        continue;
      }
      // For words, `size` is a word count, so the file must hold twice that many bytes.
      auto words = readWords(folder / (key == "ram" ? std::string("ram.bin") : pagePath(number)), size);
      if (!words) return std::nullopt;
      (key == "ram" ? memory.ramProgram : memory.flash[number]) = std::move(*words);
    }
  }
  return memory;
}

// The flash and page-0 sections appear only for page-by-page models. Images, date-and-time packets
// and TP bytes are printed for any model that has them.
std::string describeMemory(const UnitMemory& memory) {
  std::ostringstream out;
  out << "model " << modelName(memory.model) << " ("
      << (memory.kind == ExchangeKind::Image ? "updated as one image" : "updated page by page") << ")"
      << (memory.finished ? ", update finished" : "") << (memory.vanished ? ", drive removed" : "") << '\n'
      << "header bytes 0-7: " << hex(memory.header) << '\n'
      << "taken in order (" << memory.events.size() << "):\n";
  for (const auto& e : memory.events) describeEvent(out, e);
  if (memory.kind == ExchangeKind::PageRecords) {
    out << "flash pages:";
    for (const auto& [page, words] : memory.flash) out << ' ' << page << '(' << words.size() << ')';
    out << '\n';
    describePageZero(out, memory);
  }
  for (const auto& [index, bytes] : memory.images) describeImage(out, index, bytes);
  for (const auto& packet : memory.dateTimePackets) {
    out << "date and time packet:";
    for (const auto w : packet) out << ' ' << w;
    out << '\n';
  }
  if (!memory.tpReceived.empty()) {
    out << "sent to the TP: " << memory.tpReceived.size() << " bytes, crc " << hex32(crc32(memory.tpReceived)) << '\n';
  }
  return out.str();
}

}  // namespace kad::unitsim
