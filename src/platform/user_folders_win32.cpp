/*
 * Reads the program's folders from the wide environment, so names outside ASCII survive.
 */
#include "platform/user_folders.h"

#include <cstdlib>

namespace kad::platform {
namespace {

std::filesystem::path variable(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path namedHomeFolder() { return variable(L"KAD_HOME"); }

std::filesystem::path userDataFolder() {
  const auto localData = variable(L"LOCALAPPDATA");
  // An unset or relative LOCALAPPDATA yields the empty path for no folder.
  return localData.is_absolute() ? localData / "KAD" : std::filesystem::path();
}

}  // namespace kad::platform
