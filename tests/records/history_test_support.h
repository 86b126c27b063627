/*
 * Helpers shared by the update-history tests. updateOf builds a completed upload result that
 * carries a given serial number, and fileText reads a whole file's bytes. serialsOf takes the
 * serial numbers out of records read back, and linesOf splits file text so tests can count and
 * parse the history file line by line.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/update_history.h"

namespace kad {

inline UploadResult updateOf(const std::string& serialNumber) {
  UploadResult result;
  result.model = "RQV527E1";
  result.link = "USB";
  result.outcome = UploadOutcome::Completed;
  result.unitAsRead = {"ACME", serialNumber, "pf"};
  result.unitAsWritten = result.unitAsRead;
  result.uploadStarted = true;
  // started and ended come from one now() reading, so a record built here spans no time.
  result.started = result.ended = std::chrono::system_clock::now();
  return result;
}

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> serialsOf(const std::vector<nlohmann::json>& records) {
  std::vector<std::string> serials;
  for (const auto& record : records) serials.push_back(record["unitAsRead"]["serialNumber"].get<std::string>());
  return serials;
}

// Every line of a file's text, the last one whether it ends or not.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass takes the text up to the next '\n' and resumes one past it, so "a\nb" gives "a" and
  // "b", and "a\n" gives only "a".
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // A last line with no '\n', such as a torn write, is still returned, while a trailing newline
  // adds no empty line and an empty text gives no lines.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace kad
