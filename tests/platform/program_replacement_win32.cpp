// Windows keeps a running program's file from being overwritten; the updater replaces it anyway.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/process.h"
#include "support/kad_harness.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;

// kad-cli.exe, built beside the tests, waiting for a unit's drive that never comes.
class RunningProgram {
 public:
  // KAD_USB_DRIVES points at a "no-drive" folder beside the program, so the child waits rather
  // than finding a drive. It is cleared again right after CreateProcessW, because the child
  // inherits the environment at creation.
  explicit RunningProgram(const fs::path& program) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\" --link usb --wait-for-unit 60 --timeout 60";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring drives = (program.parent_path() / "no-drive").wstring();
    ::SetEnvironmentVariableW(L"KAD_USB_DRIVES", drives.c_str());
    // The command line is passed as a writable buffer, as CreateProcessW requires. started_ is
    // true only if the process was created, and the destructor and running() rely on it.
    started_ = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                program.parent_path().c_str(), &startup, &process_) != 0;
    ::SetEnvironmentVariableW(L"KAD_USB_DRIVES", nullptr);
  }
  // The process is terminated and waited for before its handles close, so the program has ended
  // before the temporary folder is removed.
  ~RunningProgram() {
    if (!started_) return;
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  // With a zero timeout, the wait returns WAIT_TIMEOUT only while the process is still alive.
  bool running() const { return started_ && ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// Replacing the file of a running program succeeds, the update file is consumed, and the old
// process keeps running. Once the process has ended, the next replacement also clears away the old
// file that was moved aside.
TEST(ProgramReplacement, ARunningProgramIsReplacedAndItsOldFileGoesWithTheNextReplacement) {
  const fs::path built = executablePath().parent_path() / "kad-cli.exe";
  ASSERT_TRUE(fs::exists(built)) << built;
  test::TempDir dir;
  const fs::path program = dir.path() / "kad-main.exe";
  const fs::path update = dir.path() / "kad-main.exe.new";
  fs::copy_file(built, program);
  {
    RunningProgram running(program);
    ASSERT_TRUE(running.running());
    std::ofstream(update, std::ios::binary) << "the new program";
    ASSERT_TRUE(file_access::replaceFile(update, program));
    EXPECT_EQ(test::wholeFile(program), "the new program");
    EXPECT_FALSE(fs::exists(update));
    EXPECT_TRUE(running.running()) << "the old program runs on";
  }
  std::ofstream(update, std::ios::binary) << "the newer program";
  ASSERT_TRUE(file_access::replaceFile(update, program));
  EXPECT_EQ(test::wholeFile(program), "the newer program");
  // Of the program's files only the program is left: nothing moved aside stays once it has ended.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Only names starting with "kad-main.exe" are counted, so a leftover aside copy or update file
    // would show up in the list.
    if (entry.path().filename().wstring().starts_with(L"kad-main.exe")) left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<fs::path>{"kad-main.exe"});
}

// The running program's old file is moved aside as "kad-main.exe.replaced". A start while that
// program still runs keeps the file, and a start after it has ended removes it.
// "kad-updater.exe.replaced" has no program file beside it, so it is kept.
TEST(ProgramReplacement, TheNextStartRemovesTheOldFilesOfReplacedProgramsThatNoLongerRun) {
  const fs::path built = executablePath().parent_path() / "kad-cli.exe";
  test::KadHarness h;
  const fs::path program = h.programDir() / "kad-main.exe";
  const fs::path aside = h.programDir() / "kad-main.exe.replaced";
  fs::copy_file(built, program);
  // Held in an optional so that reset() can end the process partway through the test by running
  // its destructor.
  std::optional<RunningProgram> running(std::in_place, program);
  ASSERT_TRUE(running->running());
  std::ofstream(h.programDir() / "kad-main.exe.new", std::ios::binary) << "the new program";
  ASSERT_TRUE(file_access::replaceFile(h.programDir() / "kad-main.exe.new", program));
  ASSERT_TRUE(fs::exists(aside));
  // The only copy of a program whose replacement failed half-way: nothing to replace it with.
  const fs::path onlyCopy = h.programDir() / "kad-updater.exe.replaced";
  std::ofstream(onlyCopy, std::ios::binary) << "the updater";

  h.startIdle();
  EXPECT_TRUE(fs::exists(aside)) << "the old program runs on";
  running.reset();
  h.main.reset();
  h.startIdle();
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_EQ(test::wholeFile(program), "the new program");
  EXPECT_TRUE(fs::exists(onlyCopy));
}

}  // namespace
}  // namespace kad::platform
