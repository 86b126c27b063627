// The serial line to a unit: the port, the byte exchanges, the monitor's commands and the
// boot loader's stream. Words go to the monitor low byte first and to the boot loader high
// byte first.
#include "link/serial_link.h"

#include <cerrno>
#include <chrono>

#include "core/text_util.h"

namespace kad {
namespace {

using namespace serial_bytes;
using namespace std::chrono_literals;

std::uint8_t lowByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t highByte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

// How long the handshake takes ready bytes after its acknowledgement for ones still on the way.
constexpr std::chrono::seconds kReadyBytesAfterAcknowledge{2};

TextId openFailureText(platform::SerialOpenCause cause, bool groupKnown) {
  switch (cause) {
    case platform::SerialOpenCause::NoPermission:
      return groupKnown ? TextId::MsgPortNoPermission : TextId::MsgPortNoPermissionNoGroup;
    case platform::SerialOpenCause::InUse: return TextId::MsgPortInUse;
    case platform::SerialOpenCause::Absent: return TextId::MsgPortAbsent;
    case platform::SerialOpenCause::Other: break;
  }
  return TextId::MsgPortOtherError;
}

}  // namespace

SerialLink::SerialLink(WindowServices& services, std::unique_ptr<platform::SerialDevice> device)
    : s_(services), device_(device ? std::move(device) : std::make_unique<platform::SerialPort>()) {}

void SerialLink::logLine(const std::string& line) {
  s_.log.append(line);
  s_.log.scroll();
}

void SerialLink::logFailure(const std::string& line) { s_.log.appendFailure(line); }

bool SerialLink::lost() {
  // An interruption or a close of this program's own is no hang-up; a port that fails on its
  // own is. Already lost: this program closed the line first.
  const int error = device_->lastError();
  if (!lineLost_ && error != 0 && error != ECANCELED) lineGone_ = true;
  lineLost_ = true;
  answersOwed_ = 0;
  return false;
}

// ---- The port ---------------------------------------------------------------------------

bool SerialLink::OpenSerialPort(const std::filesystem::path& device, const std::string& name, bool loaderSpeed) {
  lineLost_ = true;
  lineGone_ = false;
  answersOwed_ = 0;
  openTried_ = true;
  if (!device_->open(device)) {
    // Held by another uploader (or another program that locks it): told as on USB.
    const bool busy = device_->lastError() == EBUSY;
    s_.connection.result.fail(busy ? FailureReason::UnitBusy : FailureReason::PortNotOpened,
                              s_.text(TextId::MsgOpenPortError) + name + ".");
    logFailure(s_.text(TextId::MsgOpenPortError) + name + ".");
    if (device.empty()) {
      std::string line = s_.text(TextId::MsgPortNoDevice);
      replaceAll(line, "{port}", name);
      logFailure(line);
    } else {
      logFailure(openFailureLine(device));
    }
    if (busy) s_.showError(FailureReason::UnitBusy, TextId::MsgUnitBusy);
    return false;
  }
  logLine(name + s_.text(TextId::MsgOpenedOk));
  const auto refuse = [&](TextId message) {
    const std::string line = s_.text(message) + name + ".";
    s_.showFailure(FailureReason::PortNotOpened, line);
    logLine(line);
    return false;
  };
  if (!device_->configureLine(loaderSpeed ? 57600 : 115200, loaderSpeed)) return refuse(TextId::MsgConfigPortError);
  logLine(name + s_.text(TextId::MsgConfiguredOk));
  if (!device_->setReadReturnsAtOnce()) return refuse(TextId::MsgTimeoutsError);
  logLine(name + s_.text(TextId::MsgInitialized));
  lineLost_ = false;
  return true;
}

std::string SerialLink::openFailureLine(const std::filesystem::path& device) const {
  const platform::SerialOpenFailure failure = device_->openFailure();
  const std::string group =
      failure.cause == platform::SerialOpenCause::NoPermission ? platform::serialDeviceGroup(device) : std::string();
  std::string line = s_.text(openFailureText(failure.cause, !group.empty()));
  replaceAll(line, "{device}", device.string());
  replaceAll(line, "{reason}", failure.systemText);
  replaceAll(line, "{group}", group);
  return line;
}

void SerialLink::CloseSerialPort() {
  lineLost_ = true;
  device_->purge();
  device_->close();  // a command waiting on the port returns now
  // A connection that stopped before it tried the port (no folder chosen) closed no connection.
  if (openTried_.exchange(false)) logLine(s_.text(TextId::MsgSerialClosed));
}

void SerialLink::releasePort() {
  lineLost_ = true;
  device_->close();
}

bool SerialLink::readOneAnswer() {
  while (device_->readAvailable(replyCell_.data(), 1) == 0) {
    if (!device_->waitForByte()) return lost();
  }
  return true;
}

void SerialLink::ExchangeByte(std::uint8_t byte) {
  if (lineLost_) return;
  for (; answersOwed_ > 0; --answersOwed_) {
    if (!readOneAnswer()) return;
  }
  if (!device_->writeByte(byte) || !readOneAnswer()) lost();
}

void SerialLink::SendByteDrained(std::uint8_t byte) {
  if (lineLost_) return;
  if (!device_->writeByte(byte) || !device_->drain()) {
    lost();
    return;
  }
  ++answersOwed_;
  if (device_->readAvailable(replyCell_.data(), 1) == 1) --answersOwed_;  // whatever has come, possibly nothing
}

void SerialLink::SendByteOnly(std::uint8_t byte) {
  if (!lineLost_ && !device_->writeByte(byte)) lost();
}

void SerialLink::ResetWatchdog() { s_.connection.serialIdleTicks = 0; }

// ---- The unit's monitor -------------------------------------------------------------------

void SerialLink::dropReceived() {
  std::array<std::uint8_t, 256> stale{};
  while (device_->readAvailable(stale.data(), stale.size()) > 0) {
  }
}

bool SerialLink::Handshake() {
  // A unit that greets the PC anew has forgotten what it owed, and the ready bytes it queued
  // while nobody answered (a unit switched on early) are no answer to this greeting.
  answersOwed_ = 0;
  dropReceived();
  // The unit repeats its ready byte until it is answered; only the first byte of a read counts.
  for (;;) {
    if (lineLost_ || !device_->waitForByte()) return lost();
    if (device_->readAvailable(replyCell_.data(), replyCell_.size()) > 0 && replyCell_[0] == kUnitReady) break;
  }
  const auto giveUpAt = s_.clock.now() + kReadyBytesAfterAcknowledge;
  ExchangeByte(kAcknowledge);
  // Ready bytes already on their way when the acknowledgement reached the unit come ahead of
  // its answer; a unit that goes on sending them has not taken the acknowledgement.
  while (!lineLost_ && reply() == kUnitReady && s_.clock.now() < giveUpAt) readOneAnswer();
  if (lineLost_) return false;  // the connection ended while the unit was answering
  if (reply() == kAccepted) {
    logLine(s_.text(TextId::MsgCommEstablished));
    return true;
  }
  s_.connection.result.fail(FailureReason::HandshakeRefused, s_.text(TextId::MsgCommFailedVersion));
  logFailure(s_.text(TextId::MsgCommFailedVersion));
  return false;
}

void SerialLink::WriteWord(std::uint16_t address, std::uint16_t value) {
  ResetWatchdog();
  for (std::uint8_t byte : {kWriteWord, lowByte(address), highByte(address), lowByte(value), highByte(value)}) {
    ExchangeByte(byte);
  }
}

void SerialLink::WriteNextWord(std::uint16_t value) {
  ResetWatchdog();
  for (std::uint8_t byte : {kWriteNextWord, lowByte(value), highByte(value)}) SendByteDrained(byte);
}

std::uint16_t SerialLink::ReadWord(std::uint16_t address) {
  ResetWatchdog();
  ExchangeByte(kReadWord);
  ExchangeByte(lowByte(address));
  ExchangeByte(highByte(address));
  const std::uint8_t low = reply();
  ExchangeByte(kReadWordEnd);
  const std::uint8_t high = reply();
  return static_cast<std::uint16_t>(high << 8 | low);
}

void SerialLink::CallRoutine(std::uint16_t address) {
  for (std::uint8_t byte : {kCallRoutine, lowByte(address), highByte(address), std::uint8_t{0x01}, std::uint8_t{0x02}}) {
    ExchangeByte(byte);
  }
  SendByteOnly(0xFF);  // the unit is running the routine: no answer comes
}

bool SerialLink::WriteBlock(std::span<const std::uint16_t> values, std::uint16_t ramAddress, std::size_t startIndex,
                            std::uint16_t page, std::size_t count, const BlockPageFlags& flags) {
  // A line that has gone away takes nothing more: the block did not arrive.
  if (s_.connection.closed() || lineLost_) return false;
  if (count == 0 || startIndex >= values.size() || count > values.size() - startIndex) return false;
  logLine(s_.text(TextId::MsgRamWriteStart));
  s_.progress.setCurrent(0, static_cast<int>(count));

  const auto firstBank = static_cast<std::uint16_t>(2 * page);
  const auto secondBank = static_cast<std::uint16_t>(2 * page + 1);
  const bool neither = !flags.x50rLoaded && !flags.secondHalfPending;
  if (startIndex == 0 && neither) WriteWord(kPageSelectAddress, firstBank);
  if (startIndex == 0x8000 && neither) WriteWord(kPageSelectAddress, secondBank);
  if (startIndex == 0 && flags.x50rLoaded && !flags.loaderChecked) WriteWord(kPageSelectAddress, firstBank);
  if (startIndex == 0 && flags.secondHalfPending && !flags.loaderChecked) WriteWord(kPageSelectAddress, secondBank);
  if (flags.timFamily) WriteWord(kTimWordAddress, kTimWordValue);

  WriteWord(ramAddress, values[startIndex]);
  for (std::size_t i = 1; i < count; ++i) {
    if (s_.connection.closed() || lineLost_) return false;
    s_.progress.stepCurrent();
    WriteNextWord(values[startIndex + i]);
  }
  s_.progress.setCurrent(static_cast<int>(count), static_cast<int>(count));
  logLine(s_.text(TextId::MsgDataUploaded));
  return true;
}

// ---- The boot loader ----------------------------------------------------------------------

bool SerialLink::BootLoaderStart(const std::string& unitName, const std::string& hardwareTypeText,
                                 const std::function<std::optional<std::vector<std::uint16_t>>()>& loadLoader) {
  s_.connection.pauseWatchdog();
  const std::string unit = unitName.empty() ? s_.text(TextId::TitleError) : unitName;
  const std::string question = s_.text(TextId::MsgUnitCaps) + unit + "\nHARDWARE: " + hardwareTypeText + "\n\n" +
                               s_.text(TextId::MsgTurnOnThenYes);
  if (!s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), question, ui::Icon::Warning)) return false;
  s_.connection.resumeWatchdog();

  // Autobaud: the boot loader answers 'a' once it has measured the line.
  for (bool synchronised = false; !synchronised;) {
    SendByteOnly(kAutobaud);
    ResetWatchdog();
    if (lineLost_ || !device_->waitForByte()) return lost();
    const std::size_t got = device_->readAvailable(replyCell_.data(), replyCell_.size());
    for (std::size_t i = 0; i < got; ++i) synchronised = synchronised || replyCell_[i] == kAutobaud;
  }
  ResetWatchdog();
  ExchangeByte(kLoaderStart);
  SendByteOnly(0x00);
  s_.clock.sleepFor(1ms);
  logLine(s_.text(TextId::MsgLoaderInit));

  const auto words = loadLoader();
  if (!words || words->empty()) return false;
  if (!SendLoaderWord(static_cast<std::uint16_t>(words->size() - 1))) return false;
  for (std::uint16_t word : *words) {
    if (!SendLoaderWord(word)) return false;
  }
  logLine(s_.text(TextId::MsgTheFile) + "user.tag" + s_.text(TextId::MsgWasLoaded));

  s_.clock.sleepFor(1ms);
  ResetWatchdog();
  ExchangeByte(0x00);
  if (lineLost_ || !device_->setRts(false)) return lost();
  SendByteOnly(0x00);
  return !lineLost_;
}

bool SerialLink::SendLoaderWord(std::uint16_t word) {
  ResetWatchdog();
  ExchangeByte(highByte(word));
  if (lineLost_) return false;  // the connection has ended
  if (reply() != highByte(word)) {
    s_.connection.result.fail(FailureReason::HandshakeRefused, s_.text(TextId::MsgTmsJumper));
    logFailure(s_.text(TextId::MsgTmsJumper));
    s_.connection.end();
    return false;
  }
  ResetWatchdog();
  if (!device_->writeByte(lowByte(word)) || !device_->drain()) return lost();
  s_.clock.sleepFor(1ms);
  return true;
}

}  // namespace kad
