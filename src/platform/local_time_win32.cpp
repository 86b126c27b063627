#include "platform/local_time.h"

namespace kad::platform {

bool localCalendarTime(time_t seconds, struct tm& local, long& offsetMinutes) {
  if (localtime_s(&local, &seconds) != 0) return false;
  // The offset is the local calendar time read as if it were UTC, less the moment itself.
  struct tm asUtc = local;
  offsetMinutes = static_cast<long>(_mkgmtime(&asUtc) - seconds) / 60;
  return true;
}

}  // namespace kad::platform
