#pragma once
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace kad::test {

// How many of a file's pages this PC still holds unwritten (dirty or being written back), as
// the kernel's cachestat call tells (Linux 6.5 on). `why` says why it cannot be told: an older
// kernel, or a folder in memory (tmpfs), whose pages never go anywhere.
class PageCache {
 public:
  // `file` is one that exists on the file system to be watched.
  explicit PageCache(const std::filesystem::path& file) {
    struct statfs info {};
    if (::statfs(file.c_str(), &info) != 0) {
      why = "cannot look at " + file.string() + ": " + std::strerror(errno);
    } else if (info.f_type == kTmpfsMagic || info.f_type == kRamfsMagic) {
      why = file.parent_path().string() + " is in memory (tmpfs): its pages are never written to a device";
    } else if (unwrittenPages(file) < 0) {
      why = std::string("the kernel does not tell a file's cached pages (cachestat): ") + std::strerror(errno);
    }
  }
  bool canTell() const { return why.empty(); }

  // -1 when the file cannot be opened or the kernel cannot tell.
  static long long unwrittenPages(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct {
      std::uint64_t offset = 0, length = 0;  // 0: to the end of the file
    } range;
    struct {
      std::uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    const long result = ::syscall(kCachestat, fd, &range, &stat, 0);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result == 0 ? static_cast<long long>(stat.dirty + stat.writeback) : -1;
  }

  std::string why;

 private:
  static constexpr long kCachestat = 451;
  static constexpr long kTmpfsMagic = 0x01021994;
  static constexpr long kRamfsMagic = 0x858458f6;
};

}  // namespace kad::test
