#include "platform/removable_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/drive_list.h"
#include "platform/small_file.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;

// A block device counts when its disk says it is removable or its device path runs over USB.
bool isRemovableOrUsb(unsigned major, unsigned minor) {
  std::error_code error;
  const fs::path device =
      fs::canonical(fs::path("/sys/dev/block") / (std::to_string(major) + ":" + std::to_string(minor)), error);
  if (error) return false;
  if (device.string().find("/usb") != std::string::npos) return true;
  const fs::path disk = fs::exists(device / "partition", error) ? device.parent_path() : device;
  return firstLineOf(disk / "removable") == "1";
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr std::size_t kDirectAlignment = 4096;

// Reads from `offset` until `size` bytes or the end of the file; false on an error.
bool readAll(int fd, std::uint8_t* buffer, std::size_t size, off_t offset, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> readDirect(const fs::path& file, std::size_t size) {
  FileDescriptor handle{::open(file.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC)};
  if (handle.fd < 0) return std::nullopt;
  const std::size_t rounded = (size + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
  void* raw = nullptr;
  if (::posix_memalign(&raw, kDirectAlignment, std::max(rounded, kDirectAlignment)) != 0) return std::nullopt;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(static_cast<std::uint8_t*>(raw), &std::free);
  std::size_t got = 0;
  if (!readAll(handle.fd, buffer.get(), rounded, 0, got)) return std::nullopt;
  return std::vector<std::uint8_t>(buffer.get(), buffer.get() + std::min(got, size));
}

std::optional<std::vector<std::uint8_t>> readAfterDroppingCache(const fs::path& file, std::size_t size) {
  FileDescriptor handle{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (handle.fd < 0) return std::nullopt;
  ::posix_fadvise(handle.fd, 0, 0, POSIX_FADV_DONTNEED);
  std::vector<std::uint8_t> data(size);
  std::size_t got = 0;
  if (!readAll(handle.fd, data.data(), size, 0, got)) return std::nullopt;
  data.resize(got);
  return data;
}

// Writes the whole of `data` at `offset`; false on an error, errno telling which.
bool writeAllAt(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

using AlignedBuffer = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

AlignedBuffer alignedBuffer(std::size_t size) {
  void* raw = nullptr;
  if (::posix_memalign(&raw, kDirectAlignment, size) != 0) raw = nullptr;
  return AlignedBuffer(static_cast<std::uint8_t*>(raw), &std::free);
}

enum class DirectWrite { Written, Failed, NotPossible };

// EINVAL is how a file system says it takes no direct I/O, or not with these blocks.
DirectWrite directFailure() { return errno == EINVAL ? DirectWrite::NotPossible : DirectWrite::Failed; }

// The data in whole blocks, the tail of the last block taken from the file as it is, so that
// only the data's own bytes change. Only where those blocks lie inside the file: a direct
// write that grows a file is quietly buffered by some file systems (vfat).
DirectWrite overwriteDirect(const fs::path& file, std::span<const std::uint8_t> data) {
  FileDescriptor handle{::open(file.c_str(), O_RDWR | O_DIRECT | O_CLOEXEC)};
  if (handle.fd < 0) return directFailure();
  struct stat info {};
  if (::fstat(handle.fd, &info) != 0) return DirectWrite::Failed;
  const std::size_t blocks = std::max<std::size_t>(1, (data.size() + kDirectAlignment - 1) / kDirectAlignment);
  const std::size_t length = blocks * kDirectAlignment;
  if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) < length) return DirectWrite::NotPossible;
  AlignedBuffer buffer = alignedBuffer(length);
  if (!buffer) return DirectWrite::Failed;
  const off_t lastBlock = static_cast<off_t>(length - kDirectAlignment);
  std::size_t got = 0;
  if (data.size() < length) {
    if (!readAll(handle.fd, buffer.get() + lastBlock, kDirectAlignment, lastBlock, got)) return directFailure();
    if (got != kDirectAlignment) return DirectWrite::Failed;  // shortened meanwhile
  }
  std::copy(data.begin(), data.end(), buffer.get());
  if (!writeAllAt(handle.fd, buffer.get(), length, 0)) return directFailure();
  // Costs nothing after a write that went straight to the device, and catches a file system
  // that buffered it after all.
  return ::fdatasync(handle.fd) == 0 ? DirectWrite::Written : DirectWrite::Failed;
}

bool writeAndSync(const fs::path& file, std::span<const std::uint8_t> data, int openFlags) {
  FileDescriptor handle{::open(file.c_str(), O_WRONLY | O_CLOEXEC | openFlags, 0666)};
  return handle.fd >= 0 && writeAllAt(handle.fd, data.data(), data.size(), 0) && ::fsync(handle.fd) == 0;
}

}  // namespace

std::vector<fs::path> removableDriveRoots() {
  if (const char* list = std::getenv("KAD_USB_DRIVES")) return folderList(list, ':');
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<fs::path> roots;
  for (const MountEntry& entry : parseMountInfo(text.str())) {
    if (entry.major != 0 && isRemovableOrUsb(entry.major, entry.minor)) roots.push_back(entry.mountPoint);
  }
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

std::optional<std::vector<std::uint8_t>> readUncached(const fs::path& file, std::size_t size) {
  if (auto data = readDirect(file, size)) return data;
  // Filesystems without direct I/O (tmpfs, some FUSE drives) refuse it at open or at read.
  return readAfterDroppingCache(file, size);
}

bool DeviceDriveWriter::overwriteStart(const fs::path& file, std::span<const std::uint8_t> data) {
  switch (overwriteDirect(file, data)) {
    case DirectWrite::Written: return true;
    case DirectWrite::Failed: return failed();
    case DirectWrite::NotPossible: break;
  }
  return writeAndSync(file, data, 0) || failed();  // neither created nor truncated
}

bool DeviceDriveWriter::replaceContents(const fs::path& file, std::span<const std::uint8_t> data) {
  return writeAndSync(file, data, O_CREAT | O_TRUNC) || failed();
}

bool DeviceDriveWriter::failed() {
  switch (errno) {
    case EROFS:
    case EACCES:
    case EPERM: lastFault_ = DriveWriteFault::ReadOnly; break;
    case ENOSPC:
    case EDQUOT: lastFault_ = DriveWriteFault::Full; break;
    default: lastFault_ = DriveWriteFault::Other;
  }
  return false;
}

}  // namespace kad::platform
