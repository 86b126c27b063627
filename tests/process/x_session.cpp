/*
 * Starts a private Xvfb server, learns its display number through a pipe, and drives windows on it
 * by running xdotool and the import command through a shell with DISPLAY set to that server. Each
 * window operation first searches visible windows by title pattern and acts on the first id found,
 * returning false when none matches and true otherwise, whatever the command then does. Free
 * functions spawn programs with an overridden environment and their output in files, poll for
 * their exit, and pick a TCP port.
 */
#include "process/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/tcp_server.h"

extern char** environ;

namespace kad::test {

XSession::XSession() {
  int fds[2];
  // Without the pipe display_ stays -1, so ok() reports false and callers skip.
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Xvfb's own messages go to /dev/null; only the display number travels back, through the pipe.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child keeps only the write end; -displayfd below tells Xvfb which descriptor number that
  // is.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string fd = std::to_string(fds[1]);
  // With -displayfd Xvfb chooses a free display itself, and -nolisten tcp keeps it to local
  // connections.
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawnp searches PATH for Xvfb; a failed spawn sets server_ to -1 so the read loop below
  // is skipped.
  if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) server_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // Xvfb writes the display number it took once it accepts connections.
  std::string number;
  // The parent's write end is already closed, so if Xvfb ends without writing, read sees end of
  // file instead of blocking.
  char c = 0;
  while (server_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  // For example "1\n" gives display_ 1 and display() ":1"; nothing read leaves display_ at -1.
  if (!number.empty()) display_ = std::stoi(number);
}

XSession::~XSession() {
  // Only a spawned server has a positive pid; it is stopped and reaped before the session goes.
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
  }
}

std::string XSession::run(const std::string& command) const {
  // popen runs this through the shell; standard error is discarded and only standard output is
  // returned.
  const std::string full = "DISPLAY=" + display() + " " + command + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = ::popen(full.c_str(), "r")) {
    // fgets reads at most 255 characters per call, so a longer line arrives in pieces that are
    // appended in order.
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    ::pclose(pipe);
  }
  return output;
}

std::vector<std::string> XSession::windows(const std::string& titlePattern) const {
  // xdotool prints one id per line; reading by whitespace collects them, and no match gives an
  // empty list.
  std::istringstream ids(run("xdotool search --onlyvisible --name '" + titlePattern + "'"));
  std::vector<std::string> result;
  for (std::string id; ids >> id;) result.push_back(id);
  return result;
}

bool XSession::pressKeys(const std::string& titlePattern, const std::string& keys) const {
  const auto found = windows(titlePattern);
  if (found.empty()) return false;
  // Keys is a space-separated list of key names such as "alt+p Return"; --sync waits until the
  // focus has moved, and each key is 100 ms apart.
  run("xdotool windowfocus --sync " + found.front() + " key --delay 100 " + keys);
  return true;
}

bool XSession::typeText(const std::string& titlePattern, const std::string& text) const {
  const auto found = windows(titlePattern);
  // The text is wrapped in single quotes for the shell, so text holding a quote is refused rather
  // than sent.
  if (found.empty() || text.find('\'') != std::string::npos) return false;
  run("xdotool windowfocus --sync " + found.front() + " type --delay 20 '" + text + "'");
  return true;
}

bool XSession::clickAt(const std::string& titlePattern, int x, int y) const {
  const auto found = windows(titlePattern);
  if (found.empty()) return false;
  // The point is relative to the window's top-left corner; click 1 is the left button.
  run("xdotool mousemove --window " + found.front() + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  return true;
}

bool XSession::screenshot(const std::filesystem::path& png) const {
  std::filesystem::create_directories(png.parent_path());
  // The whole root window is captured; success is judged only by the file existing afterwards.
  run("import -window root '" + png.string() + "'");
  return std::filesystem::exists(png);
}

bool XSession::screenshot(const std::string& titlePattern, const std::filesystem::path& png) const {
  const auto found = windows(titlePattern);
  if (found.empty()) return false;
  std::filesystem::create_directories(png.parent_path());
  // An earlier picture is removed first so the exists check below reflects this capture alone.
  std::filesystem::remove(png);
  run("import -window " + found.front() + " '" + png.string() + "'");
  return std::filesystem::exists(png);
}

pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, const std::filesystem::path& output,
                   const std::filesystem::path& errorOutput) {
  std::vector<std::string> env;
  // The parent's environment is copied except for the names being overridden, so for example an
  // inherited DISPLAY=:0 with {"DISPLAY", ":3"} leaves only DISPLAY=:3.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!environment.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv[0] is the program path itself, followed by the given arguments.
  std::vector<std::string> args = {program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The output file is truncated at each start, so it holds only this run.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (errorOutput.empty()) {
    // File actions run in order, so descriptor 1 is already open on the file when 2 is made a copy
    // of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errorOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Standard input from /dev/null means the program never waits on a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // posix_spawn takes the path as given, without a PATH search; -1 tells the caller the start
  // failed.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Polled with WNOHANG every 50 ms; a normal exit gives its code, a process ended by a signal
    // gives 128.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The process is left running and unreaped; the caller decides whether to kill it.
  return -1;
}

std::uint16_t freePort() {
  platform::TcpServer probe;
  std::string error;
  // Listening on port 0 lets the system choose the port; 0 is returned when listening fails.
  return probe.listen(0, error) ? probe.port() : 0;
}

}  // namespace kad::test
