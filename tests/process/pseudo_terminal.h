#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kad::test {

struct TerminalRun {
  int exitStatus = -1;  // -1: still running at the limit (then stopped)
  std::string output;   // every byte the program wrote, standard output and error together
};

// Runs a program with its standard output and error on a pseudo-terminal (raw, so the bytes
// arrive as written) and standard input from /dev/null, collecting the output until it ends.
TerminalRun runOnPseudoTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment, std::chrono::milliseconds limit);

}  // namespace kad::test
