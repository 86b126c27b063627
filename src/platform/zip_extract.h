#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>

namespace kad::platform {

// No package of this program unpacks to anything near this; a larger archive is a mistake
// or an attack (a "zip bomb") and is refused before it fills the disk.
inline constexpr std::uint64_t kMaxUnpackedBytes = 512ull * 1024 * 1024;

struct ZipLimits {
  std::uint64_t maxTotalBytes = kMaxUnpackedBytes;
  // Free bytes on the disk that holds a folder; the real disk's figure when not given.
  std::function<std::uint64_t(const std::filesystem::path&)> freeSpace;
  // The unpacked files go into place only when this accepts what was staged (it is given the
  // folder that holds them); without it, any archive that came out whole.
  std::function<bool(const std::filesystem::path& staged)> acceptContents;
};

struct ZipReport {
  bool opened = false;  // the archive could be read at all
  int written = 0;      // files put in place
  int refused = 0;      // entries that would have landed outside the target folder, or links
  int damaged = 0;      // entries that could not be read whole (bad CRC, cut, no name)
  int failed = 0;       // entries or folders that could not be written here
  bool tooLarge = false;  // the entries add up to more than the limit allows
  bool noRoom = false;    // the disk lacks room for them
  bool notAccepted = false;  // whole, but not what the caller's acceptContents asks for

  bool ok() const {
    return opened && refused == 0 && damaged == 0 && failed == 0 && !tooLarge && !noRoom && !notAccepted;
  }
  // The archive itself is at fault (no archive, damaged, unsafe, a zip bomb), not the disk.
  bool archiveAtFault() const { return !opened || refused > 0 || damaged > 0 || tooLarge; }
};

// Unpacks every entry of the archive into the target folder, creating folders as needed
// and overwriting files that are there; files the archive does not hold stay. Everything is
// first unpacked into a staging folder inside the target and moved into place only when
// every entry came out whole, so a damaged or refused archive leaves the target folder
// exactly as it was. An entry whose name is absolute, climbs out with "..", or is a
// symbolic link is refused; no file is written through a link that sits in the target
// folder. Files are renamed into place, so a running program may be replaced. Unix
// permission bits stored in the archive are kept (without set-id bits).
ZipReport extractZip(const std::filesystem::path& archive, const std::filesystem::path& targetFolder,
                     const ZipLimits& limits = {});

}  // namespace kad::platform
