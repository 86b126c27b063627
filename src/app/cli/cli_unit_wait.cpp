#include "cli_unit_wait.h"

#include <algorithm>
#include <filesystem>

#include "pagesets/usb_exchange.h"
#include "platform/removable_drives.h"

namespace kad::cli {
namespace {

constexpr std::chrono::milliseconds kDriveLookInterval{250};

}  // namespace

bool unitDrivePresent() {
  std::error_code error;
  for (const auto& root : platform::removableDriveRoots()) {
    if (std::filesystem::exists(root / kExchangeFile, error) || std::filesystem::exists(root / kLineupFile, error)) {
      return true;
    }
  }
  return false;
}

bool waitForUnitDrive(std::chrono::steady_clock::time_point until, platform::Clock& clock) {
  for (;;) {
    if (unitDrivePresent()) return true;
    const auto now = clock.now();
    if (now >= until) return false;
    clock.sleepFor(std::min(kDriveLookInterval, std::chrono::duration_cast<std::chrono::milliseconds>(until - now)));
  }
}

}  // namespace kad::cli
