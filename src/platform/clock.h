#pragma once
#include <chrono>
#include <filesystem>

namespace kad::platform {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Every pause the program makes goes through this, so tests can run in virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;
  // Sleeps for `longest`, or less once something in `folder` changes where the system tells of
  // it. Here a plain sleep: a clock that knows of no changes waits the whole time.
  virtual void sleepUntilChanged(const std::filesystem::path& folder, std::chrono::milliseconds longest) {
    (void)folder;
    sleepFor(longest);
  }
  virtual LocalDateTime localNow() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override;
  void sleepFor(std::chrono::milliseconds duration) override;
  // Wakes on a change notice of the folder (inotify on Linux, a change notification on
  // Windows), or sleeps the whole time when the system gives none for it.
  void sleepUntilChanged(const std::filesystem::path& folder, std::chrono::milliseconds longest) override;
  LocalDateTime localNow() const override;
};

// Waits up to `longest` for a change in `folder` (a file written, created, removed or renamed).
// False, at once, when the system cannot watch the folder.
bool waitForFolderChange(const std::filesystem::path& folder, std::chrono::milliseconds longest);

}  // namespace kad::platform
