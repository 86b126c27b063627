// Folder names outside ASCII, from the engine's UTF-8 text to the disk and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;

TEST(Utf8Path, AFolderNamedInUtf8HasThatNameOnTheDiskAndReadsBackTheSame) {
  const std::string name = "Páginas Ç 程序";
  // The system's own spelling of those letters (UTF-16 on Windows, the UTF-8 bytes on Linux).
  const fs::path onDisk(u8"Páginas Ç 程序");
  test::TempDir dir;
  ASSERT_TRUE(fs::create_directory(dir.path() / pathFromUtf8(name)));
  std::vector<fs::path> listed;
  for (const auto& entry : fs::directory_iterator(dir.path())) listed.push_back(entry.path().filename());
  ASSERT_EQ(listed, std::vector<fs::path>{onDisk});
  EXPECT_EQ(utf8Of(listed.front()), name);
}

}  // namespace
}  // namespace kad::platform
