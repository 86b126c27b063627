#pragma once
#include <time.h>

#include <chrono>
#include <string>

namespace kad::platform {

// A moment as ISO 8601 in the computer's time zone, with its offset: "2026-12-13T09:58:04-03:00".
std::string isoLocalTime(std::chrono::system_clock::time_point moment);

// The calendar time of the moment in the computer's time zone and that zone's offset from UTC
// then, as each system tells them; false when it cannot.
bool localCalendarTime(time_t seconds, struct tm& local, long& offsetMinutes);

}  // namespace kad::platform
