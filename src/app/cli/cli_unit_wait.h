#pragma once
#include <chrono>

#include "platform/clock.h"

namespace kad::cli {

// True when one of the removable drives (KAD_USB_DRIVES, where set) holds a unit's exchange
// file: "firmware.bin" or "line-up.csv".
bool unitDrivePresent();

// Looks for a unit's drive every few hundred milliseconds until one is there or `until` has
// come; true when one was found.
bool waitForUnitDrive(std::chrono::steady_clock::time_point until, platform::Clock& clock);

}  // namespace kad::cli
