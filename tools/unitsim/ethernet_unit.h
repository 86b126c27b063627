#pragma once
// The Ethernet front end of the simulated unit: it connects to the uploader, answers the version
// packet, serves block reads from its page 0 and FLASH, takes block writes into its RAM buffer
// and programs the bank a run packet names.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "unit_flash.h"

namespace kad::unitsim {

struct EthernetFault {
  enum class Kind {
    None,
    CorruptReadBacks,  // the first `count` read-backs after a programmed bank differ in one word
    ShortRead,         // block read number `count` (from 1) is answered one byte short
    LongRead,          // block read number `count` (from 1) is answered with one word more, in the same packet
    Split,             // every reply goes out in pieces of `count` bytes
    Silent,            // no answer from packet number `count` (from 1) on
    CloseAtRead,       // the connection is closed when block read number `count` (from 1) arrives
    ReportsFailure,    // a TP fetches its packages but answers 0 (failed) as its result
  };
  Kind kind = Kind::None;
  int count = 0;
};

// "corrupt-readback:N", "short-read:N", "long-read:N", "split:N", "silent:N", "close-at-read:N",
// "report-failure";
// empty when malformed.
std::optional<EthernetFault> parseEthernetFault(std::string_view text);

struct EthernetUnitOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 49999;
  UnitIdentity identity;
  std::optional<std::uint16_t> deviceType;  // empty: 836 for a TP, 0 (an E1-family unit) otherwise
  std::uint16_t protocol = 0;               // a TP's protocol version
  std::uint16_t httpPort = 49998;           // the uploader's web server, for protocol 2 and later
  EthernetFault fault;
  std::filesystem::path stateFile;          // empty: no state file
  std::chrono::milliseconds connectFor{10000};  // how long to keep trying to reach the uploader
  std::chrono::milliseconds bankTime{0};        // how long programming a bank takes
  // In-process tests: told after each progress report of a TP is sent, before the next.
  std::function<void(int percent)> afterProgressReport;
};

// The device-type word a unit of this identity answers with.
std::uint16_t deviceTypeOf(const EthernetUnitOptions& options);

class EthernetUnit {
 public:
  explicit EthernetUnit(EthernetUnitOptions options);
  ~EthernetUnit();
  EthernetUnit(const EthernetUnit&) = delete;
  EthernetUnit& operator=(const EthernetUnit&) = delete;

  // Connects and serves the uploader until it ends the connection. False with a reason when the
  // uploader could not be reached.
  bool run(std::string& error);
  // run() on a thread of its own.
  void start();
  // Ends the connection from the unit's side and waits for the thread.
  void stop();
  // Waits for the uploader to end the connection (the unit has then taken all it was sent).
  void finish();

  UnitMemory memory() const;  // a copy, safe while the unit runs
  bool disconnected() const { return disconnected_; }

 private:
  bool serve(int fd);
  bool takeTpTransfer(int fd);
  bool fetchPackages(int fd);
  bool reply(int fd, const std::vector<std::uint8_t>& bytes);
  void record(const std::function<void(UnitMemory&)>& change);

  EthernetUnitOptions options_;
  mutable std::mutex mutex_;  // guards memory_
  UnitMemory memory_;
  std::vector<std::uint16_t> ramBuffer_;  // unit address 0x8000 on
  int packets_ = 0;
  int blockReads_ = 0;
  int readBacksLeftToCorrupt_ = 0;
  bool afterRun_ = false;
  std::atomic<int> fd_{-1};
  std::atomic<bool> disconnected_{false};
  std::thread thread_;
};

}  // namespace kad::unitsim
