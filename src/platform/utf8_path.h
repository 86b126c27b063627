#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kad::platform {

// Paths to and from the UTF-8 text the engine holds (file names in messages, folders written in
// an INI file). On Windows, std::filesystem::path's own std::string conversions take each byte
// for a character of its own, which garbles every letter outside ASCII; these convert UTF-8 to
// the system's UTF-16 and back. Bytes that are not UTF-8, or UTF-16 that names no character,
// become U+FFFD rather than an exception. On Linux a path is its bytes.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Of(const std::filesystem::path& path);

}  // namespace kad::platform
