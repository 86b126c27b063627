// A serial port through the Windows comm API: opened for this program alone, raw 8N1, overlapped
// waits that an event set by interrupt() releases.
#include "platform/serial_port.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>

namespace kad::platform {

namespace {

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The errno number that tells the operator why, as the Linux port reports it.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EBUSY;  // another program has the port
    case ERROR_OPERATION_ABORTED: return ECANCELED;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
  }
}

// An overlapped call's own event, closed when the call is done.
struct Overlapped {
  OVERLAPPED value{};
  Overlapped() { value.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (value.hEvent) ::CloseHandle(value.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
};

}  // namespace

std::filesystem::path systemSerialDevice(int port) { return L"\\\\.\\COM" + std::to_wstring(port); }

bool serialDevicePresent(const std::filesystem::path& device) {
  // Looked up, never opened: opening a port raises its DTR line, which a unit may take as the PC
  // being there.
  const std::wstring name = device.wstring();
  constexpr std::wstring_view kDeviceNamespace = L"\\\\.\\";
  if (name.starts_with(kDeviceNamespace)) {
    wchar_t target[1024];
    return ::QueryDosDeviceW(name.substr(kDeviceNamespace.size()).c_str(), target, std::size(target)) != 0;
  }
  return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A COM port is not opened by group membership.
std::string serialDeviceGroup(const std::filesystem::path&) { return {}; }

SerialPort::SerialPort() : wake_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

SerialPort::~SerialPort() {
  close();
  if (wake_ != 0) ::CloseHandle(handleOf(wake_));
}

bool SerialPort::fail() {
  lastError_ = errnoOf(::GetLastError());
  return false;
}

bool SerialPort::open(const std::filesystem::path& device) {
  std::unique_lock lock(mutex_);
  if (port_ != -1) ::CloseHandle(handleOf(port_));
  port_ = -1;
  takenByte_ = -1;
  ::ResetEvent(handleOf(wake_));  // a new line starts uninterrupted
  // No sharing: a second program (or a second uploader) asking for the port is refused.
  HANDLE handle = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail();
  // A port opens with nothing queued, as a Windows serial driver keeps nothing while the port is
  // closed; a driver that does (Wine's port over a pseudo-terminal) would hand over bytes a unit
  // sent before this program was there.
  ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  port_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool SerialPort::setModemLine(int line, bool on) {
  const DWORD function = line == SETRTS ? (on ? SETRTS : CLRRTS) : (on ? SETDTR : CLRDTR);
  if (::EscapeCommFunction(handleOf(port_), function)) return true;
  // A port without modem lines (Wine's port over a pseudo-terminal) is no fault of the line.
  const DWORD error = ::GetLastError();
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? true
                                                                                                              : fail();
}

bool SerialPort::configureLine(int baud, bool rtsOn) {
  std::shared_lock lock(mutex_);
  if (port_ == -1) return false;
  if (baud != 115200 && baud != 57600) {
    lastError_ = EINVAL;
    return false;
  }
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!::GetCommState(handleOf(port_), &settings)) return fail();
  settings.BaudRate = static_cast<DWORD>(baud);
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDsrSensitivity = FALSE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fNull = FALSE;
  settings.fErrorChar = FALSE;
  settings.fAbortOnError = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fRtsControl = rtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  if (!::SetCommState(handleOf(port_), &settings)) return fail();
  dtrAsked_ = true;
  rtsAsked_ = rtsOn;
  return true;
}

bool SerialPort::setReadReturnsAtOnce() {
  std::shared_lock lock(mutex_);
  if (port_ == -1) return false;
  // No time limits: a read waits for the bytes it asks for. readAvailable asks only for what the
  // driver holds already, so it returns at once; waitForByte asks for one and waits for it.
  COMMTIMEOUTS timeouts{};
  return ::SetCommTimeouts(handleOf(port_), &timeouts) || fail();
}

bool SerialPort::setRts(bool on) {
  std::shared_lock lock(mutex_);
  if (port_ == -1) return false;
  rtsAsked_ = on;
  return setModemLine(SETRTS, on);
}

namespace {

enum class Finished { Done, Interrupted, Failed };

// Waits for the overlapped call or the interrupt. On the interrupt the call is cancelled and
// waited for, so its buffer is free again when this returns.
Finished finishOverlapped(HANDLE port, HANDLE wake, OVERLAPPED& call, DWORD& transferred) {
  HANDLE both[2] = {call.hEvent, wake};
  const DWORD which = ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
  if (which == WAIT_OBJECT_0 + 1) {
    ::CancelIoEx(port, &call);
    ::GetOverlappedResult(port, &call, &transferred, TRUE);
    return Finished::Interrupted;
  }
  if (which != WAIT_OBJECT_0) {
    ::CancelIoEx(port, &call);
    ::GetOverlappedResult(port, &call, &transferred, TRUE);
    return Finished::Failed;
  }
  return ::GetOverlappedResult(port, &call, &transferred, FALSE) ? Finished::Done : Finished::Failed;
}

}  // namespace

bool SerialPort::writeByte(std::uint8_t byte) {
  std::shared_lock lock(mutex_);
  if (port_ == -1) return false;
  if (::WaitForSingleObject(handleOf(wake_), 0) == WAIT_OBJECT_0) {
    lastError_ = ECANCELED;
    return false;
  }
  Overlapped call;
  DWORD written = 0;
  if (!::WriteFile(handleOf(port_), &byte, 1, nullptr, &call.value) && ::GetLastError() != ERROR_IO_PENDING) {
    return fail();
  }
  switch (finishOverlapped(handleOf(port_), handleOf(wake_), call.value, written)) {
    case Finished::Done: break;
    case Finished::Interrupted: lastError_ = ECANCELED; return false;
    case Finished::Failed: return fail();
  }
  if (written != 1) {
    lastError_ = EIO;
    return false;
  }
  return true;
}

// A read of one byte that the interrupt cancels. (WaitCommEvent would wait without taking the
// byte, but Wine's ports over pseudo-terminals end it at once, so the waits could not be tested.)
bool SerialPort::waitForByte() {
  std::shared_lock lock(mutex_);
  if (port_ == -1) return false;
  while (takenByte_ < 0) {
    if (::WaitForSingleObject(handleOf(wake_), 0) == WAIT_OBJECT_0) {
      lastError_ = ECANCELED;
      return false;
    }
    Overlapped call;
    std::uint8_t byte = 0;
    DWORD got = 0;
    if (!::ReadFile(handleOf(port_), &byte, 1, nullptr, &call.value) && ::GetLastError() != ERROR_IO_PENDING) {
      return fail();  // the port has gone (an adapter pulled out)
    }
    switch (finishOverlapped(handleOf(port_), handleOf(wake_), call.value, got)) {
      case Finished::Done: break;
      case Finished::Interrupted: lastError_ = ECANCELED; return false;
      case Finished::Failed: return fail();
    }
    if (got == 1) takenByte_ = byte;
  }
  return true;
}

bool SerialPort::drain() {
  std::shared_lock lock(mutex_);
  if (port_ == -1) return false;
  return ::FlushFileBuffers(handleOf(port_)) || fail();
}

std::size_t SerialPort::readAvailable(std::uint8_t* buffer, std::size_t capacity) {
  std::shared_lock lock(mutex_);
  if (port_ == -1 || capacity == 0) return 0;
  std::size_t count = 0;
  if (takenByte_ >= 0) {
    buffer[count++] = static_cast<std::uint8_t>(takenByte_);
    takenByte_ = -1;
  }
  HANDLE port = handleOf(port_);
  COMSTAT status{};
  DWORD errors = 0;
  if (count == capacity || !::ClearCommError(port, &errors, &status) || status.cbInQue == 0) return count;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity - count, status.cbInQue));
  Overlapped call;
  DWORD got = 0;
  if (!::ReadFile(port, buffer + count, wanted, nullptr, &call.value) && ::GetLastError() != ERROR_IO_PENDING) {
    return count;
  }
  // The bytes are in the driver's queue already, so this completes at once.
  if (!::GetOverlappedResult(port, &call.value, &got, TRUE)) return count;
  return count + got;
}

void SerialPort::purge() {
  std::shared_lock lock(mutex_);
  takenByte_ = -1;
  if (port_ != -1) ::PurgeComm(handleOf(port_), PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
}
void SerialPort::interrupt() { ::SetEvent(handleOf(wake_)); }

void SerialPort::close() {
  interrupt();
  std::unique_lock lock(mutex_);
  if (port_ != -1) ::CloseHandle(handleOf(port_));
  port_ = -1;
}

}  // namespace kad::platform
