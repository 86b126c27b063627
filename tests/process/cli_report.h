#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

namespace kad::test {

// The JSON of kad-cli's --report; null when the file is missing or is not JSON.
inline nlohmann::json readReport(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return nullptr;
  return nlohmann::json::parse(in, nullptr, false);
}

// The fields every report holds, whatever the ending.
inline void expectReportOf(const nlohmann::json& report, int exitCode, const std::string& outcome,
                           const std::string& reason, const std::string& link) {
  ASSERT_TRUE(report.is_object()) << report;
  EXPECT_EQ(report["schema"], 1);
  EXPECT_EQ(report["exitCode"], exitCode);
  EXPECT_EQ(report["outcome"], outcome);
  EXPECT_EQ(report["reason"], reason);
  EXPECT_EQ(report["link"], link);
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(report.value("started", ""), iso)) << report["started"];
  EXPECT_TRUE(std::regex_match(report.value("ended", ""), iso)) << report["ended"];
  EXPECT_LE(report.value("started", ""), report.value("ended", ""));
  EXPECT_GE(report.value("seconds", -1.0), 0.0);
}

// The lines of the output after the summary's first line: the summary is printed last.
inline std::string summaryAtTheEnd(const std::string& output) {
  const auto at = output.rfind("--- Update summary ---");
  return at == std::string::npos ? std::string() : output.substr(at);
}

}  // namespace kad::test
