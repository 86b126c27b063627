#include "platform/user_folders.h"

#include <cstdlib>

namespace kad::platform {
namespace {

std::filesystem::path variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path namedHomeFolder() { return variable("KAD_HOME"); }

std::filesystem::path userDataFolder() {
  // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
  const auto dataHome = variable("XDG_DATA_HOME");
  if (dataHome.is_absolute()) return dataHome / "kad";
  const auto home = variable("HOME");
  if (home.is_absolute()) return home / ".local" / "share" / "kad";
  return {};
}

}  // namespace kad::platform
