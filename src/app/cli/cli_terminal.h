#pragma once
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace kad::cli {

// kad-cli's output: whole lines on standard output and, when standard error is a terminal, one
// progress line there that is redrawn in place. A line never lands after the progress text: the
// progress line is cleared first, and drawn again at the next refresh.
class Terminal {
 public:
  Terminal(std::FILE* out, std::FILE* err);

  bool colours() const { return colours_; }
  bool showsProgress() const { return showsProgress_; }

  // A line on standard output, in the given colour (an escape sequence) when there is one.
  void printLine(const std::string& line, const char* colour = nullptr);
  // A message box. Errors go to standard error as well, unless it is the same file as
  // standard output.
  void printMessage(const std::string& title, const std::string& text, bool error);
  // A line on standard error only, unless it is the same file as standard output (where the
  // line has been printed already).
  void printError(const std::string& line);
  // Asks on the terminal and reads the answer; nothing when standard input is not a terminal.
  // No progress is drawn while the question waits.
  std::optional<std::string> prompt(const std::string& question);

  // Shows the progress text when it differs from what the line shows and the last draw is at
  // least kMinRedrawInterval old; a caller refreshes it regularly.
  void showProgress(const std::string& text);
  // Clears the progress line for good: the run's last lines say how it ended.
  void finish();

  static constexpr std::chrono::milliseconds kMinRedrawInterval{100};

 private:
  void clearProgressLocked();

  std::FILE* out_;
  std::FILE* err_;
  const bool colours_;
  const bool showsProgress_;
  const bool errorStreamIsOutput_;
  std::mutex mutex_;
  bool prompting_ = false;
  bool finished_ = false;
  std::string shownProgress_;  // what the progress line shows now; empty when it is cleared
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace kad::cli
