/*
 * POSIX versions of the file_access calls. They work on plain file descriptors opened
 * close-on-exec, so child processes never inherit them. A failure comes back as -1 or false, with
 * errno left by the system call that failed; callers such as the profile reader turn that errno
 * into a reason. Reads, writes and the lock wait are retried when a signal interrupts them.
 * removeReplacedPrograms does nothing here, because replaceFile on these systems never moves a
 * file aside.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_access.h"
#include "platform/process.h"

namespace kad::platform::file_access {

// stat follows symbolic links, so a link to a folder reports Folder. Only ENOENT becomes Missing
// with 0; any other failure returns -1 with stat's errno intact.
int kindOf(const std::filesystem::path& path, Kind& kind) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return -1;
    kind = Kind::Missing;
    return 0;
  }
  kind = S_ISDIR(info.st_mode) ? Kind::Folder : S_ISREG(info.st_mode) ? Kind::Regular : Kind::Other;
  return 0;
}

int openForReading(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int openRegularFileForReading(const std::filesystem::path& path, std::uint64_t& size) {
  // O_NOFOLLOW refuses a final symbolic link, and fstat checks the descriptor actually opened, so
  // the kind cannot change between the check and the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

int openForWriting(const std::filesystem::path& path, Create how, unsigned permissions) {
  // New adds O_EXCL, so an existing name fails with EEXIST instead of being overwritten. Truncate
  // empties an existing file. permissions take effect only when the file is created, and the umask
  // reduces them.
  const int flags = how == Create::New ? O_EXCL | O_NOFOLLOW : O_TRUNC;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, static_cast<mode_t>(permissions));
}

int openForAppending(const std::filesystem::path& path) {
  // O_APPEND places every write at the current end of the file, even with several writers.
  return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool lockExclusively(int fd) {
  // Blocks until the lock is held; a signal only restarts the wait.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool sizeOf(int fd, std::uint64_t& size) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// Returns the byte count, 0 at the end of the file, or -1 with errno.
long readSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd, buffer, size);
    if (count < 0 && errno == EINTR) continue;
    return static_cast<long>(count);
  }
}

// pread leaves the descriptor's file offset where it was, so readSome calls on the same descriptor
// are not disturbed.
long readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    return static_cast<long>(count);
  }
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it counts as a failure.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool syncToDisk(int fd) { return ::fsync(fd) == 0; }

bool setPermissions(int fd, unsigned permissions) { return ::fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

bool closeFile(int fd) { return ::close(fd) == 0; }

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Within one file system, rename swaps the name in one step: a reader sees the old file or the
  // new one, never a mix.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

long currentProcessId() { return static_cast<long>(::getpid()); }

// Signal 0 only checks that the process exists. EPERM means it exists under another user, so only
// ESRCH counts as gone.
bool processIsGone(long processId) { return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH; }

}  // namespace kad::platform::file_access

namespace kad::platform {

void removeReplacedPrograms(const std::filesystem::path&) {}

}  // namespace kad::platform
