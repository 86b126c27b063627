#pragma once
// A unit on the serial line: its monitor (ready byte, handshake, word reads and writes, routine
// calls that program the RAM buffer into a FLASH bank) and its processor's boot loader
// (autobaud, echoed high bytes). Byte in, bytes out; the pseudo-terminal front end decides when.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unit_identity.h"

namespace kad::unitsim {

struct SerialFault {
  enum class Kind {
    None,
    RefuseHandshake,
    SilentAfterBanks,
    HangUpAfterBanks,
    SilentAtByte,
    GarbleAfterByte,
    WrongEcho,
    WrongFamily
  };
  Kind kind = Kind::None;
  // SilentAfterBanks: banks programmed before the unit goes silent; HangUpAfterBanks: before
  // the adapter is pulled out (the line closes)
  int banks = 0;
  // SilentAtByte: the unit takes this many bytes, then goes silent unanswered; GarbleAfterByte:
  // it answers this many bytes rightly, then every answer byte comes back changed (a line
  // turned to noise)
  std::size_t byte = 0;
};
// "refuse-handshake", "silent-after:N", "hang-up-after:N", "silent-at-byte:N",
// "garble-after-byte:N", "wrong-echo", "wrong-family".
std::optional<SerialFault> parseSerialFault(std::string_view text);

// What the unit did, for the inspector and the tests.
struct SerialRecord {
  EquipmentModel model = EquipmentModel::E1;
  int handshakes = 0;            // 0x06 answered with 0x07
  std::vector<std::size_t> handshakeAfterBanks;  // for each handshake, the banks programmed before it
  std::vector<int> banks;        // FLASH banks programmed, in order (page p: banks 2p, 2p+1)
  std::vector<std::uint16_t> routines;  // every routine called, in order
  std::vector<std::uint16_t> loaderWords;  // the boot loader's stream, count word first
  bool loaderStarted = false;    // the boot loader took its last word
  bool silent = false;
};

class SerialUnit {
 public:
  static constexpr std::uint16_t kRamBuffer = 0x8000;
  static constexpr std::size_t kRamWords = 0x8000;

  // `inBootLoader`: switched on in its processor's boot loader, silent until the autobaud 'a'.
  SerialUnit(const UnitIdentity& identity, SerialFault fault, bool inBootLoader = false);

  // The unit sends its ready byte while it waits for the PC's acknowledgement.
  bool waitingForPc() const { return state_ == State::Waiting; }
  // Takes one byte from the PC and returns the unit's answer (often one byte, sometimes none).
  std::vector<std::uint8_t> take(std::uint8_t byte);
  // Switched off and on again: the FLASH keeps what was programmed, the fault is gone, and the
  // unit waits for the PC's handshake.
  void switchOnAgain();

  const SerialRecord& record() const { return record_; }
  const std::vector<std::uint16_t>& ram() const { return ram_; }
  // FLASH bank contents as programmed (32768 words each).
  const std::vector<std::uint16_t>* bank(int number) const;
  // What a ReadWord answers: the RAM buffer from 0x8000, below it page 0 (the one programmed
  // into bank 0, else the unit's own).
  std::uint16_t word(std::uint16_t address) const;
  // What the PC wrote below the RAM buffer: the monitor's words (0x007D, 0x007E...) and the
  // RAM writer programs.
  std::uint16_t lowMemory(std::uint16_t address) const { return lowMemory_[address]; }

 private:
  enum class State { Waiting, BootWaiting, Command, Operands, BootStart, BootZero, BootHigh, BootLow, BootEnd, LoaderStarting, Silent };
  void store(std::uint16_t address, std::uint16_t value);
  void runRoutine(std::uint16_t address);
  // The answer of a unit whose line is sound.
  std::vector<std::uint8_t> answerTo(std::uint8_t byte);
  std::vector<std::uint8_t> takeCommandByte(std::uint8_t byte);

  SerialFault fault_;
  std::vector<std::uint16_t> pageZero_;
  std::vector<std::uint16_t> ram_;
  std::vector<std::vector<std::uint16_t>> banks_;  // index: bank number; empty: never programmed
  std::vector<std::uint16_t> lowMemory_;           // 0x0000-0x7FFF as written by the PC
  bool restartsAfterPage_;
  std::size_t bufferWordsLoaded_ = 0;  // the highest RAM buffer word written since the last bank, + 1
  State state_ = State::Waiting;
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> operands_;
  std::uint16_t nextAddress_ = 0;  // where WriteNextWord stores
  std::size_t bytesTaken_ = 0;
  std::uint16_t selectedBank_ = 0;
  std::size_t loaderWordsLeft_ = 0;
  std::uint8_t loaderHigh_ = 0;
  SerialRecord record_;
};

// The state file of a serial unit: one fact per line, replaced atomically.
bool saveSerialRecord(const SerialRecord& record, const std::filesystem::path& stateFile);
std::optional<std::string> describeSerialState(const std::filesystem::path& stateFile);

}  // namespace kad::unitsim
