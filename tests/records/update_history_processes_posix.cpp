// The history file with appenders in other processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "records/history_test_support.h"
#include "support/temp_dir.h"

namespace kad {
namespace {

// Appenders in other processes: each child appends its lines and ends; a child killed in the
// middle of its appends loses at most the line it was writing.
pid_t appendInChild(const std::filesystem::path& dir, const std::string& prefix, int count) {
  const pid_t child = ::fork();
  if (child == 0) {
    UpdateHistory history(dir);
    for (int i = 0; i < count; ++i) {
      if (!history.record(updateOf(prefix + std::to_string(i)))) ::_exit(1);
    }
    ::_exit(0);
  }
  return child;
}

int exitStatusOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(UpdateHistory, TwoProcessesAppendingAtOnceBothLandWhole) {
  test::TempDir dir;
  const pid_t first = appendInChild(dir.path(), "a", 200);
  const pid_t second = appendInChild(dir.path(), "b", 200);
  ASSERT_EQ(exitStatusOf(first), 0);
  ASSERT_EQ(exitStatusOf(second), 0);

  const auto lines = linesOf(fileText(dir.path() / "history.jsonl"));
  ASSERT_EQ(lines.size(), 400u);
  int fromFirst = 0;
  for (const std::string& line : lines) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(record.is_object()) << line;
    fromFirst += record["unitAsRead"]["serialNumber"].get<std::string>().starts_with("a");
  }
  EXPECT_EQ(fromFirst, 200);
}

TEST(UpdateHistory, KillingAnAppenderLosesAtMostTheLineBeingWritten) {
  test::TempDir dir;
  const auto file = dir.path() / "history.jsonl";
  const pid_t appender = appendInChild(dir.path(), "k", 50);
  // Killed once it has written some of its lines (it may have written all of them by then).
  int status = 0;
  while (linesOf(fileText(file)).size() < 5 && ::waitpid(appender, &status, WNOHANG) == 0) std::this_thread::yield();
  ::kill(appender, SIGKILL);
  ::waitpid(appender, &status, 0);

  const auto lines = linesOf(fileText(file));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto record = nlohmann::json::parse(lines[i], nullptr, false);
    ASSERT_TRUE(record.is_object()) << "line " << i << ": " << lines[i];
    EXPECT_EQ(record["unitAsRead"]["serialNumber"], "k" + std::to_string(i)) << "in the order written";
  }
  UpdateHistory history(dir.path());
  ASSERT_TRUE(history.record(updateOf("after")));
  const auto records = history.newest(100);
  ASSERT_GE(records.size(), 5u);
  EXPECT_EQ(records.back()["unitAsRead"]["serialNumber"], "after");
}

}  // namespace
}  // namespace kad
