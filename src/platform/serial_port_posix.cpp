// A serial device through termios: exclusive and locked, raw 8N1, poll()-based waits that an eventfd
// releases.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace kad::platform {

bool serialDevicePresent(const std::filesystem::path& device) {
  std::error_code error;
  return std::filesystem::exists(device, error);
}

std::string serialDeviceGroup(const std::filesystem::path& device) {
  struct stat status {};
  // Joining the group helps only where the group may read and write the device.
  if (::stat(device.c_str(), &status) != 0 || (status.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->gr_name;
}

SerialPort::SerialPort() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SerialPort::~SerialPort() {
  close();
  if (wake_ >= 0) ::close(wake_);
}

bool SerialPort::fail() {
  lastError_ = errno;
  return false;
}

bool SerialPort::open(const std::filesystem::path& device) {
  std::unique_lock lock(mutex_);
  if (port_ >= 0) ::close(port_);
  port_ = -1;
  std::uint64_t pending = 0;
  while (::read(wake_, &pending, sizeof pending) > 0) {
  }  // a new line starts uninterrupted
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail();
  // No second program (nor a second uploader) may open the line while this one has it.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    fail();
    ::close(fd);
    return false;
  }
  // The superuser passes by an exclusive line, and production lines run as root: the lock on
  // the device stops a second uploader whoever runs it. Held elsewhere reads as busy, as a
  // refused exclusive open does. It goes with the descriptor, however the holder ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    lastError_ = EBUSY;
    ::close(fd);
    return false;
  }
  // What the unit sent before the line was opened (a waiting unit repeats its ready byte) is
  // no answer to anything this program will send.
  ::tcflush(fd, TCIFLUSH);
  port_ = fd;
  return true;
}

bool SerialPort::setModemLine(int line, bool on) {
  if (::ioctl(port_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  // A pseudo-terminal has no modem lines; that is no fault of the line.
  return errno == ENOTTY || errno == EINVAL ? true : fail();
}

bool SerialPort::configureLine(int baud, bool rtsOn) {
  std::shared_lock lock(mutex_);
  if (port_ < 0) return false;
  speed_t speed;
  switch (baud) {
    case 115200: speed = B115200; break;
    case 57600: speed = B57600; break;
    default: lastError_ = EINVAL; return false;
  }
  termios settings{};
  if (::tcgetattr(port_, &settings) != 0) return fail();
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) return fail();
  if (::tcsetattr(port_, TCSANOW, &settings) != 0) return fail();
  dtrAsked_ = true;
  rtsAsked_ = rtsOn;
  return setModemLine(TIOCM_DTR, true) && setModemLine(TIOCM_RTS, rtsOn);
}

bool SerialPort::setReadReturnsAtOnce() {
  std::shared_lock lock(mutex_);
  if (port_ < 0) return false;
  termios settings{};
  if (::tcgetattr(port_, &settings) != 0) return fail();
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return ::tcsetattr(port_, TCSANOW, &settings) == 0 || fail();
}

bool SerialPort::setRts(bool on) {
  std::shared_lock lock(mutex_);
  if (port_ < 0) return false;
  rtsAsked_ = on;
  return setModemLine(TIOCM_RTS, on);
}

namespace {

// Polls the port for `events` and the interrupt: 0 when the port is ready, else the errno
// number of why not (ECANCELED when interrupted).
int waitFor(int port, int wake, short events) {
  pollfd fds[2] = {{port, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (fds[1].revents != 0) return ECANCELED;
    // Hung up or broken (an adapter pulled out, the other end gone): the line is lost, even
    // when the poll also reports it readable, since a read would return nothing forever.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return EIO;
    if (fds[0].revents & events) return 0;
  }
}

}  // namespace

bool SerialPort::writeByte(std::uint8_t byte) {
  std::shared_lock lock(mutex_);
  if (port_ < 0) return false;
  for (;;) {
    const ssize_t written = ::write(port_, &byte, 1);
    if (written == 1) return true;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return fail();
    if (const int error = waitFor(static_cast<int>(port_), static_cast<int>(wake_), POLLOUT)) {
      lastError_ = error;
      return false;
    }
  }
}

bool SerialPort::waitForByte() {
  std::shared_lock lock(mutex_);
  if (port_ < 0) return false;
  const int error = waitFor(static_cast<int>(port_), static_cast<int>(wake_), POLLIN);
  if (error != 0) lastError_ = error;
  return error == 0;
}

bool SerialPort::drain() {
  std::shared_lock lock(mutex_);
  if (port_ < 0) return false;
  while (::tcdrain(port_) != 0) {
    if (errno != EINTR) return fail();
  }
  return true;
}

std::size_t SerialPort::readAvailable(std::uint8_t* buffer, std::size_t capacity) {
  std::shared_lock lock(mutex_);
  if (port_ < 0 || capacity == 0) return 0;
  const ssize_t got = ::read(port_, buffer, capacity);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void SerialPort::purge() {
  std::shared_lock lock(mutex_);
  if (port_ >= 0) ::tcflush(port_, TCIOFLUSH);
}

void SerialPort::interrupt() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_, &one, sizeof one);
}

void SerialPort::close() {
  interrupt();
  std::unique_lock lock(mutex_);
  if (port_ >= 0) ::close(port_);
  port_ = -1;
}

}  // namespace kad::platform
