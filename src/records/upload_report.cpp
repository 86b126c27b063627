/*
 * Turns an upload result into the JSON record that the history and reports keep, and reads such a
 * record back into the text row that the history table shows. resultJson writes nested objects for
 * the unit as read and as written, the page set and the counts written. historyRow walks those
 * same keys through textAt, so a key renamed in one must be renamed in the other. Reading never
 * throws: a missing key, a non-object on the path or a value of another type gives empty text.
 */
#include "records/upload_report.h"

#include <cstdio>

#include "platform/local_time.h"

namespace kad {

namespace {

nlohmann::json unitJson(const UnitFields& unit) {
  return {{"client", unit.clientName},
          {"serialNumber", unit.serialNumber},
          {"hardware", unit.hardwareType},
          {"modules", unit.modules}};
}

// One decimal digit, so 12.34 gives "12.3"; this is the form of any floating number a row reads.
std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// Follows the keys one level at a time and stops with empty text as soon as a level is not an
// object or lacks the key. Strings come back as they are, floats with one decimal and other
// numbers through dump; booleans, null, arrays and objects give empty text.
std::string textAt(const nlohmann::json& record, std::initializer_list<const char*> path) {
  const nlohmann::json* node = &record;
  for (const char* key : path) {
    if (!node->is_object()) return {};
    const auto found = node->find(key);
    if (found == node->end()) return {};
    node = &*found;
  }
  if (node->is_string()) return node->get<std::string>();
  if (node->is_number_float()) return secondsText(node->get<double>());
  if (node->is_number()) return node->dump();
  return {};
}

}  // namespace

nlohmann::json resultJson(const UploadResult& result) {
  // The value is rounded to tenths by adding half a tenth and truncating. For example, 12.34 s
  // gives 123.9, which truncates to 123, so 12.3; 12.36 s gives 124.1, so 12.4. A negative span
  // ends at 0 through max.
  const std::chrono::duration<double> taken = result.ended - result.started;
  // Tenths of a second: the time as a person reads it, the same in the report and the summary.
  const double seconds = std::max(0.0, static_cast<double>(static_cast<long long>(taken.count() * 10 + 0.5)) / 10);
  return {
      {"schema", kReportSchema},
      {"model", result.model},
      {"link", result.link},
      {"started", platform::isoLocalTime(result.started)},
      {"ended", platform::isoLocalTime(result.ended)},
      {"seconds", seconds},
      {"outcome", outcomeName(result.outcome)},
      {"reason", reasonName(result.reason)},
      {"detail", result.detail},
      {"unitAsRead", unitJson(result.unitAsRead)},
      {"unitAsWritten", unitJson(result.unitAsWritten)},
      {"pageSet", {{"folder", result.pageSetDir}, {"version", result.pageSetVersion}}},
      {"written",
       {{"records", result.written.records}, {"banks", result.written.banks}, {"pages", result.written.pages}}},
  };
}

HistoryRow historyRow(const nlohmann::json& record) {
  HistoryRow row;
  // The first sixteen characters of the ISO local time have the form YYYY-MM-DDTHH:MM. The 'T' at
  // index 10 becomes a space; a shorter or odd value is kept as it is.
  row.date = textAt(record, {"started"}).substr(0, 16);
  if (row.date.size() > 10 && row.date[10] == 'T') row.date[10] = ' ';
  row.model = textAt(record, {"model"});
  row.link = textAt(record, {"link"});
  // The unit as written names it best; a run that wrote nothing names it as read.
  row.serialNumber = textAt(record, {"unitAsWritten", "serialNumber"});
  if (row.serialNumber.empty()) row.serialNumber = textAt(record, {"unitAsRead", "serialNumber"});
  row.client = textAt(record, {"unitAsWritten", "client"});
  if (row.client.empty()) row.client = textAt(record, {"unitAsRead", "client"});
  row.pageSetVersion = textAt(record, {"pageSet", "version"});
  row.outcome = textAt(record, {"outcome"});
  row.reason = textAt(record, {"reason"});
  // The reason name "none" shows as an empty field, so the table gives no reason for it.
  if (row.reason == "none") row.reason.clear();
  row.seconds = textAt(record, {"seconds"});
  return row;
}

}  // namespace kad
