/*
 * Opens the path read-only and takes a non-blocking exclusive flock; the descriptor, kept in
 * held_, is the lock, and release() closes it. Moves hand the descriptor over and leave -1 behind,
 * so only one object closes it.
 */
#include "platform/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace kad::platform {

std::optional<ExclusiveLock> ExclusiveLock::tryTake(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return ExclusiveLock(fd);
}

void ExclusiveLock::release() {
  // A value of -1 marks a lock that was moved from or already released, so a second release closes
  // nothing.
  if (held_ >= 0) ::close(static_cast<int>(held_));
  held_ = -1;
}

ExclusiveLock::ExclusiveLock(ExclusiveLock&& other) noexcept : held_(std::exchange(other.held_, -1)) {}

ExclusiveLock& ExclusiveLock::operator=(ExclusiveLock&& other) noexcept {
  if (this != &other) {
    release();
    held_ = std::exchange(other.held_, -1);
  }
  return *this;
}

ExclusiveLock::~ExclusiveLock() { release(); }

}  // namespace kad::platform
