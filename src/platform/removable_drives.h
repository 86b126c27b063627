#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kad::platform {

// One line of /proc/self/mountinfo: where a filesystem is mounted and its device number.
struct MountEntry {
  std::filesystem::path mountPoint;
  unsigned major = 0;
  unsigned minor = 0;
};

// Reads the mount table's text; malformed lines are skipped. Escaped blanks ("\040") in mount
// points are restored.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Roots of the mounted filesystems whose block device is removable or sits on USB, in
// mount-point order; on Windows the removable drives ("E:\\"), in drive-letter order. The
// environment variable KAD_USB_DRIVES (folders separated by ':', by ';' on Windows) replaces
// the search, in the order given.
std::vector<std::filesystem::path> removableDriveRoots();

// Reads at most `size` bytes from the start of the file past the page cache, so a file that
// another device changes is seen as it is now: O_DIRECT (FILE_FLAG_NO_BUFFERING on Windows)
// where the filesystem allows it, else an ordinary read after dropping the file's cached pages.
// Nothing when the file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readUncached(const std::filesystem::path& file, std::size_t size);

// Writes to a unit's drive. The unit reads the file from its own storage as soon as it sees a
// record waiting, so each call returns only once the bytes are on the device, not in this PC's
// cache. The USB link is given one; a test may put its own in its place.
// Why a write to the unit's drive failed, as far as the system tells.
enum class DriveWriteFault {
  ReadOnly,  // mounted read-only, write-protected, or this user may not write there
  Full,      // no room left on the drive
  Other,
};

class DriveWriter {
 public:
  virtual ~DriveWriter() = default;
  // Overwrites the start of an existing file with `data`: the file is never created nor
  // shortened, and its bytes after `data` stay as they are.
  virtual bool overwriteStart(const std::filesystem::path& file, std::span<const std::uint8_t> data) = 0;
  // Makes `data` the whole of the file.
  virtual bool replaceContents(const std::filesystem::path& file, std::span<const std::uint8_t> data) = 0;
  // Why the last write that returned false failed.
  virtual DriveWriteFault lastFault() const { return DriveWriteFault::Other; }
};

// The drive itself. A record goes past the cache in a direct write (O_DIRECT) of whole blocks
// from an aligned buffer where the file system allows it; otherwise, and for a file written
// anew (its size and clusters change too), an ordinary write followed by fsync. On Windows a
// write through the cache (FILE_FLAG_WRITE_THROUGH) followed by FlushFileBuffers. False when
// the write or the sync fails.
class DeviceDriveWriter final : public DriveWriter {
 public:
  bool overwriteStart(const std::filesystem::path& file, std::span<const std::uint8_t> data) override;
  bool replaceContents(const std::filesystem::path& file, std::span<const std::uint8_t> data) override;
  DriveWriteFault lastFault() const override { return lastFault_; }

 private:
  bool failed();  // keeps the system's reason for the failure just seen; false
  DriveWriteFault lastFault_ = DriveWriteFault::Other;
};

}  // namespace kad::platform
