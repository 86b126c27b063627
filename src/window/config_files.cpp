#include "window/config_files.h"

#include "core/config_keys.h"

namespace kad {

void ConfigFiles::open(const std::filesystem::path& programDir, const std::string& brandIniName) {
  programIni_ = std::make_unique<platform::IniFile>(programDir / config::kProgramIniName);
  brandPath_ = programDir / brandIniName;
  brandIni_ = std::make_unique<platform::IniFile>(brandPath_);
}

void ConfigFiles::reopenBrandFile() { brandIni_ = std::make_unique<platform::IniFile>(brandPath_); }

}  // namespace kad
