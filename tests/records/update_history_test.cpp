#include "records/update_history.h"

#include <gtest/gtest.h>

#include "records/history_test_support.h"
#include "records/upload_report.h"
#include "support/temp_dir.h"

namespace kad {
namespace {

TEST(UpdateHistory, KeepsOnlyUpdatesThatReachedAUnitNewestLast) {
  test::TempDir dir;
  UpdateHistory history(dir.path());
  UploadResult notFound;
  notFound.reason = FailureReason::UnitNotFound;
  ASSERT_TRUE(history.record(notFound));
  for (const char* serial : {"1", "2", "3"}) ASSERT_TRUE(history.record(updateOf(serial)));

  EXPECT_EQ(serialsOf(history.newest(20)), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(serialsOf(history.newest(2)), (std::vector<std::string>{"2", "3"}));
  EXPECT_TRUE(history.newest(0).empty());
  EXPECT_EQ(linesOf(fileText(dir.path() / "history.jsonl")).size(), 3u);
}

// A power cut in the middle of a write leaves a line without its end: reading skips it, and the
// next update's line still stands on its own instead of being glued to the torn one.
TEST(UpdateHistory, TornLastLineIsSkippedAndTheNextLineStandsAlone) {
  test::TempDir dir;
  UpdateHistory history(dir.path());
  ASSERT_TRUE(history.record(updateOf("1")));
  {
    std::ofstream torn(dir.path() / "history.jsonl", std::ios::app | std::ios::binary);
    torn << R"({"schema":1,"model":"RQV5)";
  }
  EXPECT_EQ(serialsOf(history.newest(20)), (std::vector<std::string>{"1"}));

  ASSERT_TRUE(history.record(updateOf("2")));
  EXPECT_EQ(serialsOf(history.newest(20)), (std::vector<std::string>{"1", "2"}));
  const auto lines = linesOf(fileText(dir.path() / "history.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], R"({"schema":1,"model":"RQV5)") << "the torn line is kept as it was, never rewritten";
}

TEST(UpdateHistory, RollsOverAtItsLimitKeepingTheNewestInTheRolledFile) {
  test::TempDir dir;
  const auto lineSize = resultJson(updateOf("10")).dump().size() + 1;
  UpdateHistory history(dir.path(), lineSize * 3);  // three lines a file
  for (int serial = 10; serial < 17; ++serial) ASSERT_TRUE(history.record(updateOf(std::to_string(serial))));

  // 10, 11, 12 went in the first file; 13, 14, 15 rolled it over; 16 rolled over again.
  EXPECT_EQ(linesOf(fileText(dir.path() / "history.jsonl")).size(), 1u);
  EXPECT_EQ(linesOf(fileText(dir.path() / "history.1.jsonl")).size(), 3u);
  EXPECT_EQ(serialsOf(history.newest(20)), (std::vector<std::string>{"13", "14", "15", "16"}));
  EXPECT_EQ(serialsOf(history.newest(2)), (std::vector<std::string>{"15", "16"}));
}

}  // namespace
}  // namespace kad
