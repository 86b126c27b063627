// Archives made with Info-ZIP's zip program, as the maker's server holds them. Linux only: the
// tests run on Windows make none.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace kad::test {

void makeZipWithZipProgram(const std::filesystem::path& archive, const std::vector<ZipMember>& members) {
  // Members are named relative to a folder inside the staging folder, so that a name
  // like "../evil" is stored as it stands (zip keeps such names).
  TempDir staging;
  const auto inner = staging.path() / "inner";
  std::filesystem::create_directories(inner);
  std::vector<std::string> arguments = {"zip", "-q", "-X", archive.string()};
  for (const auto& member : members) {
    const auto file = inner / member.name;
    writeWholeFile(file, member.content);
    ::chmod(file.c_str(), member.mode);
    arguments.push_back(member.name);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(inner.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execvp("zip", argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("zip failed for " + archive.string());
}

}  // namespace kad::test
