#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "window/window_services.h"

namespace kad {

// Command codes and fixed bytes of the unit's monitor and of its processor's boot loader.
namespace serial_bytes {
inline constexpr std::uint8_t kWriteWord = 0x00;
inline constexpr std::uint8_t kWriteNextWord = 0xAB;
inline constexpr std::uint8_t kReadWord = 0x50;
inline constexpr std::uint8_t kReadWordEnd = 0x11;
inline constexpr std::uint8_t kCallRoutine = 0x37;
inline constexpr std::uint8_t kUnitReady = 0xAA;
inline constexpr std::uint8_t kAcknowledge = 0x06;
inline constexpr std::uint8_t kAccepted = 0x07;
inline constexpr std::uint8_t kAutobaud = 'a';
inline constexpr std::uint8_t kLoaderStart = 0x80;
inline constexpr std::uint16_t kPageSelectAddress = 0x007D;
inline constexpr std::uint16_t kTimWordAddress = 0x0079;
inline constexpr std::uint16_t kTimWordValue = 0x4321;
}  // namespace serial_bytes

// How the page being loaded selects its FLASH bank, from the page loader and the model.
struct BlockPageFlags {
  bool x50rLoaded = false;         // the X.50 module's first half went in as page data
  bool secondHalfPending = false;  // the next block is the second half of a page
  bool loaderChecked = false;      // "Gravar LOADER"
  bool timFamily = false;          // TIM and TIMSK take their RAM writer's key word
};

// The serial line to one unit: the port, its byte exchanges, the unit monitor's commands and
// the boot loader's stream. The open port, the reply cell and the watchdog counter's resets
// live here. One worker thread at a time sends commands (the connection or the upload
// thread); the connection end may close the port from any thread, which releases a waiting
// command at once: every later command returns without touching the line, and the ones that
// report a result report failure.
class SerialLink {
 public:
  // `device` stands in for the port (tests); by default the link opens a termios port.
  explicit SerialLink(WindowServices& services, std::unique_ptr<platform::SerialDevice> device = nullptr);

  // ---- The port -------------------------------------------------------------------------
  // Opens the current COM port: 57600 baud with RTS on for the boot loader, else 115200.
  // Opens `device` (shown in the log as `name`) at the boot loader's speed or the monitor's.
  bool OpenSerialPort(const std::filesystem::path& device, const std::string& name, bool loaderSpeed);
  // The serial part of the connection end; also releases a command that is waiting.
  void CloseSerialPort();
  // Closes the port without the window's part of the connection end (the program is ending).
  void releasePort();
  // Sends a byte and waits for its answer. The answers still owed for streamed bytes are
  // taken first, so the answer read is this byte's own: a unit that has gone silent blocks
  // here, never passes on an answer it gave earlier.
  void ExchangeByte(std::uint8_t byte);
  // Streams a byte: waits only for it to leave, takes at most one answer that has come.
  void SendByteDrained(std::uint8_t byte);
  void SendByteOnly(std::uint8_t byte);
  void ResetWatchdog();
  // The first byte of the reply cell: the last byte read.
  std::uint8_t reply() const { return replyCell_[0]; }
  // Whether the port was closed or the line lost since it was opened.
  bool lineLost() const { return lineLost_; }
  // The line went away under a command (an adapter pulled out, the other end hung up), not
  // closed by this program; from any thread.
  bool lineGone() const { return lineGone_; }

  // ---- The unit's monitor ---------------------------------------------------------------
  bool Handshake();
  void WriteWord(std::uint16_t address, std::uint16_t value);
  void WriteNextWord(std::uint16_t value);
  std::uint16_t ReadWord(std::uint16_t address);
  void CallRoutine(std::uint16_t address);
  // Loads `count` words of `values` from `startIndex` into the unit's RAM at `ramAddress`,
  // after the words that select page `page`'s bank. False when the connection ended, or the
  // words asked for are not all in `values` (nothing is sent then).
  bool WriteBlock(std::span<const std::uint16_t> values, std::uint16_t ramAddress, std::size_t startIndex,
                  std::uint16_t page, std::size_t count, const BlockPageFlags& flags);

  // ---- The boot loader ------------------------------------------------------------------
  // Asks the operator to switch the unit on, synchronises with the boot loader and sends it
  // the RAM loader's words (`loadLoader` reads "user.tag" and reports its own failure).
  // `unitName` is the unit as the operator chose it.
  bool BootLoaderStart(const std::string& unitName, const std::string& hardwareTypeText,
                       const std::function<std::optional<std::vector<std::uint16_t>>()>& loadLoader);
  bool SendLoaderWord(std::uint16_t word);

 private:
  // A failed port call: the line is gone for this connection.
  bool lost();
  // Takes the next answer, waiting for it if none has come; false when the line is gone.
  bool readOneAnswer();
  // Reads and drops whatever has arrived, without waiting.
  void dropReceived();
  void logLine(const std::string& line);
  // A failure that ends the connection with no box of its own.
  void logFailure(const std::string& line);
  // The line after the open error: the device and why it could not be opened.
  std::string openFailureLine(const std::filesystem::path& device) const;

  WindowServices& s_;
  std::unique_ptr<platform::SerialDevice> device_;
  std::array<std::uint8_t, 5> replyCell_{};  // used by the one worker thread
  // Answers the unit owes for streamed bytes and that have not been read yet; the one worker
  // thread alone counts them.
  std::size_t answersOwed_ = 0;
  std::atomic<bool> lineLost_{true};
  std::atomic<bool> lineGone_{false};  // set by the worker thread, read by the watchdog's
  // An open was tried since the last close, so the close has a connection to report; set on
  // the main thread, taken by the connection end on whichever thread runs it.
  std::atomic<bool> openTried_{false};
};

}  // namespace kad
