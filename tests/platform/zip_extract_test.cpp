/*
 * Tests extractZip, which unpacks an archive into a target folder and reports entries written,
 * refused, damaged and failed, along with flags such as opened, tooLarge and noRoom. The archives
 * come from the zip program or from libzip through test helpers, and some are then altered in
 * place: an entry damaged, the file cut in half, or the unpacked sizes in the central directory
 * rewritten. The tests expect the target to change only when every entry can be written. A
 * refused, damaged or oversized archive leaves the old folder as it was, and a leftover
 * '.kad-unpacking' staging folder is removed, not installed. ZipLimits lets a test lower the byte
 * limit or replace the free-space query.
 */
#include "platform/zip_extract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/libzip_archive.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

using test::makeZipWithLibzip;
using test::makeZipWithZipProgram;
using test::readWholeFile;
using test::TempDir;
using test::writeWholeFile;
namespace fs = std::filesystem;

// Each test gets a fresh temporary root; target lies two levels down in folders that do not exist
// until something creates them.
class ZipExtractTest : public ::testing::Test {
 protected:
  TempDir root;
  fs::path archive = root.path() / "p.zip";
  fs::path target = root.path() / "out" / "HARD_A";
};

TEST_F(ZipExtractTest, UnpacksFoldersOverwritesAndKeepsTheProgramBit) {
  writeWholeFile(target / "page0.tag", "old");
  // Only kad-main is given mode 0755; the checks below expect its owner-execute bit kept and
  // page0.tag without one.
  makeZipWithZipProgram(archive, {{"page0.tag", "new page"}, {"sub/deeper/page1.tag", "p1"}, {"kad-main", "#!", 0755}});

  const auto report = extractZip(archive, target);
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.written, 3);
  EXPECT_EQ(readWholeFile(target / "page0.tag"), "new page");
  EXPECT_EQ(readWholeFile(target / "sub" / "deeper" / "page1.tag"), "p1");
  EXPECT_TRUE((fs::status(target / "kad-main").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_TRUE((fs::status(target / "page0.tag").permissions() & fs::perms::owner_exec) == fs::perms::none);
}

TEST_F(ZipExtractTest, EntriesLeavingTheFolderWriteNothingOutside) {
  // One entry that leaves the folder with '..' refuses the whole archive: the good entry is not
  // written either, and target is never created.
  makeZipWithZipProgram(archive, {{"../evil", "bad"}, {"good.tag", "ok"}});
  auto report = extractZip(archive, target);
  EXPECT_EQ(report.refused, 1);
  EXPECT_FALSE(report.ok());
  EXPECT_TRUE(report.archiveAtFault());
  EXPECT_FALSE(fs::exists(target.parent_path() / "evil"));
  EXPECT_FALSE(fs::exists(target)) << "a refused archive puts nothing in place, not even its good entries";

  const fs::path outside = root.path() / "absolute-evil";
  // An absolute path, a path that climbs out through a subfolder, and a drive-letter path; all
  // three must be refused and nothing written.
  makeZipWithLibzip(archive, {{outside.string(), "bad"}, {"a/../../evil2", "bad"}, {"C:\\evil3", "bad"}});
  report = extractZip(archive, target);
  EXPECT_EQ(report.refused, 3);
  EXPECT_EQ(report.written, 0);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(target.parent_path() / "evil2"));
}

TEST_F(ZipExtractTest, LinksInTheArchiveOrInTheFolderAreNotFollowed) {
  makeZipWithLibzip(archive, {{"link", "/etc"}}, true);
  auto report = extractZip(archive, target);
  EXPECT_EQ(report.refused, 1);
  // symlink_status does not follow links, so this also shows that no dangling link was left where
  // the refused entry would go.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "link")));

  const fs::path elsewhere = root.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Links planted inside target: planted points to a folder outside it, leaf.tag to a file outside
  // it.
  fs::create_directories(target);
  fs::create_directory_symlink(elsewhere, target / "planted");
  fs::create_symlink(elsewhere / "leaf", target / "leaf.tag");
  makeZipWithZipProgram(archive, {{"planted/file", "bad"}, {"leaf.tag", "fine"}});
  // Writing planted/file would go through the folder link, so the archive fails as a whole:
  // elsewhere stays empty and leaf.tag is still the link.
  report = extractZip(archive, target);
  EXPECT_FALSE(report.ok());
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::is_symlink(target / "leaf.tag")) << "nothing moves while one entry cannot go to its place";

  const fs::path leafOnly = root.path() / "leaf.zip";
  makeZipWithZipProgram(leafOnly, {{"leaf.tag", "fine"}});
  // With no entry under planted, this archive succeeds.
  EXPECT_TRUE(extractZip(leafOnly, target).ok());
  // The link was replaced by the file, not written through.
  EXPECT_FALSE(fs::is_symlink(target / "leaf.tag"));
  EXPECT_EQ(readWholeFile(target / "leaf.tag"), "fine");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ZipExtractTest, SomethingThatIsNoArchiveIsReported) {
  writeWholeFile(archive, "<html><body>Error 404</body></html>");
  // An HTML error page is not an archive, so opened is false and the archive is blamed; a missing
  // file also gives opened false.
  EXPECT_FALSE(extractZip(archive, target).opened);
  EXPECT_TRUE(extractZip(archive, target).archiveAtFault());
  EXPECT_FALSE(extractZip(root.path() / "missing.zip", target).opened);
}

// Rewrites the unpacked size every entry declares in the central directory.
void declareSize(const fs::path& archive, std::uint32_t size) {
  std::string bytes = readWholeFile(archive);
  const std::string signature("PK\x01\x02", 4);
  // Each central directory header starts with that 4-byte signature; the next search starts 4
  // bytes on so the same header is not found again.
  for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
    // Writes size as 4 bytes, low byte first, at offset 24 of the header, where the unpacked size
    // is kept; 10 becomes 0A 00 00 00. Local headers are left as they are.
    for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>(size >> (8 * i));
  }
  writeWholeFile(archive, bytes);
}

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  // Full paths, sorted because recursive_directory_iterator gives no fixed order; folders are
  // listed too, so a leftover staging folder would show.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ZipExtractTest, ADamagedEntryLeavesTheOldFolderByteForByte) {
  // 22 pages holding 'old', against an archive that would replace all 22 with 300 'n' bytes, one
  // of them damaged.
  for (int page = 0; page <= 21; ++page) writeWholeFile(target / ("page" + std::to_string(page) + ".tag"), "old");
  std::vector<test::ZipMember> members;
  for (int page = 0; page <= 21; ++page) members.push_back({"page" + std::to_string(page) + ".tag", std::string(300, 'n')});
  makeZipWithZipProgram(archive, members);
  test::damageZipEntry(archive, "page12.tag");
  const auto before = listing(target);

  const auto report = extractZip(archive, target);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.damaged, 1);
  EXPECT_EQ(report.failed, 0) << "the disk took every byte it was given";
  EXPECT_TRUE(report.archiveAtFault());
  EXPECT_EQ(report.written, 0);
  EXPECT_EQ(listing(target), before) << "the staging folder goes";
  for (int page = 0; page <= 21; ++page) EXPECT_EQ(readWholeFile(target / ("page" + std::to_string(page) + ".tag")), "old");

  // A cut archive is refused the same way.
  fs::remove(archive);
  makeZipWithZipProgram(archive, members);
  const std::string whole = readWholeFile(archive);
  // Keeping only the first half loses the end of the archive, where its central directory lies.
  writeWholeFile(archive, whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(extractZip(archive, target).ok());
  EXPECT_EQ(listing(target), before);
}

TEST_F(ZipExtractTest, AStagingFolderLeftByAKilledRunIsClearedAndNeverInstalled) {
  // A staging folder with a half-written page, as a killed run would leave. After a successful run
  // only page0.tag may remain, so both that folder and page3.tag must be gone.
  writeWholeFile(target / ".kad-unpacking" / "page3.tag", "half");
  makeZipWithZipProgram(archive, {{"page0.tag", "new"}});
  EXPECT_TRUE(extractZip(archive, target).ok());
  EXPECT_EQ(listing(target), std::vector<std::string>{(target / "page0.tag").string()});
}

TEST_F(ZipExtractTest, ArchivesTooLargeForTheLimitOrTheDiskLeaveNothing) {
  // 2 << 20 is 2 MiB of zeros, above the 1 MiB limit set below.
  makeZipWithZipProgram(archive, {{"a.bin", std::string(2 << 20, '\0')}, {"b.tag", "b"}});

  ZipLimits small;
  small.maxTotalBytes = 1 << 20;
  auto report = extractZip(archive, target, small);
  EXPECT_TRUE(report.tooLarge);
  EXPECT_TRUE(report.archiveAtFault());
  EXPECT_FALSE(report.ok());
  EXPECT_FALSE(fs::exists(target));

  ZipLimits fullDisk;
  // The free-space query reports 1 MiB, less than the 2 MiB the archive needs, so noRoom is set
  // and the archive is not blamed.
  fullDisk.freeSpace = [](const fs::path&) -> std::uint64_t { return 1 << 20; };
  report = extractZip(archive, target, fullDisk);
  EXPECT_TRUE(report.noRoom);
  EXPECT_FALSE(report.archiveAtFault()) << "a full disk is not the package's fault";
  EXPECT_FALSE(fs::exists(target));

  // An archive that hides its size is stopped by the bytes it really unpacks.
  declareSize(archive, 10);
  report = extractZip(archive, target, small);
  EXPECT_FALSE(report.ok());
  EXPECT_FALSE(fs::exists(target));

  // The program's own limit refuses a bomb that declares a gibibyte before writing a byte.
  declareSize(archive, 1u << 30);
  report = extractZip(archive, target);
  EXPECT_TRUE(report.tooLarge);
  EXPECT_FALSE(fs::exists(target));
}

// The bytes this process has handed to write() so far (the kernel's own count).
std::uint64_t bytesWrittenByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  // Reads pairs such as 'wchar: 12345'; wchar counts the bytes passed to write calls from all
  // threads of the process, whether or not they reached the disk.
  while (io >> name >> value) {
    if (name == "wchar:") return value;
  }
  ADD_FAILURE() << "no write count in /proc/self/io";
  return 0;
}

// Entries that declare ten bytes each but inflate to far more: the declared sizes pass the
// check before unpacking, so only the count of the bytes really unpacked stops them, and it
// stops them before the limit is exceeded on disk, not after.
TEST_F(ZipExtractTest, EntriesThatLieAboutTheirSizeAreRefusedAsTooLargeBeforeTheLimitIsWritten) {
  // Two entries of 700 KiB of zeros (700 << 10). Declared as 10 bytes each they total 20 bytes,
  // far under the 1 MiB limit, while unpacking both would give 1400 KiB.
  makeZipWithZipProgram(archive, {{"a.bin", std::string(700 << 10, '\0')}, {"b.bin", std::string(700 << 10, '\0')}});
  declareSize(archive, 10);
  ZipLimits limits;
  limits.maxTotalBytes = 1 << 20;

  const auto writtenBefore = bytesWrittenByThisProcess();
  const auto report = extractZip(archive, target, limits);
  // The counter's difference around the call counts only the writes made during extractZip.
  const auto written = bytesWrittenByThisProcess() - writtenBefore;
  EXPECT_TRUE(report.tooLarge);
  EXPECT_EQ(report.damaged, 0) << "refused for its size, not as damaged";
  EXPECT_EQ(report.failed, 0);
  EXPECT_FALSE(report.ok());
  // At most 1 MiB handed to write: extraction stops before its output passes the limit.
  EXPECT_LE(written, limits.maxTotalBytes) << "bytes written to the staging folder while unpacking";
  EXPECT_GT(written, 0u) << "the first entry was unpacked until the limit stopped it";
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace kad::platform
