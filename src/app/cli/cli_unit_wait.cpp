/*
 * Decides whether a unit's drive is attached by looking for an exchange file on any removable
 * drive root, and repeats that check on an injected clock until a deadline.
 */
#include "cli_unit_wait.h"

#include <algorithm>

#include "pagesets/usb_exchange.h"
#include "platform/removable_drives.h"

namespace kad::cli {
namespace {

constexpr std::chrono::milliseconds kDriveLookInterval{250};

}  // namespace

bool unitDrivePresent() {
  const auto roots = platform::removableDriveRoots();
  // Returns false when no removable drive is found.
  return std::any_of(roots.begin(), roots.end(), [](const auto& root) { return holdsAnExchangeFile(root); });
}

bool waitForUnitDrive(std::chrono::steady_clock::time_point until, platform::Clock& clock) {
  for (;;) {
    // The check comes before the deadline test, so an `until` already past still gets one look.
    if (unitDrivePresent()) return true;
    const auto now = clock.now();
    if (now >= until) return false;
    // The sleep is capped at the time left, so with 100 ms remaining it sleeps 100 ms, not 250 ms.
    clock.sleepFor(std::min(kDriveLookInterval, std::chrono::duration_cast<std::chrono::milliseconds>(until - now)));
  }
}

}  // namespace kad::cli
