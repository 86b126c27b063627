#pragma once
#include <nlohmann/json.hpp>

#include "core/upload_result.h"

namespace kad {

// The schema number of the JSON below; it changes when a field changes meaning or goes away.
inline constexpr int kReportSchema = 1;

// An upload's result as one JSON object, as a history line and kad-cli's --report keep it.
nlohmann::json resultJson(const UploadResult& result);

// One history record as a table shows it; every field is text, empty where the record has none.
struct HistoryRow {
  std::string date;  // "2026-12-13 09:58"
  std::string model, link, serialNumber, client, pageSetVersion;
  std::string outcome;  // the outcome's name ("completed", "failed", ...)
  std::string reason;   // the failure's reason name, empty when it completed
  std::string seconds;  // "12.3"
  bool failed() const { return outcome != "completed"; }
};
// Reads a record whatever it holds: a field of another type or a missing one reads as empty.
HistoryRow historyRow(const nlohmann::json& record);

}  // namespace kad
