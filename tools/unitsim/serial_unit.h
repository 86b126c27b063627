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
  enum class Kind { None, RefuseHandshake, SilentAfterBanks, WrongEcho, WrongFamily };
  Kind kind = Kind::None;
  int banks = 0;  // SilentAfterBanks: banks programmed before the unit goes silent
};
// "refuse-handshake", "silent-after:N", "wrong-echo", "wrong-family".
std::optional<SerialFault> parseSerialFault(std::string_view text);

// What the unit did, for the inspector and the tests.
struct SerialRecord {
  EquipmentModel model = EquipmentModel::E1;
  int handshakes = 0;            // 0x06 answered with 0x07
  std::vector<int> banks;        // FLASH banks programmed, in order (page p: banks 2p, 2p+1)
  std::vector<std::uint16_t> loaderWords;  // the boot loader's stream, count word first
  bool loaderStarted = false;    // the boot loader took its last word
  bool silent = false;
};

class SerialUnit {
 public:
  static constexpr std::uint16_t kRamBuffer = 0x8000;
  static constexpr std::size_t kRamWords = 0x8000;

  SerialUnit(const UnitIdentity& identity, SerialFault fault);

  // The unit sends its ready byte while it waits for the PC's acknowledgement.
  bool waitingForPc() const { return state_ == State::Waiting; }
  // Takes one byte from the PC and returns the unit's answer (often one byte, sometimes none).
  std::vector<std::uint8_t> take(std::uint8_t byte);

  const SerialRecord& record() const { return record_; }
  const std::vector<std::uint16_t>& ram() const { return ram_; }
  // FLASH bank contents as programmed (32768 words each).
  const std::vector<std::uint16_t>* bank(int number) const;
  std::uint16_t word(std::uint16_t address) const;

 private:
  enum class State { Waiting, Command, Operands, BootStart, BootZero, BootHigh, BootLow, BootEnd, Done, Silent };
  void store(std::uint16_t address, std::uint16_t value);
  void runRoutine(std::uint16_t address);
  std::vector<std::uint8_t> takeCommandByte(std::uint8_t byte);

  SerialFault fault_;
  std::vector<std::uint16_t> pageZero_;
  std::vector<std::uint16_t> ram_;
  std::vector<std::vector<std::uint16_t>> banks_;  // index: bank number; empty: never programmed
  std::vector<std::uint16_t> registers_;           // the monitor's low memory (0x0000-0x00FF)
  bool restartsAfterPage_;
  State state_ = State::Waiting;
  std::uint8_t command_ = 0;
  std::vector<std::uint8_t> operands_;
  std::uint16_t nextAddress_ = 0;  // where WriteNextWord stores
  std::uint16_t selectedBank_ = 0;
  std::size_t loaderWordsLeft_ = 0;
  std::uint8_t loaderHigh_ = 0;
  SerialRecord record_;
};

// The state file of a serial unit: one fact per line, replaced atomically.
bool saveSerialRecord(const SerialRecord& record, const std::filesystem::path& stateFile);
std::optional<std::string> describeSerialState(const std::filesystem::path& stateFile);

}  // namespace kad::unitsim
