#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

namespace kad::platform {

// A write in progress is "<name>.tmp<process id>" next to its target.
inline constexpr std::string_view kTemporaryInfix = ".tmp";

// Writes the whole text next to the target and renames it over the target once its bytes are on
// the disk, so a power cut or a crash leaves the old file or the new one, never a part of one.
// `diskSync` replaces the sync to disk (a test's failing disk). False when anything failed; the
// temporary file is then gone.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         const std::function<bool(int)>& diskSync = {});

}  // namespace kad::platform
