#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The wait for a unit to take its record wakes on the drive's change notice.
TEST(FolderChange, AWaitEndsWhenAFileInTheFolderChangesAndLastsItsTimeOtherwise) {
  test::TempDir dir;
  const auto started = Clock::now();
  auto waiting = std::async(std::launch::async, [&] { return waitForFolderChange(dir.path(), 60s); });
  // Written until the wait has seen it: a write before its watch began is not a change it sees.
  for (int write = 0; waiting.wait_for(1ms) != std::future_status::ready; ++write) {
    std::ofstream(dir.path() / "record.bin", std::ios::binary) << write;
  }
  EXPECT_TRUE(waiting.get());
  EXPECT_LT(Clock::now() - started, 30s);

  const auto quiet = Clock::now();
  EXPECT_TRUE(waitForFolderChange(dir.path(), 100ms));
  EXPECT_GE(Clock::now() - quiet, 100ms) << "nothing changed";

  const auto absent = Clock::now();
  EXPECT_FALSE(waitForFolderChange(dir.path() / "gone", 60s)) << "a folder that cannot be watched";
  EXPECT_LT(Clock::now() - absent, 30s);
}

}  // namespace
}  // namespace kad::platform
