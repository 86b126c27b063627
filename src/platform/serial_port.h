#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <shared_mutex>
#include <string>

namespace kad::platform {

// The device the system itself names serial port "COM" + n (n from 1): the port (\\.\COMn) on
// Windows; none (empty) on Linux, where the program numbers the ports it finds (see serial_ports.h).
std::filesystem::path systemSerialDevice(int port);
// Whether the device is there to be opened.
bool serialDevicePresent(const std::filesystem::path& device);

// Why a device could not be opened, in the terms its user can act on.
enum class SerialOpenCause { NoPermission, InUse, Absent, Other };

struct SerialOpenFailure {
  SerialOpenCause cause = SerialOpenCause::Other;
  std::string systemText;  // the system's own words for the error, e.g. "Permission denied"
};

// The failure of an open that ended with the error number `error` (an errno number on both systems).
SerialOpenFailure serialOpenFailure(int error);
// The group that owns the device when its members may read and write it: the group a user joins
// to open it (e.g. "dialout"). Empty where joining no group would help, where the system has none
// to tell (Windows) or where the device cannot be looked at.
std::string serialDeviceGroup(const std::filesystem::path& device);

// A byte line to a unit: what the serial link needs of a port. A real port implements it
// over termios (Linux) or the comm API (Windows); tests may put an in-memory line in its place.
//
// One thread at a time uses the line (the connection or the upload thread); any other thread
// may call interrupt() or close(), which release a wait at once: every wait and write then
// returns false until the line is opened again.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the device for reading and writing, for this program alone; a device another
  // program holds is refused with EBUSY.
  virtual bool open(const std::filesystem::path& device) = 0;
  // Raw 8N1 at `baud` (115200 or 57600), no flow control, DTR on, RTS as asked.
  virtual bool configureLine(int baud, bool rtsOn) = 0;
  // A read returns at once with what has arrived; writes have no time limit.
  virtual bool setReadReturnsAtOnce() = 0;
  virtual bool setRts(bool on) = 0;

  // Writes one byte (waiting only while the driver's queue is full).
  virtual bool writeByte(std::uint8_t byte) = 0;
  // Waits, without a time limit, until a byte has arrived. False when the line was
  // interrupted or closed, or has gone (an adapter pulled out, the other end hung up).
  virtual bool waitForByte() = 0;
  // Waits until every byte written has left.
  virtual bool drain() = 0;
  // Reads what has arrived, at most `capacity` bytes, without waiting.
  virtual std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) = 0;
  // Drops what is queued in both directions.
  virtual void purge() = 0;

  // Releases any wait at once; from any thread.
  virtual void interrupt() = 0;
  // Interrupts, then closes once no call is using the port; from any thread.
  virtual void close() = 0;
  // The system's error number of the last step that failed.
  virtual int lastError() const = 0;
  // Why the last open failed.
  SerialOpenFailure openFailure() const { return serialOpenFailure(lastError()); }
};

// A serial device (a COM port, a USB adapter, a pseudo-terminal). On Linux waits are poll()s on
// the port and an eventfd that interrupt() signals; on Windows they are overlapped calls waited
// for together with an event that interrupt() sets. Nothing spins, and a close from another
// thread never pulls the port from under a wait.
class SerialPort final : public SerialDevice {
 public:
  SerialPort();
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  bool open(const std::filesystem::path& device) override;
  bool configureLine(int baud, bool rtsOn) override;
  bool setReadReturnsAtOnce() override;
  bool setRts(bool on) override;
  bool writeByte(std::uint8_t byte) override;
  bool waitForByte() override;
  bool drain() override;
  std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
  void purge() override;
  void interrupt() override;
  void close() override;
  int lastError() const override { return lastError_; }

  // The modem lines as last asked for (a pseudo-terminal has none to read back).
  bool rtsAsked() const { return rtsAsked_; }
  bool dtrAsked() const { return dtrAsked_; }

 private:
  bool fail();  // records the system's error, returns false
  bool setModemLine(int line, bool on);  // line: TIOCM_RTS/DTR on Linux, SETRTS/SETDTR on Windows

  mutable std::shared_mutex mutex_;  // shared by every call on the port, unique to close it
  // A descriptor on Linux, a handle on Windows; -1 when closed.
  std::intptr_t port_ = -1;
  // Signalled once interrupted, until the next open: an eventfd on Linux, an event on Windows.
  std::intptr_t wake_ = -1;
  std::atomic<int> lastError_{0};
  std::atomic<bool> rtsAsked_{false};
  std::atomic<bool> dtrAsked_{false};
  // Windows waits for a byte by reading it: it is kept here and given out first by the next read.
  // Used by the one thread using the port.
  int takenByte_ = -1;
};

}  // namespace kad::platform
