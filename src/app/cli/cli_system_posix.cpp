#include "cli_system.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "cli_exit.h"

namespace kad::cli {

namespace {

sigset_t interruptSignal() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  return interrupt;
}

// The second Ctrl+C ends the program in the middle of a line (a progress bar, the echoed ^C):
// the shell's prompt is to start on a line of its own. A plain write: another thread may hold
// the stream's lock.
void endTheTerminalLine() {
  for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
    if (::isatty(fd) == 0) continue;
    [[maybe_unused]] const ssize_t written = ::write(fd, "\n", 1);
    return;
  }
}

}  // namespace

// SIGINT is blocked in every thread but the watcher, which takes it with sigwait.
void prepareInterrupts() {
  const sigset_t interrupt = interruptSignal();
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
}

void watchInterrupts(std::function<void()> onFirst, std::function<void()> beforeExit) {
  std::thread([onFirst = std::move(onFirst), beforeExit = std::move(beforeExit), interrupt = interruptSignal()] {
    int signal = 0;
    if (sigwait(&interrupt, &signal) != 0) return;
    onFirst();
    if (sigwait(&interrupt, &signal) != 0) return;
    endTheTerminalLine();
    beforeExit();
    std::_Exit(kExitInterrupted);
  }).detach();  // it may still be waiting for a signal when the program returns
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

bool sameFile(std::FILE* a, std::FILE* b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(::fileno(a), &first) == 0 && ::fstat(::fileno(b), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool enableColours(std::FILE* stream) { return isTerminal(stream); }

void writeToStandardErrorDirectly(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kad::cli
