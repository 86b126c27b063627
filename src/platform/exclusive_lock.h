#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kad::platform {

// An exclusive advisory lock on a folder or file, held until the object goes: flock on Linux; on
// Windows LockFileEx on a file and, for a folder (which LockFileEx cannot lock), a named mutex
// of the folder's full path. The lock belongs to an open descriptor or handle, so it ends with
// the process however it ends, and another process asking for it is told at once instead of
// waiting.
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
  explicit ExclusiveLock(std::intptr_t held) : held_(held) {}
  void release();
  std::intptr_t held_ = -1;  // the descriptor (Linux) or handle (Windows) that holds the lock
};

}  // namespace kad::platform
