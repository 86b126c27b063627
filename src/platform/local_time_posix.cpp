/*
 * Local calendar time from localtime_r; the offset is tm_gmtoff seconds over 60.
 */
#include "platform/local_time.h"

namespace kad::platform {

bool localCalendarTime(time_t seconds, struct tm& local, long& offsetMinutes) {
  if (!localtime_r(&seconds, &local)) return false;
  offsetMinutes = local.tm_gmtoff / 60;
  return true;
}

}  // namespace kad::platform
