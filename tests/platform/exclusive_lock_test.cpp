/*
 * Checks that the exclusive lock on a folder has one holder at a time, both within the process and
 * against a forked child, that moving the lock keeps it held, and that it is released once its
 * last owner is destroyed.
 */
#include "platform/exclusive_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace kad::platform {
namespace {

// Whether another process could take the lock now (its exit status says).
bool anotherProcessGetsIt(const std::filesystem::path& path) {
  const pid_t child = ::fork();
  // The child reports through its exit status and leaves with _exit, so its copy of the process
  // runs no exit handlers and flushes no buffered output.
  if (child == 0) ::_exit(ExclusiveLock::tryTake(path) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that did not exit normally counts as not having got the lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ExclusiveLock, OneHolderAtATimeAcrossProcessesUntilItGoes) {
  test::TempDir drive;
  {
    auto held = ExclusiveLock::tryTake(drive.path());
    ASSERT_TRUE(held);
    EXPECT_FALSE(ExclusiveLock::tryTake(drive.path())) << "a second uploader in this process";
    EXPECT_FALSE(anotherProcessGetsIt(drive.path()));
    ExclusiveLock moved = std::move(*held);
    held.reset();
    EXPECT_FALSE(anotherProcessGetsIt(drive.path())) << "a moved lock is still held";
  }
  EXPECT_TRUE(anotherProcessGetsIt(drive.path()));
  // The temporary lock taken here is released at the end of this statement.
  EXPECT_TRUE(ExclusiveLock::tryTake(drive.path()));
  EXPECT_FALSE(ExclusiveLock::tryTake(drive.path() / "missing"));
}

}  // namespace
}  // namespace kad::platform
