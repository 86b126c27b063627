#include "records/update_history.h"

#include "core/config_keys.h"
#include "records/upload_report.h"

namespace kad {

UpdateHistory::UpdateHistory(const std::filesystem::path& programDir, std::uint64_t rollOverBytes)
    : file_(programDir / config::kHistoryFileName, programDir / config::kOldHistoryFileName, rollOverBytes) {}

bool UpdateHistory::record(const UploadResult& result) {
  if (!result.reachedUnit()) return true;
  return file_.append(resultJson(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::vector<nlohmann::json> UpdateHistory::newest(std::size_t count) const {
  // Whole lines may still hold a torn one (the line after it was ended for it): read a few more.
  std::vector<nlohmann::json> records;
  for (const std::string& line : file_.lastLines(count + 8)) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object()) records.push_back(std::move(record));
  }
  if (records.size() > count) records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(count));
  return records;
}

}  // namespace kad
