/*
 * Converts between UTF-8 and UTF-16 with two calls each: one without a buffer measures the result,
 * the next fills a string of that length.
 */
#include <windows.h>

#include "platform/utf8_path.h"
#include "platform/wide_text_win32.h"

namespace kad::platform {

std::wstring wideFromUtf8(std::string_view text) {
  // Empty text returns early, since the measuring call rejects a zero length.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The wide string becomes the native path as is, bypassing any code-page conversion.
std::filesystem::path pathFromUtf8(std::string_view text) { return std::filesystem::path(wideFromUtf8(text)); }

std::string utf8Of(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

}  // namespace kad::platform
