#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kad::platform {

// A file of lines that is only ever added to: each line goes in with one write on a file opened
// for appending and is on the disk before append() returns, so a power cut or a killed process
// loses at most the line being written, and lines from processes appending at once each land
// whole. When the file would grow past its limit it is renamed to the roll-over name first
// (replacing the older one) and a new file begins.
class AppendOnlyLog {
 public:
  AppendOnlyLog(std::filesystem::path file, std::filesystem::path rolledOver, std::uint64_t limitBytes);

  // `line` holds no line end. False when the line could not be written or brought to the disk.
  bool append(std::string_view line);
  // The newest `count` whole lines, oldest first, from the rolled-over file and the current one.
  // A last line without its end (torn by a power cut) is left out; so are empty lines.
  std::vector<std::string> lastLines(std::size_t count) const;
  const std::filesystem::path& path() const { return file_; }

 private:
  void rollOverIfFull(std::uint64_t adding);

  std::filesystem::path file_, rolledOver_, lockFile_;
  std::uint64_t limitBytes_;
};

}  // namespace kad::platform
