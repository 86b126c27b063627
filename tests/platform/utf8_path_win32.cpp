// The UTF-8 the engine holds meets the UTF-16 of the Win32 calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/removable_drives.h"
#include "platform/utf8_path.h"
#include "support/environment.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;

TEST(Utf8Path, WhatDoesNotConvertBecomesTheReplacementCharacterNotAnError) {
  // An invalid UTF-8 byte (0xFF) becomes U+FFFD in the wide path, and a lone high surrogate
  // (0xD800) becomes the three UTF-8 bytes of U+FFFD, both without an error.
  EXPECT_EQ(pathFromUtf8("a\xFF" "b").native(), L"a\uFFFDb");
  const std::wstring loneSurrogate{L'a', static_cast<wchar_t>(0xD800), L'b'};
  EXPECT_EQ(utf8Of(fs::path(loneSurrogate)), "a\xEF\xBF\xBD" "b");
}

TEST(RemovableDrives, FoldersNamedInTheEnvironmentKeepTheirLetters) {
  // Two folders separated by ';'. The variable is removed before the check, so a failing
  // expectation does not leave it set.
  test::setEnvironment("KAD_USB_DRIVES", "C:\\Páginas Ç;D:\\程序");
  const auto roots = removableDriveRoots();
  test::unsetEnvironment("KAD_USB_DRIVES");
  EXPECT_EQ(roots, (std::vector<fs::path>{fs::path(u8"C:\\Páginas Ç"), fs::path(u8"D:\\程序")}));
}

}  // namespace
}  // namespace kad::platform
