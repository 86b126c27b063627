/*
 * Serialises all console output through one mutex, so a progress line redrawn on standard error
 * never mixes with the whole lines written to standard output. Every print clears the progress
 * line first, prompt keeps redraws off while it waits for input, and finish stops them for good.
 * Colours, progress and the shared-file check are fixed once, in the constructor, from the
 * streams.
 */
#include "cli_terminal.h"

#include <iostream>

#include "cli_system.h"

namespace kad::cli {
namespace {

// A carriage return followed by erase-to-end-of-line leaves the cursor at column 0 on a blank
// line.
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

Terminal::Terminal(std::FILE* out, std::FILE* err)
    : out_(out),
      err_(err),
      colours_(enableColours(out)),
      showsProgress_(isTerminal(err)),
      errorStreamIsOutput_(sameFile(out, err)) {}

void Terminal::clearProgressLocked() {
  // An empty shownProgress_ means nothing is drawn, so nothing is written when progress is off.
  if (shownProgress_.empty()) return;
  std::fputs(kClearLine, err_);
  std::fflush(err_);
  shownProgress_.clear();
}

void Terminal::printLine(const std::string& line, const char* colour) {
  std::lock_guard lock(mutex_);
  clearProgressLocked();
  if (colour) std::fprintf(out_, "%s%s\033[0m\n", colour, line.c_str());
  else std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void Terminal::printMessage(const std::string& title, const std::string& text, bool error) {
  std::lock_guard lock(mutex_);
  clearProgressLocked();
  std::fprintf(out_, "[%s] %s\n", title.c_str(), text.c_str());
  std::fflush(out_);
  if (error && !errorStreamIsOutput_) {
    std::fprintf(err_, "[%s] %s\n", title.c_str(), text.c_str());
    std::fflush(err_);
  }
}

void Terminal::printError(const std::string& line) {
  if (errorStreamIsOutput_) return;
  std::lock_guard lock(mutex_);
  clearProgressLocked();
  std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
}

std::optional<std::string> Terminal::prompt(const std::string& question) {
  // When standard input is not a terminal, the question is not even printed.
  if (!standardInputIsTerminal()) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    clearProgressLocked();
    prompting_ = true;
    std::fputs(question.c_str(), out_);
    std::fflush(out_);
  }
  std::string line;
  const bool answered = static_cast<bool>(std::getline(std::cin, line));
  std::lock_guard lock(mutex_);
  prompting_ = false;
  // End of input or a read error also yields nothing.
  if (!answered) return std::nullopt;
  return line;
}

void Terminal::showProgress(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!showsProgress_ || prompting_ || finished_ || text == shownProgress_) return;
  const auto now = std::chrono::steady_clock::now();
  // With a 100 ms interval, a draw at 0 ms followed by new text at 60 ms is dropped; the caller's
  // next refresh draws it.
  if (now - lastDraw_ < kMinRedrawInterval) return;
  std::fprintf(err_, "%s%s", kClearLine, text.c_str());
  std::fflush(err_);
  shownProgress_ = text;
  lastDraw_ = now;
}

void Terminal::finish() {
  std::lock_guard lock(mutex_);
  clearProgressLocked();
  // finished_ is set after clearing, so no later showProgress draws again.
  finished_ = true;
}

}  // namespace kad::cli
