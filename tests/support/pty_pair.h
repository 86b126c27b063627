#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kad::test {

// A pseudo-terminal pair: the test holds the unit's end (the master) and the program under
// test opens the device path (the slave), as it would a serial port.
class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) devicePath_ = ::ptsname(master_);
  }
  ~PtyPair() { hangUp(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::filesystem::path& devicePath() const { return devicePath_; }
  int unitFd() const { return master_; }
  void hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  void send(std::vector<std::uint8_t> bytes) const {
    [[maybe_unused]] const auto written = ::write(master_, bytes.data(), bytes.size());
  }
  // Waits (up to `limitMs`, a safety net only) until `count` bytes have come from the program.
  std::vector<std::uint8_t> receive(std::size_t count, int limitMs = 5000) const {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, limitMs) <= 0) break;
      std::uint8_t buffer[256];
      const auto got = ::read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
  }
  // The line settings the program gave its end (the master reports its slave's).
  termios programLineSettings() const {
    termios settings{};
    ::tcgetattr(master_, &settings);
    return settings;
  }

 private:
  int master_ = -1;
  std::filesystem::path devicePath_;
};

}  // namespace kad::test
