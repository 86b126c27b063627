#pragma once
#include <filesystem>

namespace kad::platform {

// The folders a user keeps a program's own files in, as the environment tells them. Each is
// empty when the environment names none.

// The folder environment KAD_HOME names: where the user wants the program's files, whatever
// the program folder allows.
std::filesystem::path namedHomeFolder();
// The user's own data folder for this program: $XDG_DATA_HOME/kad (by default
// ~/.local/share/kad) on Linux, %LOCALAPPDATA%\KAD on Windows.
std::filesystem::path userDataFolder();

}  // namespace kad::platform
