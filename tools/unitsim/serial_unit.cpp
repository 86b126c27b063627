/*
 * Simulates the serial unit as a byte-driven state machine: take() counts each incoming byte and
 * applies the SilentAtByte and GarbleAfterByte faults around answerTo(), which dispatches on the
 * current state. In the monitor states, takeCommandByte() collects a command byte and its operands
 * and echoes them, storing words through store() and starting routines through runRoutine(), which
 * copies the RAM buffer into the selected FLASH bank. The boot loader states take the autobaud
 * 'a', then 0x80, then a count word and the words after it, high byte first. All that the unit
 * does goes into a SerialRecord, which saveSerialRecord() writes out as text.
 */
#include "serial_unit.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kad::unitsim {
namespace {

constexpr std::uint8_t kReady = 0xAA, kAck = 0x06, kAccepted = 0x07, kRefused = 0x15;
constexpr std::uint8_t kWriteWord = 0x00, kWriteNext = 0xAB, kReadWord = 0x50, kCall = 0x37;
// Writes to this low-memory address choose the bank that the next programming routine fills.
constexpr std::uint16_t kBankSelect = 0x007D;
// Calling either address programs a bank; calls to any other address are only recorded.
constexpr std::uint16_t kWriterStart = 0x8002, kSequenceEnd = 0x0040;

// The number of bytes that follow each command byte, e.g. 4 for WriteWord (address low, high,
// value low, high); an unknown command takes none, so it is echoed and the unit stays in Command.
std::size_t operandCount(std::uint8_t command) {
  switch (command) {
    case kWriteWord: return 4;
    case kWriteNext: return 2;
    case kReadWord: return 3;
    case kCall: return 5;
    default: return 0;
  }
}

// Low byte first: wordOf(0x34, 0x12) is 0x1234.
std::uint16_t wordOf(std::uint8_t low, std::uint8_t high) { return static_cast<std::uint16_t>(high << 8 | low); }

}  // namespace

// Digits only after the prefix: no sign, no trailing text and not empty; from_chars also fails on
// overflow, so "silent-after:" alone or "silent-at-byte:1x" gives nullopt.
std::optional<SerialFault> parseSerialFault(std::string_view text) {
  using Kind = SerialFault::Kind;
  if (text == "refuse-handshake") return SerialFault{Kind::RefuseHandshake};
  if (text == "wrong-echo") return SerialFault{Kind::WrongEcho};
  if (text == "wrong-family") return SerialFault{Kind::WrongFamily};
  const auto count = [&](std::string_view prefix) -> std::optional<std::size_t> {
    if (!text.starts_with(prefix)) return std::nullopt;
    std::size_t value = 0;
    const auto number = text.substr(prefix.size());
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
    return value;
  };
  // Bank counts are capped at 1000 so the cast to int always fits; "silent-after:1001" fails here
  // and matches no later prefix either, so it yields nullopt.
  if (const auto banks = count("silent-after:"); banks && *banks <= 1000) {
    return SerialFault{.kind = Kind::SilentAfterBanks, .banks = static_cast<int>(*banks)};
  }
  if (const auto banks = count("hang-up-after:"); banks && *banks <= 1000) {
    return SerialFault{.kind = Kind::HangUpAfterBanks, .banks = static_cast<int>(*banks)};
  }
  if (const auto byte = count("silent-at-byte:")) return SerialFault{.kind = Kind::SilentAtByte, .byte = *byte};
  if (const auto byte = count("garble-after-byte:")) return SerialFault{.kind = Kind::GarbleAfterByte, .byte = *byte};
  return std::nullopt;
}

// RAM starts erased (0xFFFF), all 256 banks start empty and low memory starts zeroed over 0x8000
// words; only the TIM and TIMSK models restart after each page.
SerialUnit::SerialUnit(const UnitIdentity& identity, SerialFault fault, bool inBootLoader)
    : fault_(fault),
      ram_(kRamWords, 0xFFFF),
      banks_(256),
      lowMemory_(kRamBuffer, 0),
      restartsAfterPage_(identity.model == EquipmentModel::TIM || identity.model == EquipmentModel::TIMSK) {
  UnitIdentity shown = identity;
  // Only the page 0 the unit shows carries the foreign family code; the record keeps the real
  // model.
  if (fault.kind == SerialFault::Kind::WrongFamily) shown.familyCode = foreignFamilyCode(identity.model);
  pageZero_ = buildPageZeroWords(shown);
  record_.model = identity.model;
  // In BootWaiting, waitingForPc() is false, so no ready byte is sent and only 'a' draws an
  // answer.
  if (inBootLoader) state_ = State::BootWaiting;
}

const std::vector<std::uint16_t>* SerialUnit::bank(int number) const {
  if (number < 0 || number >= static_cast<int>(banks_.size()) || banks_[number].empty()) return nullptr;
  return &banks_[number];
}

// 0x8005 reads ram_[5]; below 0x8000, a programmed bank 0 replaces the built-in page 0, and
// addresses past the end of page 0 read 0xFFFF.
std::uint16_t SerialUnit::word(std::uint16_t address) const {
  if (address >= kRamBuffer) return ram_[address - kRamBuffer];
  const auto& pageZero = banks_[0].empty() ? pageZero_ : banks_[0];  // the identity lives in page 0
  return address < pageZero.size() ? pageZero[address] : 0xFFFF;
}

void SerialUnit::store(std::uint16_t address, std::uint16_t value) {
  // Every store moves nextAddress_, so a WriteNext after a WriteWord to 0x8010 lands on 0x8011.
  nextAddress_ = address;
  if (address >= kRamBuffer) {
    const std::size_t index = address - kRamBuffer;
    ram_[index] = value;
    // This tracks the highest index written plus one, not the number of writes: one write at
    // 0x80FF alone gives 0x100.
    bufferWordsLoaded_ = std::max(bufferWordsLoaded_, index + 1);
  } else {
    lowMemory_[address] = value;
    if (address == kBankSelect) selectedBank_ = value;
  }
}

// Every call is recorded; only the two programming addresses with a bank below 256 copy the whole
// RAM buffer, 0xFFFF words included, into the bank and reset the load count.
void SerialUnit::runRoutine(std::uint16_t address) {
  record_.routines.push_back(address);
  const bool programs = (address == kWriterStart || address == kSequenceEnd) && selectedBank_ < banks_.size();
  bool pageDone = false;
  if (programs) {
    banks_[selectedBank_] = ram_;
    record_.banks.push_back(selectedBank_);
    // A page ends with its second bank, or with a first bank that the buffer did not fill (a
    // page of one half); a full first bank may have a second half to come.
    pageDone = selectedBank_ % 2 == 1 || bufferWordsLoaded_ < kRamWords;
    bufferWordsLoaded_ = 0;
  }
  // silent-after:0 falls silent at the first routine, the RAM writer's start.
  const bool stopsAfterBanks =
      fault_.kind == SerialFault::Kind::SilentAfterBanks || fault_.kind == SerialFault::Kind::HangUpAfterBanks;
  // The check comes after the copy, so silent-after:2 still programs two banks; HangUpAfterBanks
  // only sets silent here and leaves the line to the front end.
  if (stopsAfterBanks && static_cast<int>(record_.banks.size()) >= fault_.banks) {
    state_ = State::Silent;
    record_.silent = true;
  } else if (restartsAfterPage_ && pageDone) {
    state_ = State::Waiting;  // the TIM models restart and want a new handshake
  }
}

// In Command, the byte becomes the command and is echoed; the unit stays in Command unless the
// command takes operands, and once the last operand has come it returns to Command and runs the
// command.
std::vector<std::uint8_t> SerialUnit::takeCommandByte(std::uint8_t byte) {
  if (state_ == State::Command) {
    command_ = byte;
    operands_.clear();
    if (operandCount(byte) > 0) state_ = State::Operands;
    return {byte};
  }
  operands_.push_back(byte);
  const auto& o = operands_;
  std::vector<std::uint8_t> answer{byte};
  // For ReadWord with operands 0x05 0x80, the second byte is answered with the low byte of
  // word(0x8005) instead of its echo, and the third byte with the high byte.
  if (command_ == kReadWord && o.size() == 2) answer = {static_cast<std::uint8_t>(word(wordOf(o[0], o[1])) & 0xFF)};
  if (command_ == kReadWord && o.size() == 3) answer = {static_cast<std::uint8_t>(word(wordOf(o[0], o[1])) >> 8)};
  if (o.size() < operandCount(command_)) return answer;

  state_ = State::Command;
  switch (command_) {
    case kWriteWord: store(wordOf(o[0], o[1]), wordOf(o[2], o[3])); break;
    // The cast wraps, so a WriteNext after 0xFFFF stores at 0x0000 in low memory.
    case kWriteNext: store(static_cast<std::uint16_t>(nextAddress_ + 1), wordOf(o[0], o[1])); break;
    case kCall:
      runRoutine(wordOf(o[0], o[1]));
      return {};  // the last byte starts the routine; nothing comes back
    default: break;
  }
  return answer;
}

void SerialUnit::switchOnAgain() {
  // FLASH banks, low memory, the selected bank, the byte count and the record are kept; clearing
  // the fault stops later bytes from triggering it.
  fault_ = {};
  std::fill(ram_.begin(), ram_.end(), 0xFFFF);
  bufferWordsLoaded_ = 0;
  record_.silent = false;
  state_ = State::Waiting;
}

std::vector<std::uint8_t> SerialUnit::take(std::uint8_t byte) {
  // taken counts from 0: with silent-at-byte:3, bytes 0 to 2 are answered and the fourth byte
  // finds the unit already silent, so it gets no answer.
  const std::size_t taken = bytesTaken_++;
  if (fault_.kind == SerialFault::Kind::SilentAtByte && taken == fault_.byte) {
    state_ = State::Silent;
    record_.silent = true;
  }
  std::vector<std::uint8_t> answer = answerTo(byte);
  if (fault_.kind == SerialFault::Kind::GarbleAfterByte && taken >= fault_.byte) {
    // Noise: never the byte the unit meant, and different from one byte to the next.
    for (std::uint8_t& sent : answer) sent = static_cast<std::uint8_t>(sent ^ (0x5A + (taken & 0x1F)));
  }
  return answer;
}

std::vector<std::uint8_t> SerialUnit::answerTo(std::uint8_t byte) {
  switch (state_) {
    case State::Waiting:
      if (byte == kAck) {
        // The state stays Waiting, so the ready byte keeps coming and each later acknowledgement
        // is refused too.
        if (fault_.kind == SerialFault::Kind::RefuseHandshake) return {kRefused};
        ++record_.handshakes;
        record_.handshakeAfterBanks.push_back(record_.banks.size());
        state_ = State::Command;
        return {kAccepted};
      }
      // In Waiting, any byte other than the acknowledgement is treated as in BootWaiting: 'a'
      // enters the boot loader, anything else is dropped.
      [[fallthrough]];
    case State::BootWaiting:
      if (byte == 'a') {
        state_ = State::BootStart;
        return {'a'};
      }
      return {};
    case State::Command:
    case State::Operands: return takeCommandByte(byte);
    case State::BootStart:
      // Repeated 'a' bytes are echoed; 0x80 is echoed and moves on; any other byte is dropped
      // without a change of state.
      if (byte == 'a') return {'a'};
      if (byte != 0x80) return {};
      state_ = State::BootZero;
      return {0x80};
    case State::BootZero:
      // This byte gets no answer and its value is not used.
      state_ = State::BootHigh;
      loaderWordsLeft_ = 0;  // unknown until the count word has come
      return {};
    case State::BootHigh:
      loaderHigh_ = byte;
      state_ = State::BootLow;
      // WrongEcho flips the lowest bit of each echoed high byte.
      return {static_cast<std::uint8_t>(fault_.kind == SerialFault::Kind::WrongEcho ? byte ^ 0x01 : byte)};
    case State::BootLow: {
      const std::uint16_t word = wordOf(byte, loaderHigh_);
      // A count word of 3 sets the counter to 5, and the decrement below leaves 4, so 5 words come
      // in all: the count word, then 3 + 1.
      if (record_.loaderWords.empty()) loaderWordsLeft_ = std::size_t{word} + 2;  // the count word, then count + 1
      record_.loaderWords.push_back(word);
      state_ = --loaderWordsLeft_ == 0 ? State::BootEnd : State::BootHigh;
      return {};
    }
    case State::BootEnd:
      // The byte after the last loader word is echoed and marks the loader as started.
      record_.loaderStarted = true;
      state_ = State::LoaderStarting;
      return {byte};
    case State::LoaderStarting:
      // The byte that starts the RAM loader; from here on it answers the monitor's commands.
      state_ = State::Command;
      return {};
    case State::Silent: return {};
  }
  return {};
}

// Renders the record as text, e.g. "banks written in order: 0 1" and routines as four hex digits;
// it returns false if the flush or the rename fails, and a failed flush leaves the .tmp file
// behind.
bool saveSerialRecord(const SerialRecord& record, const std::filesystem::path& stateFile) {
  std::ostringstream text;
  text << "serial unit " << modelName(record.model) << '\n'
       << "handshakes " << record.handshakes << '\n'
       << "banks written in order:";
  for (int bank : record.banks) text << ' ' << bank;
  text << '\n' << "routines called:";
  for (std::uint16_t address : record.routines) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %04X", address);
    text << hex;
  }
  text << '\n' << "boot loader words " << record.loaderWords.size() << (record.loaderStarted ? ", loader started" : "")
       << '\n'
       << (record.silent ? "silent\n" : "");
  // The temporary file sits next to the state file, so the rename stays on one filesystem and a
  // reader sees either the old file or the new one.
  const auto temporary = stateFile.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, stateFile, error);
  return !error;
}

// A missing or unreadable file reads as empty and gives nullopt, like any file not in the serial
// format.
std::optional<std::string> describeSerialState(const std::filesystem::path& stateFile) {
  std::ifstream in(stateFile, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), {}};
  if (!content.starts_with("serial unit ")) return std::nullopt;
  return content;
}

}  // namespace kad::unitsim
