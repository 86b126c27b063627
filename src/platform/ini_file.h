#pragma once
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kad::platform {

// A Windows-style profile file: section and key names are case-insensitive, values are
// kept as written, a missing file, section or key reads as the caller's default. Every
// read goes to the file (another program may have changed it) and every write is on disk
// when the call returns, written to a temporary file and renamed over the old one, so a
// crash or a full disk never leaves half a file behind. Safe to use from any thread.
//
// The operator's settings are never thrown away: a file saved as UTF-16 (with its byte-order
// mark) is read as text; a file that still cannot be read as a profile (a folder in its
// place, no permission to read it, a NUL byte in it) is renamed aside when the profile is
// opened, where it can be, and the profile starts empty. Should one turn unreadable later, reads give the
// defaults and writes are refused, so it is never replaced by the program's few keys.
// Whether a new file can be made in the folder: a configuration file is saved by writing a new
// file beside it and renaming that over it.
bool folderTakesNewFiles(const std::filesystem::path& folder);

class IniFile {
 public:
  // Opening removes the temporary files that writes interrupted by a crash left behind.
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // Why a file cannot be read as a profile.
  enum class Unreadable { Folder, NotPlainFile, DamagedUtf16, NulByte, PathTooLong, NoPermission, SystemError };
  // A file that could not be read when the profile was opened, and what became of it.
  struct UnreadableAtOpen {
    Unreadable reason;
    int systemError = 0;  // the system's error number behind SystemError
    std::optional<std::filesystem::path> keptAs;  // where it was moved; nothing when it could not be moved
  };
  const std::optional<UnreadableAtOpen>& unreadableAtOpen() const { return unreadableAtOpen_; }

  std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // A value that is not a whole decimal (or "$"/"0x" hexadecimal) number reads as the default.
  int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool sectionExists(std::string_view section) const;
  bool keyExists(std::string_view section, std::string_view key) const;
  // Section names in the order they stand in the file.
  std::vector<std::string> sections() const;

  // Return false when the file could not be written; the old file is then unchanged, and the
  // write-failure report (when one is set) is told.
  bool writeString(std::string_view section, std::string_view key, std::string_view value);
  bool writeInteger(std::string_view section, std::string_view key, int value);
  bool eraseSection(std::string_view section);
  // Erases one key; a section left without keys goes with it.
  bool eraseKey(std::string_view section, std::string_view key);
  // Told, on the writing thread, of every write that could not be made. Set once, before use.
  void setWriteFailureReport(std::function<void(const std::filesystem::path&)> report) { report_ = std::move(report); }
  // Brings the new file's bytes to the disk before it is renamed over the old one (fsync on the
  // open file); false when the disk refused. Replaced only to play a failing disk. Set once, before use.
  void setDiskSync(std::function<bool(int descriptor)> sync) { diskSync_ = std::move(sync); }

 private:
  std::filesystem::path path_;
  std::optional<UnreadableAtOpen> unreadableAtOpen_;
  std::function<void(const std::filesystem::path&)> report_;
  std::function<bool(int descriptor)> diskSync_;  // none: fsync
  mutable std::mutex mutex_;  // guards the file: one read or write at a time
};

}  // namespace kad::platform
