// A folder's change notice on Linux: one inotify watch for the length of one wait.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/clock.h"

namespace kad::platform {

// Sets up a watch that exists for this one wait only. It returns false only when the watch cannot
// be set up, and true after a change or after longest has passed.
bool waitForFolderChange(const std::filesystem::path& folder, std::chrono::milliseconds longest) {
  // IN_NONBLOCK keeps the descriptor from ever blocking; poll does the waiting.
  const int notices = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (notices < 0) return false;
  constexpr std::uint32_t kChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
  const bool watched = ::inotify_add_watch(notices, folder.c_str(), kChanges) >= 0;
  if (watched) {
    pollfd entry{notices, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + longest;
    for (;;) {
      // After an interruption the remaining time is worked out again from the deadline, rounded up
      // so the wait never ends early. A negative remainder becomes 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Any return from poll, or any error other than EINTR, ends the wait. The events themselves
      // are never read, because the descriptor is closed straight afterwards.
      if (::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0))) >= 0 || errno != EINTR) break;
    }
  }
  ::close(notices);
  return watched;
}

}  // namespace kad::platform
