#include "cli_system.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "cli_exit.h"

namespace kad::cli {

namespace {

// Set once before the handler is installed; the console calls the handler on a thread of its own.
std::function<void()> firstInterrupt, beforeInterruptExit;
std::atomic<int> interruptsSeen{0};

// The second Ctrl+C ends the program in the middle of a line (a progress bar): the prompt is to
// start on a line of its own. A plain write: another thread may hold the stream's lock.
void endTheConsoleLine() {
  for (const int fd : {2, 1}) {
    if (::_isatty(fd) == 0) continue;
    ::_write(fd, "\n", 1);
    return;
  }
}

BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interruptsSeen++ == 0) {
    firstInterrupt();
  } else {
    endTheConsoleLine();
    beforeInterruptExit();
    std::_Exit(kExitInterrupted);
  }
  return TRUE;
}

HANDLE handleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))); }

}  // namespace

// The console calls a handler on a thread of its own: nothing to prepare.
void prepareInterrupts() {}

void watchInterrupts(std::function<void()> onFirst, std::function<void()> beforeExit) {
  firstInterrupt = std::move(onFirst);
  beforeInterruptExit = std::move(beforeExit);
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

bool standardInputIsTerminal() { return isTerminal(stdin); }

void writeToStandardErrorDirectly(std::string_view text) {
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  while (!text.empty() && ::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written > 0) {
    text.remove_prefix(written);
  }
}

bool sameFile(std::FILE* a, std::FILE* b) {
  HANDLE first = handleOf(a);
  HANDLE second = handleOf(b);
  // Both on the console: the same screen.
  if (::GetFileType(first) == FILE_TYPE_CHAR && ::GetFileType(second) == FILE_TYPE_CHAR) {
    return isTerminal(a) && isTerminal(b);
  }
  BY_HANDLE_FILE_INFORMATION one{};
  BY_HANDLE_FILE_INFORMATION other{};
  return ::GetFileInformationByHandle(first, &one) && ::GetFileInformationByHandle(second, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

bool enableColours(std::FILE* stream) {
  if (!isTerminal(stream)) return false;
  HANDLE console = handleOf(stream);
  DWORD mode = 0;
  return ::GetConsoleMode(console, &mode) &&
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
}

}  // namespace kad::cli
