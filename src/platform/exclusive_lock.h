#pragma once
#include <filesystem>
#include <optional>

namespace kad::platform {

// An exclusive advisory lock (flock) on a folder or file, held until the object goes. The
// lock belongs to the open descriptor, so it ends with the process however it ends, and
// another process asking for it is told at once instead of waiting.
class ExclusiveLock {
 public:
  // Nothing when another process holds the lock, or the path cannot be opened.
  static std::optional<ExclusiveLock> tryTake(const std::filesystem::path& path);

  ExclusiveLock(ExclusiveLock&& other) noexcept;
  ExclusiveLock& operator=(ExclusiveLock&& other) noexcept;
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock();

 private:
  explicit ExclusiveLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace kad::platform
