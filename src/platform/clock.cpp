/*
 * Gives steady time for intervals, a thread sleep for pauses, and the local calendar time split
 * into fields.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace kad::platform {

std::chrono::steady_clock::time_point SystemClock::now() const { return std::chrono::steady_clock::now(); }

void SystemClock::sleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void SystemClock::sleepUntilChanged(const std::filesystem::path& folder, std::chrono::milliseconds longest) {
  // When the folder cannot be watched, the wait returns false at once and the whole time is slept.
  if (!waitForFolderChange(folder, longest)) sleepFor(longest);
}

LocalDateTime SystemClock::localNow() const {
  const std::time_t seconds = std::time(nullptr);
  std::tm fields{};
#ifdef _WIN32
  localtime_s(&fields, &seconds);
#else
  localtime_r(&seconds, &fields);
#endif
  // tm counts years from 1900 and months from 0, so both are shifted.
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

}  // namespace kad::platform
