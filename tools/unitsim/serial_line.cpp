#include "serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <tuple>

namespace kad::unitsim {

SerialLineUnit::SerialLineUnit(const SerialUnitOptions& options)
    : options_(options), unit_(options.identity, options.fault, options.inBootLoader) {}

SerialLineUnit::~SerialLineUnit() {
  if (master_ >= 0) ::close(master_);
  std::error_code ignored;
  if (std::filesystem::is_symlink(options_.link, ignored)) std::filesystem::remove(options_.link, ignored);
}

bool SerialLineUnit::plugIn(std::string& error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  // The program's end starts raw, so nothing the unit sends before the program has set the
  // line up is echoed or held back for a line end (the master reaches its slave's settings).
  termios raw{};
  if (::tcgetattr(master_, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
  }
  const std::filesystem::path device = ::ptsname(master_);
  std::error_code failed;
  if (std::filesystem::is_symlink(options_.link, failed)) std::filesystem::remove(options_.link, failed);
  std::filesystem::create_symlink(device, options_.link, failed);
  if (failed) {
    error = "cannot make " + options_.link.string() + " point at " + device.string() + ": " + failed.message();
    return false;
  }
  save();
  return true;
}

void SerialLineUnit::save() {
  if (!options_.stateFile.empty()) saveSerialRecord(unit_.record(), options_.stateFile);
}

void SerialLineUnit::send(std::uint8_t byte) {
  while (::write(master_, &byte, 1) < 0 && errno == EINTR) {
  }
}

void SerialLineUnit::run(const std::function<bool()>& stopRequested,
                         std::optional<std::chrono::steady_clock::time_point> until) {
  using namespace std::chrono;
  bool programThere = false;
  while (!stopRequested() && (!until || steady_clock::now() < *until)) {
    pollfd line{master_, POLLIN, 0};
    const int ready = ::poll(&line, 1, static_cast<int>(options_.readyInterval.count()));
    if (ready < 0) continue;  // a signal: look at the stop flag
    if ((line.revents & POLLHUP) && !(line.revents & POLLIN)) {
      // Nobody has the program's end open: look again in a while.
      programThere = false;
      std::this_thread::sleep_for(20ms);
      continue;
    }
    const bool arrived = programThere;
    programThere = true;
    if (ready == 0 || !arrived) {
      if (unit_.waitingForPc()) send(0xAA);  // the unit repeats its ready byte until answered
      if (ready == 0) continue;
    }
    std::uint8_t bytes[256];
    const ssize_t got = ::read(master_, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
      const auto& record = unit_.record();
      const auto mark = std::tuple(record.banks.size(), record.handshakes, record.loaderStarted);
      const auto answer = unit_.take(bytes[i]);
      // What the unit did is on record before the program can see its answer.
      if (std::tuple(record.banks.size(), record.handshakes, record.loaderStarted) != mark) save();
      for (std::uint8_t b : answer) send(b);
      if (record.silent && options_.fault.kind == SerialFault::Kind::HangUpAfterBanks) {
        // The adapter is pulled out: the program's end of the line hangs up.
        save();
        ::close(master_);
        master_ = -1;
        return;
      }
    }
  }
  save();
}

}  // namespace kad::unitsim
