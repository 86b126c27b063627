/*
 * POSIX paths are plain bytes, so both conversions pass text through unchanged.
 */
#include "platform/utf8_path.h"

namespace kad::platform {

std::filesystem::path pathFromUtf8(std::string_view text) { return std::filesystem::path(text); }

std::string utf8Of(const std::filesystem::path& path) { return path.native(); }

}  // namespace kad::platform
