/*
 * Runs a program with its output and errors on a new pseudo-terminal in raw mode and its input
 * from /dev/null, and collects what it writes until it ends or the time limit passes. The child's
 * environment is the test's own, with the given variables replacing any of the same name. A run
 * whose setup or start fails comes back as a default TerminalRun.
 */
#include "process/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace kad::test {
namespace {

// An entry is dropped when its name (the text before the first '=') is among the extras, so each
// variable appears once: PATH=/bin with extra PATH=/x leaves only PATH=/x.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!extra.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// The pointers point into the strings' own buffers, so the strings must outlive the array and stay
// unchanged; the final null ends the list as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

TerminalRun runOnPseudoTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment, std::chrono::milliseconds limit) {
  TerminalRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  const std::string slavePath = ::ptsname(master);
  const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  // Raw mode turns off echo and newline translation, so the output holds the bytes exactly as the
  // program wrote them.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);

  std::vector<std::string> args = {program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  auto env = environmentWith(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  // The child closes its copy of the master.
  posix_spawn_file_actions_addclose(&actions, master);
  pid_t pid = -1;
  const bool started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers(args).data(),
                                     pointers(env).data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  if (!started) {
    ::close(master);
    return run;
  }

  // Reads until the program has ended and its last bytes are drained.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  for (;;) {
    pollfd watch{master, POLLIN, 0};
    // Each wait lasts at most 50 ms so that exit and deadline are checked between reads; a read
    // that brings data goes straight back to reading.
    if (::poll(&watch, 1, 50) > 0 && (watch.revents & POLLIN)) {
      char buffer[4096];
      const auto got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
    }
    if (ended) break;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // A program ended by a signal reports 128.
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      // The next pass reads what is still buffered and stops once nothing comes.
      ended = true;  // one more pass drains what is left
    } else if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
  }
  ::close(master);
  return run;
}

}  // namespace kad::test
