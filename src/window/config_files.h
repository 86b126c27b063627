#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ini_file.h"

namespace kad {

// The two configuration files of the program directory: "KAD.ini" and the brand file. They
// are opened at start; until then nothing may read them.
class ConfigFiles {
 public:
  using WriteFailureReport = std::function<void(const std::filesystem::path&)>;
  // Opens both files; a write that cannot be made is told to `report`.
  void open(const std::filesystem::path& programDir, const std::string& brandIniName, WriteFailureReport report);
  // The brand file opened anew (the first-start question does so).
  void reopenBrandFile();

  platform::IniFile& programIni() const { return *programIni_; }
  platform::IniFile& brandIni() const { return *brandIni_; }

 private:
  std::filesystem::path brandPath_;
  WriteFailureReport report_;
  std::unique_ptr<platform::IniFile> programIni_;
  std::unique_ptr<platform::IniFile> brandIni_;
};

}  // namespace kad
