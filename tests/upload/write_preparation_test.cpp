/*
 * Tests what a press of "ButPaginas" does before any page is written, for each equipment model and
 * operator profile. Each test builds a PreparedUnit over a KadHarness, lays out page-set files and
 * brand or program ini entries, calls connect(), queues the dialogs it expects with their answers,
 * and then clicks. The upload itself is replaced by a counter, so uploadsStarted of 1 means the
 * preparation got through and 0 means it stopped. reset() tells whether the stop also closed the
 * connection, and waitingFor tells whether the press stopped for the operator with the connection
 * left open. The order matters: the dialogs must be queued before click(), because allAnswered()
 * checks that each queued answer was used.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "online/version_list.h"
#include "core/config_keys.h"
#include "support/kad_harness.h"
#include "support/libzip_archive.h"
#include "support/loopback_http_server.h"

namespace kad {
namespace {

namespace fs = std::filesystem;
using enum EquipmentModel;
using test::KadHarness;
using ui::Answer;

// Creates any missing parent folders and gives the file the one-line body "k\n". The read-only
// install test relies on this body to show that the shipped page set was left untouched.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "k\n";
}

// A unit identified and connected, ready for "Gravar páginas". The upload thread is not
// started: the probe records that the preparation got through.
struct PreparedUnit {
  // With `dataFolder`, installed where the user cannot write: the written files are kept there.
  explicit PreparedUnit(const char* profile = "Cliente", const fs::path& dataFolder = {}) : h(profile) {
    h.writeFile("KAD.ini", "");
    if (dataFolder.empty()) {
      m = &h.startIdle("English");
    } else {
      // This path calls start() instead of startIdle("English"), so the language and an Atualiza
      // entry are written to DORN.ini before the program starts.
      h.writeFile("DORN.ini", "[Config]\nLanguage=English\n[Atualiza]\nAutomatico=N?o\n");
      // The writability probe reports every folder as writable except the program folder, so
      // settle keeps written files in dataFolder. The candidate gets a trailing separator, and
      // both sides are normalized before they are compared.
      h.files = ProgramFiles::settle({h.programDir(), {}, dataFolder}, [this](const fs::path& folder) {
        return (folder / "").lexically_normal() != h.programDir().lexically_normal();
      });
      m = &h.start();
    }
    // The hook only counts, so no upload thread ever runs. Each test reads uploadsStarted as 0 or
    // 1.
    m->writePreparation().startUpload = [this](const fs::path&) { ++uploadsStarted; };
    m->writePreparation().onWaitingForOperator = [this](const std::string& reason) { waitingFor.push_back(reason); };
    // The four RAM programs are placed beside the program so that their check passes.
    // MissingRamProgramStopsBeforeThePages removes user.tag to make that check fail.
    for (const char* ramProgram : {"user.tag", "flash_r2.tag", "bootgra.tag", "gravafla.tag"}) {
      touch(h.programDir() / ramProgram);
    }
  }

  // Gives the unit the state a real connection leaves behind. Both check words are equal (0x1234),
  // and DifferingCheckWords overrides them with {1, 2} to make them differ. connectionClosed is
  // cleared, so reset() reads true only if the preparation itself closed the connection.
  void connect(EquipmentModel model, const std::string& hardwareType) {
    m->selectModel(model);
    (*m)["EditTipoHard"].setText(hardwareType);
    m->unitChecks().editIdentity([&](UnitIdentity& unit) { unit.checkWords = {0x1234, 0x1234}; });
    m->connectionFlags().connectionClosed = false;  // as the connect button leaves it
    (*m)["ButPaginas"].setEnabled(true);  // as the connection leaves it
    (*m)["ButEspecial"].setEnabled(true);
  }
  void writePageSet(const fs::path& folder, const std::vector<std::string>& files) const {
    for (const auto& file : files) touch(folder / file);
  }
  fs::path folder(const std::string& relative) const { return h.programDir() / relative; }
  // An absent key reads as "?", so a missing entry can be told apart from an empty one.
  std::string brand(const char* section, const char* key) const { return m->brandIni().readString(section, key, "?"); }
  void click() { (*m)["ButPaginas"].click(); }
  bool reset() const { return m->connectionFlags().connectionClosed; }
  // Only a whole log line that matches exactly counts.
  bool logged(const std::string& line) const {
    const auto log = h.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  KadHarness h;
  TKadMain* m = nullptr;
  int uploadsStarted = 0;
  // The reasons given each time a press stopped for the operator, the connection left open.
  std::vector<std::string> waitingFor;
};

// The complete E1 page set for type "nc". Most E1 tests write it into RQV527E1/HARD_PF/.
std::vector<std::string> e1NewHardwareSet() { return fullPageSetFiles(E1, "nc"); }

// The three cases are: no recorded copy, so the update question is asked and declined; a recorded
// copy holding page0.tag, so nothing is asked; and a recorded copy without page0.tag, so the
// question is asked again. In every case VER_E1 is set to "0" and HARD_E1 to "$0pf.", and the
// write goes on from RQV527E1/HARD_PF/.
TEST(WritePreparation, NewE1UnitStartsItsPackageBookkeepingAndAsksForTheFilesUnlessACopyIsRecorded) {
  struct Case {
    const char* name;
    bool recordCopy;
    bool copyHoldsPageZero;
    bool asked;
  };
  for (const Case& c : {Case{"no copy", false, false, true}, Case{"usable copy", true, true, false},
                        Case{"copy without page0", true, false, true}}) {
    SCOPED_TRACE(c.name);
    PreparedUnit u;
    u.writePageSet(u.folder("RQV527E1/HARD_PF/"), e1NewHardwareSet());
    if (c.recordCopy) {
      const auto copy = u.folder("copy/");
      fs::create_directories(copy);
      if (c.copyHoldsPageZero) touch(copy / "page0.tag");
      // The copy is recorded in the program ini under [Diretorio] HARD_E1.
      u.m->programIni().writeString("Diretorio", "HARD_E1", copy.string());
    }
    u.connect(E1, "NC");  // the type is taken in lower case
    // Answering No declines the update, yet the write still starts from the default folder.
    if (c.asked) u.h.dialogs.expectMessage("It is necessary to update the files", Answer::No);
    u.click();
    EXPECT_EQ(u.brand("Version", "VER_E1"), "0");
    EXPECT_EQ(u.brand("Equipment", "HARD_E1"), "$0pf.");
    EXPECT_EQ(u.m->writePreparation().pageSetDir(), u.folder("RQV527E1/HARD_PF/"));
    EXPECT_EQ(u.uploadsStarted, 1);
    EXPECT_FALSE(u.reset());
    EXPECT_TRUE(u.h.dialogs.allAnswered());
    // Step 1 locked the controls that must not change under the upload.
    for (const char* control : {"ButPaginas", "ButEspecial", "EditNomeCliente", "EditTipoHard", "StringGrid"}) {
      EXPECT_FALSE((*u.m)[control].enabled()) << control;
    }
  }
}

// VER_E1 and HARD_E1 are preset here. Only the HARD_TT_PF folder holds pages, so uploadsStarted of
// 1 shows that the flag chose that folder.
TEST(WritePreparation, FamilyCode202UnitsUseTheirOwnFolder) {
  PreparedUnit u;
  u.writePageSet(u.folder("RQV527E1/HARD_TT_PF/"), e1NewHardwareSet());
  u.m->brandIni().writeString("Version", "VER_E1", "2");
  u.m->brandIni().writeString("Equipment", "HARD_E1", "$0pf.");
  u.connect(E1, "nc");
  // Set after connect(), because connect() edits only the check words.
  u.m->unitChecks().editIdentity([&](UnitIdentity& unit) { unit.FamilyCode202 = true; });
  u.click();
  EXPECT_EQ(u.m->writePreparation().pageSetDir(), u.folder("RQV527E1/HARD_TT_PF/"));
  EXPECT_EQ(u.uploadsStarted, 1);
}

// Each case pairs a model with a type the test expects it to refuse. The queued message names only
// the start of the dialog, and the support text is then looked for in the full text that was
// shown.
TEST(WritePreparation, HardwareTheModelDoesNotServeIsRefusedWithTheSupportContacts) {
  struct Case {
    EquipmentModel model;
    const char* type;
  };
  for (const Case& c : {Case{DSL2, "c"}, Case{TIM, "b"}, Case{TP, "c"}}) {
    PreparedUnit u;
    u.connect(c.model, c.type);
    u.h.dialogs.expectMessage("It was not possible to obtain the hardware version");
    u.click();
    // ASSERT rather than EXPECT, so that shown().back() is never read from an empty list.
    ASSERT_TRUE(u.h.dialogs.allAnswered()) << c.type;
    const auto shown = u.h.dialogs.shown().back();
    EXPECT_NE(shown.text.find("\n\nPlease contact our Technical Support"), std::string::npos);
    EXPECT_TRUE(u.reset());
    EXPECT_EQ(u.uploadsStarted, 0);
  }
}

// HARD_TIM already lists type "i", so neither the equipment entry nor VER_TIM is rewritten. The
// log line shows that the RAM-program check passed.
TEST(WritePreparation, ATypeThatOccursInTheListLeavesItUnchanged) {
  PreparedUnit u;
  u.m->brandIni().writeString("Version", "VER_TIM", "7");
  u.m->brandIni().writeString("Equipment", "HARD_TIM", "$0ia.");
  u.writePageSet(u.folder("RQV638TIM/HARD_I/"), fullPageSetFiles(TIM, "i"));
  u.connect(TIM, "i");
  u.click();
  EXPECT_EQ(u.brand("Equipment", "HARD_TIM"), "$0ia.");
  EXPECT_EQ(u.brand("Version", "VER_TIM"), "7");
  EXPECT_EQ(u.m->writePreparation().pageSetDir(), u.folder("RQV638TIM/HARD_I/"));
  EXPECT_TRUE(u.logged("gravafla.tag OK!"));
  EXPECT_EQ(u.uploadsStarted, 1);
}

// With differing check words, the Cliente, RG and NEB profiles are refused and the connection is
// closed. Engenharia goes on and writes from the folder chosen in ComboDir.
TEST(WritePreparation, DifferingCheckWordsStopACustomerWriteButNotTheEngineers) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    bool refused;
  };
  for (const Case& c : {Case{"Cliente", E1, true}, Case{"RG", T1, true}, Case{"NEB", DSL2, true},
                        Case{"Engenharia", E1, false}}) {
    SCOPED_TRACE(c.profile);
    PreparedUnit u(c.profile);
    const auto pageSet = u.folder("bench/");
    u.writePageSet(pageSet, e1NewHardwareSet());
    // The page-set folder is found through the selected ComboDir item: its text "Bancada" names
    // the program-ini section whose Diretorio entry holds the folder.
    u.m->programIni().writeString("Bancada", "Diretorio", pageSet.string());
    (*u.m)["ComboDir"].addItem("Bancada");
    (*u.m)["ComboDir"].setItemIndex(0);
    u.connect(c.model, "nc");
    u.m->unitChecks().editIdentity([&](UnitIdentity& unit) { unit.checkWords = {1, 2}; });
    if (c.refused) u.h.dialogs.expectMessage("The unit cannot be upgraded at the moment!");
    u.click();
    EXPECT_EQ(u.reset(), c.refused);
    EXPECT_EQ(u.uploadsStarted, c.refused ? 0 : 1);
    if (!c.refused) {
      EXPECT_EQ(u.m->writePreparation().pageSetDir(), pageSet);
    }
  }
}

// A firmware folder written relative to the program folder is the one shipped beside the
// program, wherever the program was started from and wherever its written files are kept.
TEST(WritePreparation, ARelativeFirmwareFolderIsFoundInTheProgramFolder) {
  test::TempDir data;
  for (const bool readOnlyInstall : {false, true}) {
    SCOPED_TRACE(readOnlyInstall ? "read-only install" : "program folder");
    // The second pass installs read-only with a separate data folder, yet "bench/" must still
    // resolve beside the program.
    PreparedUnit u("Engenharia", readOnlyInstall ? data.path() : fs::path());
    u.writePageSet(u.folder("bench/"), e1NewHardwareSet());
    u.m->programIni().writeString("Bancada", "Diretorio", "bench/");
    (*u.m)["ComboDir"].addItem("Bancada");
    (*u.m)["ComboDir"].setItemIndex(0);
    u.connect(E1, "nc");
    u.click();
    EXPECT_EQ(u.uploadsStarted, 1);
    EXPECT_EQ(u.m->writePreparation().pageSetDir(), u.folder("bench/"));
  }
}

// An empty folder list stops the press for the operator. Focus moves to ButAdicionar, the
// connection stays open, and the same message is recorded as the wait reason.
TEST(WritePreparation, EngineeringWithoutADirectoryEntryStopsWithoutReset) {
  PreparedUnit u("Engenharia");
  (*u.m)["ComboDir"].clearItems();
  u.connect(E1, "nc");
  u.h.dialogs.expectMessage("You must select a folder!");
  u.click();
  EXPECT_FALSE(u.reset());
  EXPECT_TRUE((*u.m)["ButAdicionar"].focused());
  EXPECT_EQ(u.uploadsStarted, 0);
  EXPECT_EQ(u.waitingFor, std::vector<std::string>{"You must select a folder!"});
}

// The new-version offer fetches every hardware type of the list, in list order, from the
// package server; the version moves on only when every package came.
TEST(WritePreparation, NewVersionOfferDownloadsEveryListedTypeInOrder) {
  struct Case {
    const char* name;
    const char* failing;  // hardware type whose package the server refuses, or null
    std::vector<std::string> requested;
    const char* version;
  };
  // "all arrive" requests i, h and g and moves VER_TIM from "3" to "4". "second refused" gets a
  // 404 for h, never requests g, and keeps "3".
  const Case cases[] = {
      {"all arrive", nullptr, {"i", "h", "g"}, "4"},
      {"second refused", "h", {"i", "h"}, "3"},
  };
  test::TempDir zips;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackHttpServer server;
    for (const char* type : {"i", "h", "g"}) {
      // For example, type "h" gives "/qe01/Software/RQV638TIM/qeti6h.zip".
      const std::string path = std::string("/qe01/Software/RQV638TIM/qeti6") + type + ".zip";
      if (c.failing && std::string(type) == c.failing) {
        server.fail(path, 404);
        continue;
      }
      const auto archive = zips.path() / (std::string(type) + ".zip");
      // Each package holds only page0.tag, with the body "from <type>", so the test can tell which
      // package was unpacked.
      test::makeZipWithZipProgram(archive, {{"page0.tag", std::string("from ") + type}});
      server.serve(path, test::readWholeFile(archive));
    }

    PreparedUnit u;
    auto& brand = u.m->brandIni();
    brand.writeString("Atualiza", "Automatico", "Sim");
    brand.writeString("Atualiza", "ServidorPacotes", server.baseUrl());
    brand.writeString("Version", "VER_TIM", "3");
    // The HARD_TIM entry lists the types i, h and g in that order, and the expected requests
    // follow that order.
    brand.writeString("Equipment", "HARD_TIM", "$0i.0h.0g.");
    // The published "4" is above the local "3", which is what makes the new-version question
    // appear.
    u.m->online().versions().online[online::RowTIM] = "4";
    u.writePageSet(u.folder("RQV638TIM/HARD_I/"), fullPageSetFiles(TIM, "i"));
    u.connect(TIM, "i");
    u.h.dialogs.expectMessage("There is a new version for RQV638TIM", Answer::Yes);
    if (c.failing) {
      u.h.dialogs.expectMessage("Unable to connect to the update server");
      u.h.dialogs.expectMessage("The update process failed!");
    } else {
      u.h.dialogs.expectMessage("The local files were successfully updated!");
    }
    u.click();

    std::vector<std::string> requested;
    for (const auto& type : c.requested) requested.push_back("/qe01/Software/RQV638TIM/qeti6" + type + ".zip");
    EXPECT_EQ(server.requestedPaths(), requested);
    EXPECT_EQ(u.brand("Version", "VER_TIM"), c.version);
    EXPECT_TRUE(u.logged(c.failing ? "The update failed!" : "The update process finished!"));
    // After a failed package the run writes nothing: the operator was told the update failed.
    EXPECT_EQ(u.uploadsStarted, c.failing ? 0 : 1);
    EXPECT_EQ(u.reset(), c.failing != nullptr);
    // Both cases read "from i". Package i arrives first, so it has already been unpacked before h
    // fails.
    EXPECT_EQ(test::readWholeFile(u.folder("RQV638TIM/HARD_I/page0.tag")), "from i");
  }
}

// Installed where the user cannot write: the newer page set is downloaded into the user's data
// folder, its version recorded there, and the write goes on from it, not from the page set
// shipped beside the program, which stays as it was.
TEST(WritePreparation, InAReadOnlyInstallTheDownloadedPageSetIsTheOneWritten) {
  test::TempDir zips;
  test::TempDir data;
  test::LoopbackHttpServer server;
  std::vector<test::ZipMember> set;
  for (const auto& file : fullPageSetFiles(TIM, "i")) set.push_back({file, "downloaded"});
  test::makeZipWithZipProgram(zips.path() / "i.zip", set);
  server.serve("/qe01/Software/RQV638TIM/qeti6i.zip", test::readWholeFile(zips.path() / "i.zip"));

  PreparedUnit u("Cliente", data.path());
  // The written-files folder is the data folder with a trailing separator.
  ASSERT_EQ(u.m->files().written(), data.path() / "");
  fs::path writtenFrom;
  // Replaces the constructor's hook so that it also captures the folder handed to the upload.
  u.m->writePreparation().startUpload = [&](const fs::path& pageSetDir) {
    ++u.uploadsStarted;
    writtenFrom = pageSetDir;
  };
  auto& brand = u.m->brandIni();
  brand.writeString("Atualiza", "Automatico", "Sim");
  brand.writeString("Atualiza", "ServidorPacotes", server.baseUrl());
  brand.writeString("Version", "VER_TIM", "3");
  brand.writeString("Equipment", "HARD_TIM", "$0i.");
  u.m->online().versions().online[online::RowTIM] = "4";
  u.writePageSet(u.folder("RQV638TIM/HARD_I/"), fullPageSetFiles(TIM, "i"));
  u.connect(TIM, "i");
  u.h.dialogs.expectMessage("There is a new version for RQV638TIM", Answer::Yes);
  u.h.dialogs.expectMessage("The local files were successfully updated!");
  u.click();

  EXPECT_TRUE(u.h.dialogs.allAnswered());
  EXPECT_EQ(u.uploadsStarted, 1);
  EXPECT_EQ(writtenFrom, data.path() / "RQV638TIM/HARD_I/");
  EXPECT_EQ(test::readWholeFile(data.path() / "RQV638TIM/HARD_I/page0.tag"), "downloaded");
  // The shipped copy still holds the body written by touch().
  EXPECT_EQ(test::readWholeFile(u.folder("RQV638TIM/HARD_I/page0.tag")), "k\n");
  // The new version is recorded in the DORN.ini of the data folder.
  EXPECT_EQ(platform::IniFile(data.path() / "DORN.ini").readString("Version", "VER_TIM", ""), "4");
}

// A damaged package, or one with an entry that would land outside its folder or is a link, is
// refused as such, not blamed on the connection; the older page set stays and nothing is written.
TEST(WritePreparation, ADamagedOrUnsafePackageLeavesTheOlderPageSetAsItWasAndWritesNothing) {
  struct Case {
    const char* name;
    // make receives its own copy of the set, so "climbs out" can append an entry without changing
    // the other cases.
    std::function<void(const fs::path&, std::vector<test::ZipMember>)> make;
  };
  const Case cases[] = {
      {"bad CRC",
       [](const fs::path& zip, std::vector<test::ZipMember> newer) {
         test::makeZipWithZipProgram(zip, newer);
         // The archive is built whole first, and then one entry is corrupted.
         test::damageZipEntry(zip, "page7.tag");
       }},
      {"climbs out",
       [](const fs::path& zip, std::vector<test::ZipMember> newer) {
         newer.push_back({"../evil.tag", "bad"});
         test::makeZipWithZipProgram(zip, newer);
       }},
      {"link", [](const fs::path& zip, std::vector<test::ZipMember>) {
         // The link case is built with libzip instead. Its set is shorter because no file is
         // expected to be replaced.
         test::makeZipWithLibzip(zip, {{"page0.tag", "new page0.tag"}, {"page7.tag", "/etc/passwd"}}, true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir zips;
    test::LoopbackHttpServer server;
    std::vector<test::ZipMember> newer;
    // The new bodies start with "new " and the old ones with "old ", so any overwritten file shows
    // up.
    for (const auto& file : e1NewHardwareSet()) newer.push_back({file, "new " + file});
    const auto archive = zips.path() / "qee1pf.zip";
    c.make(archive, newer);
    server.serve("/qe01/Software/RQV527E1/qee1pf.zip", test::readWholeFile(archive));

    PreparedUnit u;
    auto& brand = u.m->brandIni();
    brand.writeString("Atualiza", "Automatico", "Sim");
    brand.writeString("Atualiza", "ServidorPacotes", server.baseUrl());
    brand.writeString("Version", "VER_E1", "1");
    brand.writeString("Equipment", "HARD_E1", "$0pf.");
    u.m->online().versions().online[online::RowE1] = "2";
    const fs::path pageSet = u.folder("RQV527E1/HARD_PF/");
    for (const auto& file : e1NewHardwareSet()) test::writeWholeFile(pageSet / file, "old " + file);
    u.connect(E1, "nc");
    u.h.dialogs.expectMessage("There is a new version for RQV527E1", Answer::Yes);
    u.h.dialogs.expectMessage(
        "The update process failed!\nThe package from the server was refused as damaged or unsafe; the files it "
        "would replace were kept.");
    u.click();

    EXPECT_TRUE(u.h.dialogs.allAnswered());
    for (const auto& file : e1NewHardwareSet()) EXPECT_EQ(test::readWholeFile(pageSet / file), "old " + file);
    // The file count must still equal the set size, so no extra file was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(pageSet), fs::directory_iterator()),
              static_cast<long>(e1NewHardwareSet().size()));
    EXPECT_FALSE(fs::exists(pageSet.parent_path() / "evil.tag"));
    EXPECT_EQ(u.brand("Version", "VER_E1"), "1");
    EXPECT_EQ(u.uploadsStarted, 0);
    EXPECT_TRUE(u.reset());
  }
}

TEST(WritePreparation, APackageFetchedWithoutAVersionListKeepsTheRequestMark) {
  test::TempDir zips;
  test::LoopbackHttpServer server;
  std::vector<test::ZipMember> set;
  for (const auto& file : e1NewHardwareSet()) set.push_back({file, "k"});
  test::makeZipWithZipProgram(zips.path() / "qee1pf.zip", set);
  server.serve("/qe01/Software/RQV527E1/qee1pf.zip", test::readWholeFile(zips.path() / "qee1pf.zip"));

  PreparedUnit u;
  // Only the package server is set. There is no automatic-update entry and no published version.
  u.m->brandIni().writeString("Atualiza", "ServidorPacotes", server.baseUrl());
  u.connect(E1, "nc");
  // Asked in this order: update the files (No), search by hand (No), download (Yes).
  u.h.dialogs.expectMessage(u.m->text(TextId::MsgAskUpdateFiles), Answer::No);
  u.h.dialogs.expectMessage(u.m->text(TextId::MsgAskManualSearch), Answer::No);
  u.h.dialogs.expectMessage(u.m->text(TextId::MsgAskDownloadFiles), Answer::Yes);
  u.click();
  EXPECT_EQ(u.uploadsStarted, 1);
  // No version was published to this run: "0" keeps asking for the package at the next check.
  EXPECT_EQ(u.brand("Version", "VER_E1"), "0");
}

TEST(WritePreparation, AMissingPageStopsAfterTheEarlierPagesWereLogged) {
  PreparedUnit u;
  auto files = e1NewHardwareSet();
  // Only page12.tag is removed, so pages 0 to 11 are all logged as found before the stop.
  files.erase(std::find(files.begin(), files.end(), "page12.tag"));
  u.writePageSet(u.folder("RQV527E1/HARD_PF/"), files);
  u.m->brandIni().writeString("Version", "VER_E1", "1");
  u.m->brandIni().writeString("Equipment", "HARD_E1", "$0pf.");
  u.connect(E1, "nc");
  u.h.dialogs.expectMessage("The file page12.tag was not found! Operation aborted...");
  u.click();

  const auto log = u.h.log();
  const auto checking = std::find(log.begin(), log.end(), "Checking pages...");
  ASSERT_NE(checking, log.end());
  // The RAM-program check logs user.tag last, just before "Checking pages...".
  EXPECT_EQ(*(checking - 1), "user.tag OK!");
  std::vector<std::string> expected;
  for (int page = 0; page <= 11; ++page) expected.push_back("page" + std::to_string(page) + ".tag OK!");
  ASSERT_GE(log.end() - checking, 13);
  // Twelve lines for page0 to page11 come right after the marker, so the error message is the
  // thirteenth line after it.
  EXPECT_EQ(std::vector<std::string>(checking + 1, checking + 13), expected);
  const std::string message = *(checking + 13);
  EXPECT_EQ(message.rfind("The file page12.tag was not found! Operation aborted...\nCheck if the folder ", 0), 0u);
  EXPECT_NE(message.find("RQV527E1/HARD_PF/ have the proper page files for the selected unit."), std::string::npos);
  EXPECT_TRUE(u.reset());
  EXPECT_EQ(u.uploadsStarted, 0);
}

// A missing RAM program stops the press before the page check starts. The message names the
// program folder.
TEST(WritePreparation, MissingRamProgramStopsBeforeThePages) {
  PreparedUnit u;
  fs::remove(u.h.programDir() / "user.tag");
  u.writePageSet(u.folder("RQV527E1/HARD_PF/"), e1NewHardwareSet());
  u.m->brandIni().writeString("Version", "VER_E1", "1");
  u.m->brandIni().writeString("Equipment", "HARD_E1", "$0pf.");
  u.connect(E1, "nc");
  u.h.dialogs.expectMessage("The file user.tag was not found!");
  u.click();
  EXPECT_FALSE(u.logged("Checking pages..."));
  const auto log = u.h.log();
  const auto missing = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("The file user.tag was not found!", 0) == 0;
  });
  ASSERT_NE(missing, log.end());
  EXPECT_NE(missing->find("\nCheck if the folder " + u.h.programDir().string() + " have the mentioned file."),
            std::string::npos);
  EXPECT_TRUE(u.reset());
  EXPECT_EQ(u.uploadsStarted, 0);
}

// Type "k" with all pages and only three module slots stops, and four slots go on. Single-page
// mode (page 3) is not stopped by three slots. Type "nc" is never stopped, not even with zero
// slots. A stop leaves the connection open and moves focus to StringGrid.
TEST(WritePreparation, OldE1HardwareNeedsAllFourModuleSlots) {
  struct Case {
    const char* type;
    int modules;
    bool allPages;
    bool stops;
  };
  for (const Case& c : {Case{"k", 3, true, true}, Case{"k", 4, true, false}, Case{"k", 3, false, false},
                        Case{"nc", 3, true, false}, Case{"nc", 0, true, false}}) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.modules));
    PreparedUnit u;
    u.writePageSet(u.folder("RQV527E1/HARD_PF/"), fullPageSetFiles(E1, c.type));
    u.m->brandIni().writeString("Version", "VER_E1", "1");
    u.m->brandIni().writeString("Equipment", "HARD_E1", "$0pf.");
    u.connect(E1, c.type);
    // Selects the slots 0 to modules-1.
    for (int i = 0; i < c.modules; ++i) u.m->personal().setModuleSelected(i, true);
    (*u.m)["chkAllPages"].setChecked(c.allPages);
    if (!c.allPages) {
      (*u.m)["chkPageX"].setChecked(true);
      (*u.m)["EditPag"].setText("3");
    }
    const std::string notInstalled = "Module not installed. Install the module before enabling it.";
    if (c.stops) u.h.dialogs.expectMessage(notInstalled);
    u.click();
    EXPECT_TRUE(u.h.dialogs.allAnswered());
    EXPECT_FALSE(u.reset());
    EXPECT_EQ(u.uploadsStarted, c.stops ? 0 : 1);
    EXPECT_EQ(u.waitingFor, c.stops ? std::vector<std::string>{notInstalled} : std::vector<std::string>{});
    if (c.stops) {
      EXPECT_TRUE((*u.m)["StringGrid"].focused());
    }
  }
}

// Only page7.tag exists in the folder. "7" is found and logged. "9" is reported missing. "x" is
// not a number, yet it is reported the same way, as "The file pagex.tag was not found!".
TEST(WritePreparation, SinglePageModeChecksOnlyThatPage) {
  struct Case {
    const char* page;
    bool present;
  };
  for (const Case& c : {Case{"7", true}, Case{"9", false}, Case{"x", false}}) {
    PreparedUnit u;
    u.writePageSet(u.folder("RQV749DSL2+/HARD_I/"), {"page7.tag"});
    u.m->brandIni().writeString("Version", "VER_DSL2", "1");
    u.m->brandIni().writeString("Equipment", "HARD_DSL2", "$0i.");
    u.connect(DSL2, "i");
    (*u.m)["chkPageX"].setChecked(true);
    (*u.m)["EditPag"].setText(c.page);
    if (!c.present) u.h.dialogs.expectMessage(std::string("The file page") + c.page + ".tag was not found!");
    u.click();
    EXPECT_EQ(u.uploadsStarted, c.present ? 1 : 0) << c.page;
    EXPECT_EQ(u.logged(std::string("page") + c.page + ".tag OK!"), c.present);
  }
}

// When the page set lacks its proof file: the recorded copy, a folder the operator picks,
// or a download.
TEST(WritePreparation, LocalCopyDialogue) {
  struct Case {
    const char* name;
    bool search;
    std::optional<std::string> chosen;  // relative to the program directory
    bool download;
    bool started;
    bool reset;
  };
  // The fields are: search by hand, the folder picked (nullopt closes the browser), the answer to
  // the download question, and the expected outcome.
  const Case cases[] = {
      {"picked folder holds the set", true, "picked/", false, true, false},
      {"browser closed", true, std::nullopt, false, false, false},
      {"picked folder empty, download declined", true, "empty/", false, false, true},
      {"no search, download declined", false, std::nullopt, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedUnit u;
    u.writePageSet(u.folder("picked/"), e1NewHardwareSet());
    fs::create_directories(u.folder("empty/"));
    fs::create_directories(u.folder("RQV527E1/HARD_PF/"));
    u.m->brandIni().writeString("Version", "VER_E1", "1");
    u.m->brandIni().writeString("Equipment", "HARD_E1", "$0pf.");
    u.connect(E1, "nc");
    (*u.m)["ButIniciar"].setEnabled(true);
    u.h.dialogs.expectMessage("The files were not found.\nDo you want to manually search", c.search ? Answer::Yes : Answer::No);
    const bool browsed = c.search;
    // Queuing nullopt stands for the operator closing the folder browser.
    if (browsed) u.h.dialogs.expectFolder(c.chosen ? std::optional(u.folder(*c.chosen).string()) : std::nullopt);
    // Only "picked/" holds the page set. "empty/" is answered with "Invalid file!".
    const bool pickedUsable = c.chosen && std::string(*c.chosen) == "picked/";
    if (c.chosen && !pickedUsable) u.h.dialogs.expectMessage("Invalid file!");
    // The download question follows a declined search or an unusable pick, but not a closed
    // browser. For example, "no search" has browsed false, so the question is asked.
    const bool asksDownload = !pickedUsable && !(browsed && !c.chosen);
    if (asksDownload) {
      u.h.dialogs.expectMessage("The files were not found.\nDo you wish to download", c.download ? Answer::Yes : Answer::No);
      // This message follows the declined download and ends the press with the connection closed.
      u.h.dialogs.expectMessage("The update process can not");
    }
    u.click();
    EXPECT_TRUE(u.h.dialogs.allAnswered());
    EXPECT_EQ(u.uploadsStarted, c.started ? 1 : 0);
    EXPECT_EQ(u.reset(), c.reset);
    // Neither started nor ended: the press waits for the operator, and says so.
    EXPECT_EQ(u.waitingFor, !c.started && !c.reset ? std::vector<std::string>{""} : std::vector<std::string>{});
    if (pickedUsable) {
      // A usable pick is recorded under [Diretorio] HARD_E1 and becomes the page-set folder.
      EXPECT_EQ(u.m->programIni().readString("Diretorio", "HARD_E1", ""), u.folder("picked/").string());
      EXPECT_EQ(u.m->writePreparation().pageSetDir(), u.folder("picked/"));
    }
    // A closed browser leaves ButIniciar disabled and ButCancelar enabled while the press waits.
    if (browsed && !c.chosen) {
      EXPECT_FALSE((*u.m)["ButIniciar"].enabled());
      EXPECT_TRUE((*u.m)["ButCancelar"].enabled());
    }
  }
}

// RQV183TP exists but holds no packages. Protocol version 4 is set after connect(), and every
// offer is declined, so the connection is closed.
TEST(WritePreparation, TpPackagesMissingAndEverythingDeclinedEndsTheConnection) {
  PreparedUnit u;
  u.m->brandIni().writeString("Version", "VER_TP", "1");
  u.m->brandIni().writeString("Equipment", "HARD_TP", "$0b.0a.");
  fs::create_directories(u.folder("RQV183TP/"));
  u.connect(TP, "a");
  u.m->tpPackages().state().unitProtocolVersion = 4;
  u.h.dialogs.expectMessage("The files were not found.\nDo you want to manually search", Answer::No);
  u.h.dialogs.expectMessage("The files were not found.\nDo you wish to download", Answer::No);
  u.h.dialogs.expectMessage("The update process can not");
  u.click();
  EXPECT_TRUE(u.reset());
  EXPECT_EQ(u.uploadsStarted, 0);
  // The module reading that follows leaves the grid idle.
  EXPECT_TRUE(u.m->moduleGrid().takeSkipNextTpListing());
}

// app_main.package is present and packages.repository lists "1,app_main", so the upload starts
// without any question.
TEST(WritePreparation, TpPackagesPresentStartAtOnce) {
  PreparedUnit u;
  u.m->brandIni().writeString("Version", "VER_TP", "1");
  u.m->brandIni().writeString("Equipment", "HARD_TP", "$0b.");
  touch(u.folder("RQV183TP/app_main.package"));
  std::ofstream(u.folder("RQV183TP/packages.repository")) << "1,app_main\n";
  u.connect(TP, "b");
  u.m->tpPackages().state().unitProtocolVersion = 3;
  u.click();
  // The equipment entry is rewritten from "$0b." to "$0b.0a.".
  EXPECT_EQ(u.brand("Equipment", "HARD_TP"), "$0b.0a.");
  EXPECT_EQ(u.m->tpPackages().state().packages, std::vector<std::string>{"app_main"});
  EXPECT_EQ(u.uploadsStarted, 1);
  EXPECT_FALSE(u.reset());
}

}  // namespace
}  // namespace kad
