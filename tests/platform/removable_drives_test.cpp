/*
 * Tests the removable drive helpers. It covers parsing of mount table text, finding drive roots
 * with the KAD_USB_DRIVES override, reads that bypass cached data, and DeviceDriveWriter's two
 * kinds of write. After each write, it checks that no unwritten page of the file remains in the
 * page cache.
 */
#include "platform/removable_drives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/environment.h"
#include "support/page_cache.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

TEST(RemovableDrives, MountTableLinesAndEscapes) {
  // Octal escapes are decoded, \040 to a space and \134 to a backslash. The "garbage" line and the
  // line whose device number is "x:1" are dropped, so five lines give three entries. The /proc
  // entry with major 0 is kept at this stage.
  const auto entries = parseMountInfo(
      "36 35 8:17 / /media/user/MY\\040UNIT rw,nosuid - vfat /dev/sdb1 rw\n"
      "garbage\n"
      "37 35 x:1 / /bad rw - ext4 /dev/x rw\n"
      "38 35 0:22 / /proc rw - proc proc rw\n"
      "39 35 8:1 / /media/a\\134b rw - ext4 /dev/sda1 rw");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].mountPoint, "/media/user/MY UNIT");
  EXPECT_EQ(entries[0].major, 8u);
  EXPECT_EQ(entries[0].minor, 17u);
  EXPECT_EQ(entries[1].major, 0u);
  EXPECT_EQ(entries[2].mountPoint, "/media/a\\b");
}

TEST(RemovableDrives, EnvironmentListReplacesTheSearchInItsOrder) {
  // The list is split on ':', the empty element between "::" is skipped, and the given order is
  // kept.
  test::setEnvironment("KAD_USB_DRIVES", "/z/unit::/a/stick");
  EXPECT_EQ(removableDriveRoots(), (std::vector<std::filesystem::path>{"/z/unit", "/a/stick"}));
  test::unsetEnvironment("KAD_USB_DRIVES");
  // Without it, whatever this machine has; never a pseudo filesystem.
  for (const auto& root : removableDriveRoots()) EXPECT_NE(root, "/proc");
}

TEST(RemovableDrives, UncachedReadsSeeTheFileAsItIsNow) {
  test::TempDir dir;
  const auto file = dir.path() / "firmware.bin";
  std::string bytes(10000, 'x');
  bytes[0] = '\xF0';
  std::ofstream(file, std::ios::binary) << bytes;
  // The limit of 20480 is larger than the file, so all 10000 bytes come back. The later call with
  // 8 returns only 8.
  auto data = readUncached(file, 20480);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), 10000u);
  EXPECT_EQ((*data)[0], 0xF0);
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // This changes the first byte in place, and the next read must see the new 0 rather than the
    // earlier 0xF0.
    out.put('\0');
  }
  data = readUncached(file, 8);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), 8u);
  EXPECT_EQ((*data)[0], 0);
  EXPECT_FALSE(readUncached(dir.path() / "missing", 8));
  EXPECT_FALSE(readUncached(dir.path(), 8));  // a folder reads as an error
}

using Bytes = std::vector<std::uint8_t>;

Bytes wholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The unit reads its file from its own storage: a write is done when no page of the file is
// left in this PC's cache, whichever way it went (direct, or written and synced).
void expectOnTheDevice(const std::filesystem::path& file) {
  // Where the page cache cannot be inspected, the check is skipped rather than failed.
  const test::PageCache cache(file);
  if (cache.canTell()) {
    EXPECT_EQ(test::PageCache::unwrittenPages(file), 0) << "pages left in the cache";
  }
}

TEST(DriveWriter, ARecordOverwritesTheStartOfTheFileAndReachesTheDevice) {
  struct Case {
    std::size_t fileBytes;
    std::size_t recordBytes;
  };
  // Inside one block, across blocks, a file shorter than a block, a record longer than the file.
  for (const Case& c : {Case{20480, 3}, Case{20480, 8208}, Case{100, 3}, Case{100, 300}}) {
    SCOPED_TRACE(std::to_string(c.fileBytes) + " " + std::to_string(c.recordBytes));
    test::TempDir dir;
    const auto file = dir.path() / "firmware.bin";
    std::ofstream(file, std::ios::binary) << std::string(c.fileBytes, 'x');
    Bytes record(c.recordBytes);
    // Bytes follow (i*7+1) mod 256, so each position differs from its neighbours and from the 'x'
    // filler.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 1);
    DeviceDriveWriter drive;
    ASSERT_TRUE(drive.overwriteStart(file, record));
    expectOnTheDevice(file);
    Bytes expected(std::max(c.fileBytes, c.recordBytes), 'x');
    std::copy(record.begin(), record.end(), expected.begin());
    EXPECT_EQ(wholeFile(file), expected);
  }
  test::TempDir dir;
  DeviceDriveWriter drive;
  // A missing file is refused and never created, and a folder is refused as well.
  EXPECT_FALSE(drive.overwriteStart(dir.path() / "gone.bin", Bytes{1}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.bin")) << "never created";
  EXPECT_FALSE(drive.overwriteStart(dir.path(), Bytes{1}));
}

TEST(DriveWriter, AnImageReplacesTheWholeFileAndReachesTheDevice) {
  test::TempDir dir;
  const auto file = dir.path() / "firmware.bin";
  std::ofstream(file, std::ios::binary) << std::string(600000, 'x');
  const Bytes image(8192, 0x42);
  DeviceDriveWriter drive;
  // The 600000-byte file shrinks to the 8192-byte image, so nothing of the old contents is left
  // past its end.
  ASSERT_TRUE(drive.replaceContents(file, image));
  expectOnTheDevice(file);
  EXPECT_EQ(wholeFile(file), image);
  EXPECT_FALSE(drive.replaceContents(dir.path() / "no-such-folder" / "firmware.bin", image));
}

}  // namespace
}  // namespace kad::platform
