/*
 * Opens the program's ini file and the brand file under the program directory, each with the same
 * write-failure callback, and keeps the brand file's path so that it can be reopened later.
 */
#include "window/config_files.h"

#include "core/config_keys.h"

namespace kad {

void ConfigFiles::open(const std::filesystem::path& programDir, const std::string& brandIniName,
                       WriteFailureReport report) {
  // Kept so that a reopened brand file reports its failed writes to the same callback as the first
  // one.
  report_ = std::move(report);
  programIni_ = std::make_unique<platform::IniFile>(programDir / config::kProgramIniName);
  programIni_->setWriteFailureReport(report_);
  brandPath_ = programDir / brandIniName;
  reopenBrandFile();
}

void ConfigFiles::reopenBrandFile() {
  brandIni_ = std::make_unique<platform::IniFile>(brandPath_);
  brandIni_->setWriteFailureReport(report_);
}

}  // namespace kad
