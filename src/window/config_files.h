#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ini_file.h"

namespace kad {

// The two configuration files of the program directory: "KAD.ini" and the brand file. They
// are opened at start; until then nothing may read them.
class ConfigFiles {
 public:
  void open(const std::filesystem::path& programDir, const std::string& brandIniName);
  // The brand file opened anew (the first-start question does so).
  void reopenBrandFile();

  platform::IniFile& programIni() const { return *programIni_; }
  platform::IniFile& brandIni() const { return *brandIni_; }

 private:
  std::filesystem::path brandPath_;
  std::unique_ptr<platform::IniFile> programIni_;
  std::unique_ptr<platform::IniFile> brandIni_;
};

}  // namespace kad
