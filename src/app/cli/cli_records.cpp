/*
 * Serves the two record commands. printHistory reads the newest entries of the program folder's
 * update history and prints them either as one compact JSON line each or as a left-aligned text
 * table. writeReport turns one run's result and its exit code into indented JSON and writes it to
 * a file in one atomic step. Both dump with invalid UTF-8 replaced, so a badly encoded field
 * cannot make the dump throw.
 */
#include "cli_records.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/atomic_write.h"
#include "records/update_history.h"
#include "records/upload_report.h"

namespace kad::cli {

namespace {

// Characters, not bytes: a client name may hold accented letters.
std::size_t width(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "José" is 5 bytes but
  // width 4.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

int printHistory(const std::filesystem::path& programDir, int count, bool asJson, std::FILE* out) {
  const auto records = UpdateHistory(programDir).newest(static_cast<std::size_t>(count));
  if (asJson) {
    for (const auto& record : records) {
      // An indent of -1 gives compact JSON, so each record fills exactly one line.
      std::fprintf(out, "%s\n", record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return 0;
  }
  using Row = std::array<std::string, 8>;
  std::vector<Row> rows = {{"Date", "Model", "Link", "Serial number", "Client", "Page set", "Outcome", "Time (s)"}};
  for (const auto& record : records) {
    const HistoryRow row = historyRow(record);
    const std::string outcome = row.reason.empty() ? row.outcome : row.outcome + ": " + row.reason;
    rows.push_back(
        {row.date, row.model, row.link, row.serialNumber, row.client, row.pageSetVersion, outcome, row.seconds});
  }
  // The header row sets the column count, and it also counts toward each column's width.
  const std::size_t columns = rows.front().size();
  std::vector<std::size_t> widths(columns, 0);
  for (const Row& row : rows) {
    for (std::size_t col = 0; col < columns; ++col) widths[col] = std::max(widths[col], width(row[col]));
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t col = 0; col < columns; ++col) {
      line += row[col];
      // Pads each cell to its column's widest cell plus two spaces, but not the last cell, so
      // lines end without trailing spaces; a 4-character cell in a column 7 wide gets 5 spaces.
      if (col + 1 < columns) line += std::string(widths[col] - width(row[col]) + 2, ' ');
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
  // The header row is printed even when there are no records, followed by this note naming the
  // file that was read.
  if (records.empty())
    std::fprintf(out, "(no update recorded in %s)\n", (programDir / "history.jsonl").string().c_str());
  return 0;
}

bool writeReport(const std::filesystem::path& file, const std::optional<UploadResult>& result, int exitCode) {
  // Without a result, a default UploadResult timed at now is reported, so the file still holds a
  // result object beside exitCode.
  UploadResult none;  // a run that ended before its connection began
  none.started = none.ended = std::chrono::system_clock::now();
  nlohmann::json report = resultJson(result.value_or(none));
  report["exitCode"] = exitCode;
  const std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // On failure nothing is thrown; the caller sees false after the message.
  if (platform::writeFileAtomically(file, text)) return true;
  std::fprintf(stderr, "kad-cli: the report could not be written to %s\n", file.string().c_str());
  return false;
}

}  // namespace kad::cli
