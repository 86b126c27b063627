/*
 * Tests the settings file reader and writer, each in a fresh temporary folder. Lookups take a
 * section, a key and a caller's default, with names matched without regard to case. Every save
 * writes a temporary named after the file and the process id, asks for a disk sync, then puts it
 * over the file. A failed save calls the hook given to setWriteFailureReport, and setDiskSync
 * swaps in a hook that tests use to make syncs fail or count them. Opening also handles UTF-16
 * files, moves unreadable files aside and removes temporaries that dead writers left.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "support/temp_dir.h"

namespace kad::platform {
namespace {

// Every read on a path with no file falls back to the default, and the last check shows that
// reading never creates the file.
TEST(IniFile, MissingFileSectionAndKeyReadAsDefaults) {
  test::TempDir dir;
  IniFile ini(dir.path() / "none.ini");
  EXPECT_EQ(ini.readString("Config", "Unit", "dflt"), "dflt");
  EXPECT_EQ(ini.readInteger("Config", "Port", 7), 7);
  EXPECT_TRUE(ini.sections().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.ini"));
}

// The second write differs only in the case of its names, so it replaces the same entry, and
// sections() keeps "Atualiza" as first written. The value is stored exactly as given.
TEST(IniFile, NamesAreCaseInsensitiveValuesAreNot) {
  test::TempDir dir;
  IniFile ini(dir.path() / "a.ini");
  ASSERT_TRUE(ini.writeString("Atualiza", "Automatico", "N?o"));
  EXPECT_EQ(ini.readString("ATUALIZA", "automatico", ""), "N?o");
  ASSERT_TRUE(ini.writeString("atualiza", "AUTOMATICO", "Sim"));
  EXPECT_EQ(ini.readString("Atualiza", "Automatico", ""), "Sim");
  EXPECT_EQ(ini.sections(), std::vector<std::string>{"Atualiza"});
}

// sections() keeps the order in the file (Zeta, Config, alpha) rather than sorting, and
// eraseSection matches "ZETA" to "Zeta" without regard to case.
TEST(IniFile, SectionsInFileOrderAndErase) {
  test::TempDir dir;
  const auto path = dir.path() / "k.ini";
  std::ofstream(path) << "[Zeta]\nDiretorio=/z\n[Config]\nPort=3\n[alpha]\nDiretorio=/a\n";
  IniFile ini(path);
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Zeta", "Config", "alpha"}));
  EXPECT_EQ(ini.readInteger("config", "port", 1), 3);
  ASSERT_TRUE(ini.eraseSection("ZETA"));
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Config", "alpha"}));
  EXPECT_TRUE(ini.sectionExists("Alpha"));
  EXPECT_FALSE(ini.sectionExists("Zeta"));
}

// Only a value that is entirely a number parses. "12x" and the empty value give the default 9,
// "-4" keeps its sign, and "$1F" is read as hexadecimal, 1*16+15 = 31.
TEST(IniFile, IntegersThatAreNotNumbersReadAsDefault) {
  test::TempDir dir;
  const auto path = dir.path() / "n.ini";
  std::ofstream(path) << "[C]\na=12\nb=12x\nc=\nd=-4\ne=$1F\n";
  IniFile ini(path);
  EXPECT_EQ(ini.readInteger("C", "a", 0), 12);
  EXPECT_EQ(ini.readInteger("C", "b", 9), 9);
  EXPECT_EQ(ini.readInteger("C", "c", 9), 9);
  EXPECT_EQ(ini.readInteger("C", "d", 0), -4);
  EXPECT_EQ(ini.readInteger("C", "e", 0), 31);
}

// Twenty saves leave exactly one entry in the folder, so no save's temporary survives it. A second
// IniFile reads k19 back from disk, which shows the last save reached the file.
TEST(IniFile, WritesReplaceTheFileWholeAndLeaveNoTemporary) {
  test::TempDir dir;
  const auto path = dir.path() / "w.ini";
  IniFile ini(path);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ini.writeInteger("S", "k" + std::to_string(i), i));
  IniFile again(path);
  EXPECT_EQ(again.readInteger("S", "k19", -1), 19);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(IniFile, AWriteThatCannotLandIsReportedAndLeavesTheOldFile) {
  test::TempDir dir;
  const auto path = dir.path() / "x.ini";
  IniFile ini(path);
  ASSERT_TRUE(ini.writeString("S", "k", "old"));
  // A folder standing where the temporary file must go makes the write fail as a full disk would.
  std::filesystem::create_directory(path.string() + ".tmp" + std::to_string(::getpid()));
  std::vector<std::filesystem::path> reported;
  // The hook is called once for each failed save with the target path, so the two failing calls
  // below must report {path, path}.
  ini.setWriteFailureReport([&](const std::filesystem::path& file) { reported.push_back(file); });
  EXPECT_FALSE(ini.writeString("S", "k", "new"));
  EXPECT_FALSE(ini.eraseSection("S"));
  // After the failed saves, reads still give the value from the last save that succeeded.
  EXPECT_EQ(ini.readString("S", "k", ""), "old");
  EXPECT_EQ(reported, (std::vector<std::filesystem::path>{path, path}));
}

// A disk that takes the bytes but refuses to sync them: renaming the new file over the old
// one would leave an empty KAD.ini after a power cut, so the save fails and the old file stays.
TEST(IniFile, ASaveWhoseBytesCannotBeSyncedIsReportedAndLeavesTheOldFileByteForByte) {
  test::TempDir dir;
  const auto path = dir.path() / "KAD.ini";
  IniFile ini(path);
  ASSERT_TRUE(ini.writeString("ErroSerial", "Pagina", "6"));
  ASSERT_TRUE(ini.writeString("Diretorios", "Dir0", "/firmware/E1"));
  const std::string before = test::wholeFile(path);
  std::vector<std::string> synced;  // what the file held when the sync was asked for
  // The hook receives the temporary file's descriptor and reads that file through /proc/self/fd,
  // recording what it held at the moment of the sync request. Returning false makes the save fail.
  ini.setDiskSync([&](int descriptor) {
    synced.push_back(test::wholeFile(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor))));
    return false;
  });
  std::vector<std::filesystem::path> reported;
  ini.setWriteFailureReport([&](const std::filesystem::path& file) { reported.push_back(file); });

  EXPECT_FALSE(ini.writeString("ErroSerial", "Pagina", "7"));
  EXPECT_FALSE(ini.eraseSection("Diretorios"));
  ASSERT_EQ(synced.size(), 2u) << "each save asks for the sync";
  // The captured bytes already contain the new value, so the write happened before the sync was
  // asked for.
  EXPECT_NE(synced[0].find("Pagina=7"), std::string::npos) << "after the new bytes were written: " << synced[0];
  EXPECT_EQ(reported, (std::vector<std::filesystem::path>{path, path}));
  // The target still holds the same bytes, so the failed save never renamed the temporary over it.
  EXPECT_EQ(test::wholeFile(path), before);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "no temporary left behind";
}

// The program writes its settings back at every start: a value the file already holds costs no
// new file and no disk sync; a changed one, or a new key, is saved as ever.
TEST(IniFile, AValueTheFileAlreadyHoldsIsNotSavedAgain) {
  test::TempDir dir;
  const auto path = dir.path() / "KAD.ini";
  IniFile ini(path);
  int syncs = 0;
  // The hook counts each sync and returns true, since the counter is positive after it is
  // incremented.
  ini.setDiskSync([&](int) { return ++syncs > 0; });
  ASSERT_TRUE(ini.writeString("Config", "Lingua", "English"));
  ASSERT_TRUE(ini.writeInteger("Config", "Diretorio", 0));
  const auto before = std::filesystem::last_write_time(path);
  EXPECT_TRUE(ini.writeString("config", "LINGUA", "English"));
  EXPECT_TRUE(ini.writeInteger("Config", "Diretorio", 0));
  // Only the first two writes synced. The repeats differ only in the case of their names, so they
  // match values already held and nothing is saved, which the unchanged write time confirms.
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  // Values compare by exact case: "english" differs from "English", so it saves, and so does a new
  // key with an empty value, bringing the count to 4.
  EXPECT_TRUE(ini.writeString("Config", "Lingua", "english"));
  EXPECT_TRUE(ini.writeString("Config", "Novo", ""));
  EXPECT_EQ(syncs, 4);
  EXPECT_EQ(ini.readString("Config", "Lingua", ""), "english");
  EXPECT_TRUE(ini.keyExists("Config", "Novo"));
}

// Builds UTF-16 bytes from ASCII text: a byte-order mark, then each character paired with a zero
// byte, the zero first for big-endian and second for little-endian. For example, "A" big-endian
// gives FE FF 00 41.
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

// Runs once for each byte order, with CRLF line ends. After the write, the keys that were already
// in the file still read back, so the save kept every entry.
TEST(IniFile, Utf16FilesKeepEveryKeyAndALaterWriteKeepsThemToo) {
  const std::string text = "[Config]\r\nUnit=RQV638TIM\r\nLanguage=English\r\n[Atualiza]\r\nServidor=http://h:1\r\n";
  for (const bool bigEndian : {false, true}) {
    test::TempDir dir;
    const auto path = dir.path() / "KAD.ini";
    std::ofstream(path, std::ios::binary) << utf16(text, bigEndian);
    IniFile ini(path);
    EXPECT_FALSE(ini.unreadableAtOpen());
    EXPECT_EQ(ini.readString("Config", "Unit", ""), "RQV638TIM");
    ASSERT_TRUE(ini.writeString("Config", "Mode", "USB"));
    EXPECT_EQ(ini.readString("Config", "Language", ""), "English");
    EXPECT_EQ(ini.readString("Atualiza", "Servidor", ""), "http://h:1");
    EXPECT_EQ(ini.readString("Config", "Mode", ""), "USB");
  }
}

// For each damaged form, opening reports the reason and a copy of the file kept aside under a name
// starting "KAD.ini.unreadable-". Reads then give defaults, a write starts a fresh file, and the
// kept copy is left in place.
TEST(IniFile, AFileThatCannotBeReadIsKeptAsideAndTheProfileStartsEmpty) {
  using enum IniFile::Unreadable;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    IniFile::Unreadable reason;
  };
  // The NUL case passes a length of 18 so the embedded '\0' is written. The UTF-16 case adds one
  // stray byte, making the byte count odd. The folder case makes KAD.ini a directory.
  const std::vector<Case> cases = {
      {"NUL byte", [](const auto& path) { std::ofstream(path, std::ios::binary) << std::string("[Config]\nUnit=E1\0x\n", 18); },
       NulByte},
      {"cut UTF-16", [](const auto& path) { std::ofstream(path, std::ios::binary) << utf16("[Config]", false) + "x"; },
       DamagedUtf16},
      {"folder", [](const auto& path) { std::filesystem::create_directories(path / "inside"); }, Folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto path = dir.path() / "KAD.ini";
    c.make(path);
    IniFile ini(path);
    ASSERT_TRUE(ini.unreadableAtOpen());
    EXPECT_EQ(ini.unreadableAtOpen()->reason, c.reason);
    ASSERT_TRUE(ini.unreadableAtOpen()->keptAs);
    const auto keptAs = *ini.unreadableAtOpen()->keptAs;
    EXPECT_EQ(keptAs.filename().string().rfind("KAD.ini.unreadable-", 0), 0u) << keptAs;
    EXPECT_TRUE(std::filesystem::exists(keptAs));
    EXPECT_EQ(ini.readString("Config", "Unit", "dflt"), "dflt");
    ASSERT_TRUE(ini.writeString("Config", "Unit", "RQV527E1"));
    EXPECT_EQ(ini.readString("Config", "Unit", ""), "RQV527E1");
    EXPECT_TRUE(std::filesystem::exists(keptAs)) << "the operator's file stays where it was put";
  }
}

// A folder whose path the system refuses: the file can be neither read nor moved, and the
// profile says so instead of naming a place it was kept.
TEST(IniFile, AFileInAFolderWithTooLongAPathIsReportedAsNotMoved) {
  test::TempDir dir;
  // A single folder name of 300 characters is longer than the 255-byte name limit of common Linux
  // filesystems, so the file can be neither opened nor moved.
  const auto path = dir.path() / std::string(300, 'k') / "KAD.ini";
  IniFile ini(path);
  ASSERT_TRUE(ini.unreadableAtOpen());
  EXPECT_EQ(ini.unreadableAtOpen()->reason, IniFile::Unreadable::PathTooLong);
  EXPECT_FALSE(ini.unreadableAtOpen()->keptAs);
  EXPECT_EQ(ini.readString("Config", "Unit", "dflt"), "dflt");
  // The write fails, and the folder stays empty, so no part of the long path is created.
  EXPECT_FALSE(ini.writeString("Config", "Unit", "RQV527E1"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The file appears damaged only after the IniFile was built. From then on, reads give defaults and
// both saves are refused, so the damaged bytes stay exactly as they were.
TEST(IniFile, AFileThatTurnsUnreadableLaterIsNeverReplaced) {
  test::TempDir dir;
  const auto path = dir.path() / "DORN.ini";
  IniFile ini(path);
  const std::string damaged("[Version]\nVER_E1=3\0\n", 20);
  std::ofstream(path, std::ios::binary) << damaged;
  EXPECT_EQ(ini.readString("Version", "VER_E1", "none"), "none");
  EXPECT_FALSE(ini.writeString("Version", "VER_E1", "4"));
  EXPECT_FALSE(ini.eraseSection("Version"));
  EXPECT_EQ(test::wholeFile(path), damaged);
}

TEST(IniFile, OpeningRemovesTemporariesOfWritesThatDiedButNotOfLiveOnes) {
  test::TempDir dir;
  const auto path = dir.path() / "KAD.ini";
  // A child that has ended stands for a writer killed in the middle of its write.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const auto dead = dir.path() / ("KAD.ini.tmp" + std::to_string(gone));
  const auto live = dir.path() / ("KAD.ini.tmp" + std::to_string(::getpid()));
  const auto other = dir.path() / "DORN.ini.tmp1x";
  for (const auto& file : {dead, live, other}) std::ofstream(file) << "[Config]\n";
  IniFile ini(path);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace kad::platform
