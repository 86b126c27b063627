#pragma once
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_port.h"
#include "support/kad_harness.h"
#include "serial_unit.h"

namespace kad::test {

// What passed on an in-memory line, shared with the test after the link has taken the line.
struct LineTrace {
  std::vector<std::uint8_t> fromPc;
  std::filesystem::path openedDevice;
  int baud = 0;
  bool rts = false;
  bool closed = false;
};

// A serial line whose other end is the simulated unit's byte engine, answering at once: the
// bytes on the line can be asserted exactly. A wait with nothing to come (a silent unit)
// reports the line gone instead of blocking the test.
class InMemoryUnitLine final : public platform::SerialDevice {
 public:
  InMemoryUnitLine(unitsim::SerialUnit& unit, std::shared_ptr<LineTrace> trace) : unit_(unit), trace_(std::move(trace)) {}

  // Bytes the unit sends before anything else (noise, a late ready byte), already queued when
  // the PC looks.
  std::deque<std::uint8_t> toPc;
  // Bytes that arrive once the PC waits for the line, after anything it has dropped.
  std::deque<std::uint8_t> arriving;
  // Ready bytes the unit has already sent when the PC's next byte reaches it: they come ahead
  // of its answer.
  std::size_t readyBytesOnTheWire = 0;
  // When set, each ready byte read takes the unit's pace between two of them on this clock.
  ManualClock* readyPaceClock = nullptr;
  static constexpr std::chrono::milliseconds kReadyPace{500};

  bool open(const std::filesystem::path& device) override {
    trace_->openedDevice = device;
    open_ = true;
    return true;
  }
  bool configureLine(int baud, bool rtsOn) override {
    trace_->baud = baud;
    trace_->rts = rtsOn;
    return true;
  }
  bool setReadReturnsAtOnce() override { return true; }
  bool setRts(bool on) override {
    trace_->rts = on;
    return true;
  }
  bool writeByte(std::uint8_t byte) override {
    if (!open_) return false;
    trace_->fromPc.push_back(byte);
    auto& arrivals = lateAnswers ? onTheWay_ : toPc;
    if (unit_.waitingForPc()) {
      arrivals.insert(arrivals.end(), std::exchange(readyBytesOnTheWire, 0), std::uint8_t{0xAA});
    }
    for (std::uint8_t answer : unit_.take(byte)) arrivals.push_back(answer);
    return true;
  }
  // Set before the upload starts: the unit's answers arrive only while the PC waits for one, as
  // on a loaded line where every streamed byte's echo comes after the PC has looked for it.
  bool lateAnswers = false;
  bool waitForByte() override {
    toPc.insert(toPc.end(), onTheWay_.begin(), onTheWay_.end());
    onTheWay_.clear();
    if (toPc.empty()) toPc = std::exchange(arriving, {});
    if (toPc.empty() && unit_.waitingForPc()) toPc.push_back(0xAA);  // the unit's ready byte
    if (toPc.empty() && silentUnitBlocks) {
      // As on a real port: the wait ends only when the line is closed.
      std::unique_lock lock(mutex_);
      blocked_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !open_; });
      return false;
    }
    if (open_ && toPc.empty() && hangsUpWhenSilent) {
      lastError_ = EIO;  // as a port reports a pulled adapter
      return false;
    }
    return open_ && !toPc.empty();
  }
  // Set before the upload starts: when the unit falls silent, its adapter is pulled out.
  bool hangsUpWhenSilent = false;
  // Set before the upload starts: a wait for a silent unit blocks instead of failing at once.
  std::atomic<bool> silentUnitBlocks{false};
  // True once a command waits for the silent unit; false if none does within the limit.
  bool waitUntilBlocked(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return blocked_; });
  }
  bool drain() override { return open_; }
  std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) override {
    std::size_t n = 0;
    for (; n < capacity && !toPc.empty(); ++n) {
      buffer[n] = toPc.front();
      toPc.pop_front();
      if (readyPaceClock && buffer[n] == 0xAA) readyPaceClock->advance(kReadyPace);
    }
    return n;
  }
  void purge() override {
    toPc.clear();
    onTheWay_.clear();
  }
  void interrupt() override {}
  void close() override {
    {
      std::lock_guard lock(mutex_);
      open_ = false;
    }
    changed_.notify_all();
    trace_->closed = true;
  }
  int lastError() const override { return lastError_; }

 private:
  unitsim::SerialUnit& unit_;
  std::shared_ptr<LineTrace> trace_;
  int lastError_ = 0;
  std::deque<std::uint8_t> onTheWay_;  // answers sent by the unit that have not arrived yet
  std::atomic<bool> open_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ = false;  // guarded by mutex_
};

// The words of the monitor's commands on the line: "W 007D=0004" (WriteWord), "N 1234"
// (WriteNextWord), "R 0004" (ReadWord), "C 8002" (CallRoutine); loader bytes are not decoded.
// `offsets`, when given, receives where each command starts among `bytes`.
inline std::vector<std::string> monitorCommands(const std::vector<std::uint8_t>& bytes, std::size_t from = 0,
                                                std::vector<std::size_t>* offsets = nullptr) {
  std::vector<std::string> commands;
  const auto hex = [](unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return std::string(text);
  };
  for (std::size_t i = from; i < bytes.size();) {
    const auto wordAt = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    const std::uint8_t code = bytes[i];
    const std::size_t left = bytes.size() - i - 1;
    if (offsets) offsets->push_back(i);
    if (code == 0x00 && left >= 4) {
      commands.push_back("W " + hex(wordAt(i + 1)) + "=" + hex(wordAt(i + 3)));
      i += 5;
    } else if (code == 0xAB && left >= 2) {
      commands.push_back("N " + hex(wordAt(i + 1)));
      i += 3;
    } else if (code == 0x50 && left >= 3) {
      commands.push_back("R " + hex(wordAt(i + 1)));
      i += 4;
    } else if (code == 0x37 && left >= 5) {
      commands.push_back("C " + hex(wordAt(i + 1)));
      i += 6;
    } else {
      commands.push_back("byte " + hex(code));
      i += 1;
    }
  }
  return commands;
}

// A started window whose serial line is the simulated unit's engine, port open.
struct InMemorySerial {
  explicit InMemorySerial(unitsim::SerialFault fault = {}, const char* profile = "Cliente",
                          const unitsim::UnitIdentity& identity = {}, bool inBootLoader = false)
      : unit(identity, fault, inBootLoader), h(profile) {
    h.serialDevice = [this] {
      auto device = std::make_unique<InMemoryUnitLine>(unit, trace);
      line = device.get();
      return device;
    };
    startProgram();
  }
  // The program as it starts anew after a restart: the same program folder, a new window.
  void startProgram() {
    h.main.reset();
    h.startIdle();
    (*h.main)["RadioSerial"].setChecked(true);
    h.main->connectionFlags().connectionClosed = false;
  }
  SerialLink& link() { return h.main->serial(); }
  SerialLink& open() {
    EXPECT_TRUE(link().OpenSerialPort(h.main->links().serialDevice(), h.main->links().comPortName(), false));
    return link();
  }
  // Open, and past the handshake; the line's record starts after it.
  SerialLink& connected() {
    EXPECT_TRUE(open().Handshake());
    trace->fromPc.clear();
    return link();
  }
  std::vector<std::string> commandsSince(std::size_t mark) const { return monitorCommands(trace->fromPc, mark); }

  unitsim::SerialUnit unit;
  std::shared_ptr<LineTrace> trace = std::make_shared<LineTrace>();
  InMemoryUnitLine* line = nullptr;
  KadHarness h;
};

}  // namespace kad::test
