#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/upload_result.h"
#include "platform/append_only_log.h"

namespace kad {

// "history.jsonl" in the program folder: one JSON line per update that reached a unit, from
// kad-main and kad-cli alike, rolled over to "history.1.jsonl" at 10 MB. Any thread; the file
// itself keeps appends from several threads or processes whole.
class UpdateHistory {
 public:
  static constexpr std::uint64_t kRollOverBytes = 10 * 1024 * 1024;

  explicit UpdateHistory(const std::filesystem::path& programDir, std::uint64_t rollOverBytes = kRollOverBytes);

  // Appends the result when it reached a unit; false when that append failed.
  bool record(const UploadResult& result);
  // The newest `count` records, oldest first; a line that is not a JSON object (torn by a power
  // cut) is skipped.
  std::vector<nlohmann::json> newest(std::size_t count) const;
  const std::filesystem::path& file() const { return file_.path(); }

 private:
  platform::AppendOnlyLog file_;
};

}  // namespace kad
