/*
 * Formats a moment as ISO 8601 local time with a signed hours:minutes offset, taking calendar
 * fields and offset from localCalendarTime; empty when that fails.
 */
#include "platform/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace kad::platform {

std::string isoLocalTime(std::chrono::system_clock::time_point moment) {
  const time_t seconds = std::chrono::system_clock::to_time_t(moment);
  struct tm local {};
  long offsetMinutes = 0;
  if (!localCalendarTime(seconds, local, offsetMinutes)) return {};
  char text[64];
  // An offset of -180 minutes prints as -03:00; labs keeps the sign out of the digits.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offsetMinutes < 0 ? '-' : '+',
                std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
  return text;
}

}  // namespace kad::platform
