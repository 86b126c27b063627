#pragma once
#include <string>
#include <string_view>

namespace kad::platform {

// UTF-8 to and from the UTF-16 of the Win32 calls (U+FFFD for what does not convert).
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace kad::platform
