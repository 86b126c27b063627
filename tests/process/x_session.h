#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kad::test {

// A private X server (Xvfb) for the test's windows, operated with xdotool as a person would.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const { return display_ >= 0; }
  std::string display() const { return ":" + std::to_string(display_); }

  // Windows whose title matches the regular expression (xdotool's search).
  std::vector<std::string> windows(const std::string& titlePattern) const;
  // Focuses the first window whose title matches and types the keys ("Return", "F5").
  bool pressKeys(const std::string& titlePattern, const std::string& keys) const;
  // Focuses the first window whose title matches and types the text.
  bool typeText(const std::string& titlePattern, const std::string& text) const;
  // Clicks the left button at a point of the first window whose title matches.
  bool clickAt(const std::string& titlePattern, int x, int y) const;
  // Saves a picture of the whole screen as a PNG file; false when it could not be taken.
  bool screenshot(const std::filesystem::path& png) const;
  // Saves a picture of the first window whose title matches.
  bool screenshot(const std::string& titlePattern, const std::filesystem::path& png) const;

 private:
  std::string run(const std::string& command) const;
  pid_t server_ = -1;
  int display_ = -1;
};

// Starts a program with extra environment variables and its output in a file: standard error
// in `errorOutput` when one is given, else in the same file.
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, const std::filesystem::path& output,
                   const std::filesystem::path& errorOutput = {});
// Waits for the process to end; the exit status, or -1 when it was still running at the deadline.
int waitFor(pid_t pid, std::chrono::milliseconds limit);
// A TCP port nobody listens on now, for a program of one test.
std::uint16_t freePort();

}  // namespace kad::test
