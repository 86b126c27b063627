// Where the program keeps the files it writes, and where it finds those shipped with it.
#include "window/program_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_dir.h"

namespace kad {
namespace {
namespace fs = std::filesystem;
using Reason = ProgramFiles::Reason;

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// An installed program folder: its configuration files and history, a program, a RAM program
// and a page set, and the places the rule chooses among. Folders named in `readOnly` are taken
// as folders that cannot be written (the superuser the tests may run as writes anywhere).
struct Install {
  Install() {
    writeText(program() / "KAD.ini", "[Config]\nMode=USB\n");
    writeText(program() / "DORN.ini", "[Config]\nLanguage=English\n");
    writeText(program() / "history.jsonl", "{\"outcome\":\"completed\"}\n");
    writeText(program() / "kad-main", "program");
    writeText(program() / "loader.tag", "ram program");
    writeText(program() / "RQV527E1" / "HARD_PF" / "page0.tag", "shipped page set");
  }
  fs::path program() const { return dir.path() / "program"; }
  fs::path data() const { return dir.path() / "home" / ".local" / "share" / "kad"; }
  fs::path named() const { return dir.path() / "elsewhere"; }

  ProgramFiles settle(bool withNamedFolder = false, bool withDataFolder = true) const {
    const ProgramFiles::Places places{program(), withNamedFolder ? named() : fs::path(),
                                      withDataFolder ? data() : fs::path()};
    return ProgramFiles::settle(places, [this](const fs::path& folder) {
      return !readOnly.contains((folder / "").lexically_normal());
    });
  }
  void makeReadOnly(const fs::path& folder) { readOnly.insert((folder / "").lexically_normal()); }

  test::TempDir dir;
  std::set<fs::path> readOnly;
};

TEST(ProgramFiles, TheRuleChoosesTheFolderForTheWrittenFiles) {
  enum Folder { ProgramDir, DataDir, NamedDir };
  struct Case {
    const char* what;
    bool programWritable;
    bool dataWritable;
    bool namedSet;
    bool namedWritable;
    bool dataKnown;
    Folder written;
    Reason reason;
  };
  const Case cases[] = {
      {"a program folder the user can write", true, true, false, true, true, ProgramDir, Reason::ProgramFolder},
      {"a read-only program folder", false, true, false, true, true, DataDir, Reason::ProgramFolderReadOnly},
      {"KAD_HOME beside a writable program folder", true, true, true, true, true, NamedDir, Reason::NamedFolder},
      {"KAD_HOME beside a read-only program folder", false, true, true, true, true, NamedDir, Reason::NamedFolder},
      {"KAD_HOME that cannot be written", true, true, true, false, true, NamedDir, Reason::NamedFolderNotWritable},
      {"the data folder read-only too", false, false, false, true, true, ProgramDir, Reason::NothingWritable},
      {"no data folder the system tells", false, true, false, true, false, ProgramDir, Reason::NothingWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install install;
    if (!c.programWritable) install.makeReadOnly(install.program());
    if (!c.dataWritable) install.makeReadOnly(install.data());
    if (!c.namedWritable) install.makeReadOnly(install.named());
    const auto files = install.settle(c.namedSet, c.dataKnown);
    const fs::path expected[] = {install.program(), install.data(), install.named()};
    EXPECT_EQ(files.written(), expected[c.written] / "");
    EXPECT_EQ(files.shipped(), install.program() / "");
    EXPECT_EQ(files.reason(), c.reason);
    EXPECT_EQ(files.writable(), c.reason != Reason::NothingWritable && c.reason != Reason::NamedFolderNotWritable);
    const bool seeded = c.written != ProgramDir && files.writable();
    EXPECT_EQ(fs::exists(files.written() / "KAD.ini"), c.written == ProgramDir || seeded);
  }
}

// The first use copies the configuration files and the history, and nothing shipped: no
// program, no RAM program, no page set.
TEST(ProgramFiles, AFolderForTheWrittenFilesStartsFromTheProgramFoldersCopies) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "KAD_HOME" : "data folder");
    Install install;
    install.makeReadOnly(install.program());
    const auto files = install.settle(named);
    const fs::path folder = named ? install.named() : install.data();
    ASSERT_EQ(files.written(), folder / "");
    for (const char* kept : {"KAD.ini", "DORN.ini", "history.jsonl"}) {
      EXPECT_EQ(test::wholeFile(folder / kept), test::wholeFile(install.program() / kept)) << kept;
    }
    for (const char* shipped : {"kad-main", "loader.tag", "RQV527E1"}) {
      EXPECT_FALSE(fs::exists(folder / shipped)) << shipped;
    }
    // Only the copies: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
  }
}

// The second start keeps what the first left, even where the program folder's copy changed
// since; a file the user removed while the others stay is not brought back.
TEST(ProgramFiles, TheSecondStartKeepsTheFilesOfTheFirst) {
  Install install;
  install.makeReadOnly(install.program());
  ASSERT_EQ(install.settle().reason(), Reason::ProgramFolderReadOnly);
  writeText(install.data() / "KAD.ini", "[Config]\nMode=Serial\n");
  fs::remove(install.data() / "history.jsonl");
  writeText(install.program() / "DORN.ini", "[Config]\nLanguage=Portuguese\n");

  const auto again = install.settle();
  EXPECT_EQ(again.written(), install.data() / "");
  EXPECT_EQ(test::wholeFile(install.data() / "KAD.ini"), "[Config]\nMode=Serial\n");
  EXPECT_EQ(test::wholeFile(install.data() / "DORN.ini"), "[Config]\nLanguage=English\n");
  EXPECT_FALSE(fs::exists(install.data() / "history.jsonl"));
}

// Page sets: a downloaded copy among the written files comes first, then the one shipped;
// a folder a failed download left empty hides nothing; a folder outside the program folder is
// itself.
TEST(ProgramFiles, PageSetsAreFoundDownloadedOrShipped) {
  Install install;
  install.makeReadOnly(install.program());
  const auto files = install.settle();
  const fs::path shipped = install.program() / "RQV527E1" / "HARD_PF";
  writeText(install.data() / "RQV638TIM" / "HARD_N" / "page0.tag", "downloaded");
  fs::create_directories(install.data() / "RQV749DSL2+" / "HARD_I");
  writeText(install.program() / "RQV749DSL2+" / "HARD_I" / "page0.tag", "shipped");
  const fs::path outside = install.dir.path() / "engineering" / "pages";

  struct Case {
    fs::path asked;
    fs::path found;
  };
  const Case cases[] = {
      {"RQV527E1/HARD_PF/", install.program() / "RQV527E1/HARD_PF/"},
      {"RQV638TIM/HARD_N/", install.data() / "RQV638TIM/HARD_N/"},
      {"RQV749DSL2+/HARD_I/", install.program() / "RQV749DSL2+/HARD_I/"},
      {install.program() / "RQV638TIM/HARD_N/", install.data() / "RQV638TIM/HARD_N/"},
      {shipped, shipped},
      {outside, outside},
      {"../engineering/pages", install.program() / "../engineering/pages"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.pageSetFolder(c.asked), c.found) << c.asked;
  }
  // With everything in the program folder there is only the shipped copy.
  const ProgramFiles oneFolder(install.program());
  EXPECT_EQ(oneFolder.pageSetFolder("RQV638TIM/HARD_N/"), install.program() / "RQV638TIM/HARD_N/");
}

}  // namespace
}  // namespace kad
