#pragma once
#include <string>
#include <string_view>

namespace kad {

// Case folding of the ASCII letters only: model names, hardware types and file extensions
// are ASCII, and a locale must not change how they compare.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The unit speaks Latin-1; the program keeps UTF-8. A character outside Latin-1 becomes '?'.
std::string latin1FromUtf8(std::string_view utf8);
std::string utf8FromLatin1(std::string_view latin1);

// Every `from` in the text replaced by `to` (a catalog text's {placeholder}).
void replaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace kad
