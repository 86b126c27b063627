/*
 * Runs the update check end to end against a loopback HTTP server. SetUp and writeBrand point both
 * the list server and the package server at that server, publish() serves a version list row by
 * row, and serveZip() serves packages. Each test then starts the main window and either clicks the
 * update menu item or calls the check directly. Boxes are declared with expectMessage, with their
 * scripted answers, before the action that shows them. Each test then checks the brand file, the
 * files unpacked under the program or data folder, the requested paths, the started processes and
 * the log. The first test checks the equipment-list parser on its own.
 */
#include "online/update_check.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/ini_file.h"
#include "support/kad_harness.h"
#include "support/loopback_http_server.h"

namespace kad::online {
namespace {

using test::KadHarness;
using test::LoopbackHttpServer;
using ui::Answer;
namespace fs = std::filesystem;

// Each entry runs from after a '0' up to its '.'. A leading "$0" is skipped, but reading also
// works without it, and text before "$0" is ignored ("junk$0a.0b." gives a and b). An entry whose
// dot never comes is dropped together with the rest ("$0ia.0h" gives only ia, "$0pf" gives
// nothing). "$0." still yields one empty name.
TEST(ParseEquipmentList, EntriesEndAtTheirDotAndAnUnclosedEntryEndsTheList) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"$0i.0h.", {"i", "h"}},
      {"$0pf.", {"pf"}},
      {"0ia.", {"ia"}},          // no "$0": reading starts at the beginning
      {"junk$0a.0b.", {"a", "b"}},
      {"$0ia.0h", {"ia"}},
      {"$0pf", {}},
      {"", {}},
      {"$0.", {""}},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(parseEquipmentList(list), expected) << list;
}

// A main window whose brand file points both servers at a loopback server.
class UpdateCheckTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  KadHarness h;
  // The folder where serveZip builds its archive before the bytes are served.
  test::TempDir work;

  // Unlike "Automatico=Sim" in the start-check test, this value leaves the start check off, so
  // only a click or a direct call runs the check.
  void SetUp() override { writeBrand("Automatico=N?o\n", ""); }

  // Each call rewrites the whole brand file, so a test that calls it replaces what SetUp wrote.
  // The file holds the Atualiza lines, both server keys set to the loopback base URL, and then any
  // sections passed in rest.
  void writeBrand(const std::string& atualiza, const std::string& rest) {
    h.writeFile("DORN.ini", "[Atualiza]\n" + atualiza + "Servidor=" + server.baseUrl() +
                                "\nServidorPacotes=" + server.baseUrl() + "\n" + rest);
  }
  // The list holds every row in table order, each as an entry-name line and a value line, both
  // ended by CRLF. A row missing from the map gets an empty value line, so {RowProgram, "1.1"}
  // publishes 1.1 for the program and empty values for every other row.
  void publish(const std::map<int, std::string>& online) {
    std::string list;
    for (int row = 0; row < kVersionRowCount; ++row) {
      const auto value = online.find(row);
      list += std::string(kVersionEntries[row].entryName) + "\r\n" + (value == online.end() ? "" : value->second) + "\r\n";
    }
    server.serve(std::string(kVersionListPath), list);
  }
  // The archive from an earlier call is removed first, so the served zip holds just this one
  // member.
  void serveZip(const std::string& path, const std::string& member, const std::string& content) {
    const auto archive = work.path() / "p.zip";
    fs::remove(archive);
    test::makeZipWithZipProgram(archive, {{member, content}});
    server.serve(path, test::readWholeFile(archive));
  }
  std::string brand(const char* section, const char* key) const {
    return platform::IniFile(h.programDir() / "DORN.ini").readString(section, key, "<none>");
  }
  // Lists the requested paths in request order with the version list left out, which leaves only
  // the package downloads.
  std::vector<std::string> packageRequests() const {
    std::vector<std::string> paths;
    for (const auto& path : server.requestedPaths()) {
      if (path != kVersionListPath) paths.push_back(path);
    }
    return paths;
  }
  // The texts the window shows: Portuguese, as no language is chosen.
  std::string t(TextId id) const {
    Catalog catalog(CatalogSettings{KAD_SUPPORT_PHONE, KAD_WEB_ADDRESS});
    catalog.fill(UiLanguage::Portuguese, Brand::Dorn);
    return catalog.text(id);
  }
  // These are the values the check's flags must hold after any run: ask before downloading,
  // nothing armed, report the result. The tests call it after a run that changed a flag or ended
  // early.
  void expectFlagsAtRest() const {
    EXPECT_TRUE(h.main->online().updateCheck().askBeforeDownload);
    EXPECT_FALSE(h.main->online().updateCheck().programCheckArmed);
    EXPECT_TRUE(h.main->online().updateCheck().reportResult);
  }
};

// Each answer gets a fresh start. With No, no process starts and the loop keeps running. With Yes,
// the updater starts from the program folder and the loop is asked to quit. Both answers still end
// with the local-files box.
TEST_F(UpdateCheckTest, NewProgramFromTheMenuAsksAndHandsOverToTheUpdater) {
  publish({{RowProgram, "1.1"}});
  for (const Answer answer : {Answer::No, Answer::Yes}) {
    auto& main = h.start();
    h.dialogs.expectMessage(t(TextId::MsgAskNewProgram), answer);
    h.dialogs.expectMessage(t(TextId::MsgLocalFilesUpdated));  // a menu run that downloaded nothing
    main["Atualiz_Agora"].click();
    if (answer == Answer::Yes) {
      ASSERT_EQ(h.processes.started.size(), 1u);
      EXPECT_EQ(h.processes.started[0].program, h.programDir() / "kad-updater");
      EXPECT_EQ(h.processes.started[0].workingDirectory, h.programDir());
      EXPECT_TRUE(h.loop.quitRequested());
    } else {
      EXPECT_TRUE(h.processes.started.empty());
      EXPECT_FALSE(h.loop.quitRequested());
    }
    expectFlagsAtRest();
  }
}

// With "Automatico=Sim" the check runs during start. Exactly one box is shown, the question, with
// no final local-files box, and the updater starts at once.
TEST_F(UpdateCheckTest, CheckAtStartAsksForTheProgramButShowsNoFinalBox) {
  writeBrand("Automatico=Sim\n", "");
  publish({{RowProgram, "1.1"}});
  h.dialogs.expectMessage(t(TextId::MsgAskNewProgram), Answer::Yes);
  h.start();
  EXPECT_EQ(h.dialogs.shown().size(), 1u);
  ASSERT_EQ(h.processes.started.size(), 1u);
  EXPECT_EQ(h.processes.started[0].program, h.programDir() / "kad-updater");
  expectFlagsAtRest();
}

// kad-updater refused 1.1 (its package held no program for this system): 1.1 is not offered
// again, from the menu or at start, and a newer version is.
TEST_F(UpdateCheckTest, AProgramVersionTheUpdaterRefusedIsNotOfferedAgain) {
  // The refused version is recorded under [Version] as RefusedProgramVersion. Listing 1.1 again
  // only gives the no-updates box. Once 1.2 is published the same window offers it and starts the
  // updater, so only the exact recorded version is skipped.
  writeBrand("Automatico=N?o\n", "[Version]\nRefusedProgramVersion=1.1\n");
  publish({{RowProgram, "1.1"}});
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgNoUpdates));
  main["Atualiz_Agora"].click();
  EXPECT_TRUE(h.dialogs.allAnswered());
  EXPECT_TRUE(h.processes.started.empty());

  publish({{RowProgram, "1.2"}});
  h.dialogs.expectMessage(t(TextId::MsgAskNewProgram), Answer::Yes);
  h.dialogs.expectMessage(t(TextId::MsgLocalFilesUpdated));
  main["Atualiz_Agora"].click();
  ASSERT_EQ(h.processes.started.size(), 1u);
  EXPECT_EQ(h.processes.started[0].program, h.programDir() / "kad-updater");
}

// TIM is published at 5 but the brand file has no VER_TIM key, so the model counts as never
// downloaded. No question is shown, no package is requested and no VER_TIM is written.
TEST_F(UpdateCheckTest, AModelNeverDownloadedIsNotOffered) {
  writeBrand("Automatico=N?o\n", "[Equipment]\nHARD_TIM=$0ia.\n");
  publish({{RowProgram, "1.0"}, {RowTIM, "5"}});
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgNoUpdates));
  main["Atualiz_Agora"].click();
  EXPECT_TRUE(packageRequests().empty());
  EXPECT_EQ(brand("Version", "VER_TIM"), "<none>");
}

// The E1 entry "pf" leads to two downloads from RQV527E1: qee1pf.zip is unpacked into HARD_PF and
// tte1pf.zip into HARD_TT_PF. After both succeed, VER_E1 takes the online value 3, the last two
// log lines are the updating and finished texts, and progress stands at 100.
TEST_F(UpdateCheckTest, E1RequestedPackageIsFetchedAndItsVersionRecorded) {
  writeBrand("Automatico=N?o\n", "[Version]\nVER_E1=0\n[Equipment]\nHARD_E1=$0pf.\n");
  publish({{RowProgram, "1.0"}, {RowE1, "3"}});
  serveZip("/qe01/Software/RQV527E1/qee1pf.zip", "page0.tag", "qe");
  serveZip("/qe01/Software/RQV527E1/tte1pf.zip", "page0.tag", "tt");
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgAskNewSoftwareE1), Answer::Yes);
  h.dialogs.expectMessage(t(TextId::MsgLocalFilesUpdated));
  main["Atualiz_Agora"].click();

  EXPECT_EQ(brand("Version", "VER_E1"), "3");
  const auto log = h.log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], t(TextId::MsgUpdatingFilesE1));
  EXPECT_EQ(log.back(), t(TextId::MsgUpdateFinished));
  EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV527E1/HARD_PF/page0.tag"), "qe");
  EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV527E1/HARD_TT_PF/page0.tag"), "tt");
  EXPECT_EQ(main.progress().read().current.position, 100);
}

// Installed where the user cannot write, the packages land in the user's data folder, the version
// is recorded in its brand file, the program folder keeps what was shipped, and the model's page
// set is then the one downloaded.
TEST_F(UpdateCheckTest, InAReadOnlyInstallThePackagesLandInTheDataFolder) {
  writeBrand("Automatico=N?o\n", "[Version]\nVER_E1=0\n[Equipment]\nHARD_E1=$0pf.\n");
  publish({{RowProgram, "1.0"}, {RowE1, "3"}});
  serveZip("/qe01/Software/RQV527E1/qee1pf.zip", "page0.tag", "qe");
  serveZip("/qe01/Software/RQV527E1/tte1pf.zip", "page0.tag", "tt");
  // A shipped page in the program folder must survive the download untouched.
  fs::create_directories(h.programDir() / "RQV527E1/HARD_PF");
  h.writeFile("RQV527E1/HARD_PF/page0.tag", "shipped");
  const auto data = work.path() / "data";
  // The probe reports every folder as writable except the program folder, so the written folder
  // moves to the data folder. Both sides are normalised with a trailing separator so that equal
  // folders compare equal.
  h.files = ProgramFiles::settle({h.programDir(), {}, data}, [&](const fs::path& folder) {
    return (folder / "").lexically_normal() != h.programDir().lexically_normal();
  });
  ASSERT_EQ(h.files->written(), data / "");
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgAskNewSoftwareE1), Answer::Yes);
  h.dialogs.expectMessage(t(TextId::MsgLocalFilesUpdated));
  main["Atualiz_Agora"].click();

  EXPECT_EQ(platform::IniFile(data / "DORN.ini").readString("Version", "VER_E1", ""), "3");
  // The program folder's brand file keeps the shipped value 0, while the data folder's brand file
  // now holds 3.
  EXPECT_EQ(brand("Version", "VER_E1"), "0");
  EXPECT_EQ(test::readWholeFile(data / "RQV527E1/HARD_PF/page0.tag"), "qe");
  EXPECT_EQ(test::readWholeFile(data / "RQV527E1/HARD_TT_PF/page0.tag"), "tt");
  EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV527E1/HARD_PF/page0.tag"), "shipped");
  EXPECT_FALSE(fs::exists(h.programDir() / "RQV527E1/HARD_TT_PF"));
  // Once the downloaded page set exists in the data folder, lookups of the model's page set
  // resolve there rather than to the shipped copy.
  EXPECT_EQ(main.files().pageSetFolder("RQV527E1/HARD_PF/"), data / "RQV527E1/HARD_PF/");
}

// The second E1 package (the TT page set) arrives but is no zip: the E1 download has failed as
// a refused package, the TT folder keeps the pages it had and the new version is not recorded,
// so the next check offers it again.
TEST_F(UpdateCheckTest, ASecondE1PackageThatDoesNotUnpackFailsTheDownloadAndKeepsTheOldVersion) {
  writeBrand("Automatico=N?o\n", "[Version]\nVER_E1=2\n[Equipment]\nHARD_E1=$0pf.\n");
  publish({{RowProgram, "1.0"}, {RowE1, "3"}});
  serveZip("/qe01/Software/RQV527E1/qee1pf.zip", "page0.tag", "qe");
  // An HTML body at the second package's path makes its unpacking fail after the first package was
  // fetched.
  server.serve("/qe01/Software/RQV527E1/tte1pf.zip", "<html>maintenance</html>");
  test::writeWholeFile(h.programDir() / "RQV527E1/HARD_TT_PF/page0.tag", "old tt");
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgAskNewSoftwareE1), Answer::Yes);
  h.dialogs.expectMessage(t(TextId::MsgPackageRefused));
  main["Atualiz_Agora"].click();

  // Both packages were requested, in order, before the failure was reported.
  EXPECT_EQ(packageRequests(),
            (std::vector<std::string>{"/qe01/Software/RQV527E1/qee1pf.zip", "/qe01/Software/RQV527E1/tte1pf.zip"}));
  EXPECT_EQ(brand("Version", "VER_E1"), "2");
  EXPECT_EQ(h.log().back(), t(TextId::MsgUpdateFailed));
  EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV527E1/HARD_TT_PF/page0.tag"), "old tt");
  // The TT folder holds exactly one entry, the old page, so nothing from the failed package is
  // left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(h.programDir() / "RQV527E1/HARD_TT_PF"), fs::directory_iterator()), 1)
      << "nothing of the broken package is left there";
  // No downloaded archive is left in the program folder under either package's name.
  EXPECT_FALSE(fs::exists(h.programDir() / "tte1pf.zip"));
  EXPECT_FALSE(fs::exists(h.programDir() / "qee1pf.zip"));
}

// A package that cannot be stored (here its folder's name is taken by a file, as a full disk or
// a folder the user cannot write would refuse it) is told as the disk's fault, not the
// connection's; the old version stays, so the next check offers the package again.
TEST_F(UpdateCheckTest, APackageThatCannotBeStoredBlamesTheDiskNotTheConnection) {
  writeBrand("Automatico=N?o\n", "[Version]\nVER_TIM=4\n[Equipment]\nHARD_TIM=$0ia.\n");
  publish({{RowProgram, "1.0"}, {RowTIM, "5"}});
  serveZip("/qe01/Software/RQV638TIM/qeti6ia.zip", "page0.tag", "new");
  // A plain file at the model folder's path keeps the package from being unpacked there.
  test::writeWholeFile(h.programDir() / "RQV638TIM", "a file where the folder goes");
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgAskNewSoftwareTIM), Answer::Yes);
  // The disk failure gets its own box rather than the internet-failure box that follows other
  // failures.
  h.dialogs.expectMessage(t(TextId::MsgPackageNotStored));
  main["Atualiz_Agora"].click();
  EXPECT_TRUE(h.dialogs.allAnswered());
  EXPECT_EQ(brand("Version", "VER_TIM"), "4");
  EXPECT_EQ(h.log().back(), t(TextId::MsgUpdateFailed));
  EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV638TIM"), "a file where the folder goes");
}

// A package with an unsafe entry is refused as such, not blamed on the connection: the box
// says so, the TIM folder keeps its pages and the old version stays, so the next check offers
// the package again.
TEST_F(UpdateCheckTest, APackageWithAnUnsafeEntryIsReportedAsRefusedNotAsTheConnection) {
  // Requests pile up across the two language rounds, so this marks where the current round's
  // requests begin.
  std::size_t requestsBefore = 0;
  for (const auto language : {UiLanguage::Portuguese, UiLanguage::English}) {
    const bool english = language == UiLanguage::English;
    SCOPED_TRACE(english ? "English" : "Portuguese");
    // In the English round, Language=English in [Config] switches the window's texts, and the
    // expected texts come from a catalog filled for that language.
    writeBrand("Automatico=N?o\n", std::string(english ? "[Config]\nLanguage=English\n" : "") +
                                      "[Version]\nVER_TIM=4\nVER_DSL2=1\n[Equipment]\nHARD_TIM=$0ia.\nHARD_DSL2=$0d.\n");
    publish({{RowProgram, "1.0"}, {RowTIM, "5"}, {RowDSL2, "2"}});
    // The member name climbs out of the folder it would be unpacked into.
    serveZip("/qe01/Software/RQV638TIM/qeti6ia.zip", "../escaped.tag", "bad");
    test::writeWholeFile(h.programDir() / "RQV638TIM/HARD_IA/page0.tag", "old");
    Catalog catalog(CatalogSettings{KAD_SUPPORT_PHONE, KAD_WEB_ADDRESS});
    catalog.fill(language, Brand::Dorn);
    auto& main = h.start();
    h.dialogs.expectMessage(catalog.text(TextId::MsgAskNewSoftwareTIM), Answer::Yes);
    h.dialogs.expectMessage(catalog.text(TextId::MsgPackageRefused));
    main["Atualiz_Agora"].click();
    EXPECT_TRUE(h.dialogs.allAnswered());
    const auto requests = packageRequests();
    // Only the TIM package is fetched in this round. DSL2 has a newer online version (2 against
    // 1), but it is not reached after the refusal.
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<long>(requestsBefore), requests.end()),
              std::vector<std::string>{"/qe01/Software/RQV638TIM/qeti6ia.zip"})
        << "the DSL2 package is not fetched after the refusal";
    requestsBefore = requests.size();
    EXPECT_EQ(brand("Version", "VER_TIM"), "4");
    EXPECT_EQ(h.log().back(), catalog.text(TextId::MsgUpdateFailed));
    EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV638TIM/HARD_IA/page0.tag"), "old");
    // Nothing was written above the model folder, and the archive was not left in the program
    // folder.
    EXPECT_FALSE(fs::exists(h.programDir() / "RQV638TIM/escaped.tag"));
    EXPECT_FALSE(fs::exists(h.programDir() / "qeti6ia.zip"));
  }
}

// Neither the empty list nor "$0ia" (whose only entry lacks its dot) yields a package name. The
// run fails with the internet-failure box before any request, and DSL2, next in line, is never
// reached.
TEST_F(UpdateCheckTest, AnEmptyOrUnclosedListFailsTheRunAndStopsTheLaterModels) {
  for (const std::string list : {"", "$0ia"}) {
    SCOPED_TRACE(list);
    writeBrand("Automatico=N?o\n", "[Version]\nVER_TIM=4\nVER_DSL2=1\n[Equipment]\nHARD_TIM=" + list +
                                       "\nHARD_DSL2=$0d.\n");
    publish({{RowProgram, "1.0"}, {RowTIM, "5"}, {RowDSL2, "2"}});
    auto& main = h.start();
    h.dialogs.expectMessage(t(TextId::MsgAskNewSoftwareTIM), Answer::Yes);
    h.dialogs.expectMessage(t(TextId::MsgUpdateFailedInternet));
    main["Atualiz_Agora"].click();
    EXPECT_TRUE(packageRequests().empty());
    EXPECT_EQ(brand("Version", "VER_TIM"), "4");
    EXPECT_EQ(h.log().back(), t(TextId::MsgUpdateFailed));
  }
}

// The 404 on the first TIM package shows the connect-error box and then the internet-failure box.
// Only that one path is requested, so neither the TIM package for entry "h" nor DSL2 is fetched,
// and the model folder is never created.
TEST_F(UpdateCheckTest, AFailedDownloadKeepsTheOldVersionAndSkipsTheRest) {
  writeBrand("Automatico=N?o\n", "[Version]\nVER_TIM=4\nVER_DSL2=1\n[Equipment]\nHARD_TIM=$0ia.0h.\nHARD_DSL2=$0d.\n");
  publish({{RowProgram, "1.0"}, {RowTIM, "5"}, {RowDSL2, "2"}});
  server.fail("/qe01/Software/RQV638TIM/qeti6ia.zip", 404);
  auto& main = h.start();
  h.dialogs.expectMessage(t(TextId::MsgAskNewSoftwareTIM), Answer::Yes);
  h.dialogs.expectMessage(t(TextId::MsgServerConnectError));
  h.dialogs.expectMessage(t(TextId::MsgUpdateFailedInternet));
  main["Atualiz_Agora"].click();
  EXPECT_EQ(packageRequests(), std::vector<std::string>{"/qe01/Software/RQV638TIM/qeti6ia.zip"});
  EXPECT_EQ(brand("Version", "VER_TIM"), "4");
  EXPECT_FALSE(fs::exists(h.programDir() / "RQV638TIM"));
}

// With askBeforeDownload cleared, no question is shown: the published program 2.0 starts no
// updater, and the CATV file is fetched and stored as served, byte for byte, into HARD_A. The flag
// is back on afterwards.
TEST_F(UpdateCheckTest, WithoutAskingNoQuestionIsShownAndTheProgramIsNotCompared) {
  writeBrand("Automatico=N?o\n", "[Version]\nVER_CATV=1\n[Equipment]\nHARD_CATV=$0a.\n");
  publish({{RowProgram, "2.0"}, {RowCATV, "2"}});
  server.serve("/qe01/Software/RQV851CATV/HARD_A/programa_principal.bin", "image");
  auto& main = h.start();
  main.online().updateCheck().askBeforeDownload = false;
  h.dialogs.expectMessage(t(TextId::MsgLocalFilesUpdated));
  main.online().funcaoAtualizaSoftware();
  EXPECT_TRUE(h.processes.started.empty());
  EXPECT_EQ(brand("Version", "VER_CATV"), "2");
  EXPECT_EQ(test::readWholeFile(h.programDir() / "RQV851CATV/HARD_A/programa_principal.bin"), "image");
  expectFlagsAtRest();
}

TEST_F(UpdateCheckTest, AFailedListSaysOnlyThatTheServerCouldNotBeReached) {
  auto& main = h.start();
  // The brand file is written after start, so the E1 entries play no part until the menu check.
  h.writeFile("DORN.ini", "[Atualiza]\nAutomatico=N?o\nServidor=" + server.baseUrl() + "\nServidorPacotes=" +
                              server.baseUrl() + "\n[Version]\nVER_E1=2\n[Equipment]\nHARD_E1=$0pf.\n");
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "500");
    // One round cuts the connection after 100 of 400 bytes; the other answers with 500.
    if (cut) server.cutAfter(std::string(kVersionListPath), std::string(400, 'v'), 100);
    else server.fail(std::string(kVersionListPath), 500);
    // A stale online value must not lead to a download when the fresh list fails. It stays as it
    // was, no package is requested, VER_E1 stays 2 and only the connect-error box is shown.
    main.online().versions().online[RowE1] = "3";  // from an earlier check: would offer a download
    h.dialogs.expectMessage(t(TextId::MsgServerConnectError));
    main["Atualiz_Agora"].click();
    EXPECT_TRUE(h.dialogs.allAnswered());
    EXPECT_EQ(main.online().versions().online[RowE1], "3");
    EXPECT_TRUE(packageRequests().empty());
    EXPECT_EQ(brand("Version", "VER_E1"), "2");
    expectFlagsAtRest();
  }
}

// A server that cannot be reached is told once in a run: the check at start says it, the list
// fetched again before a write does not; a check asked for from the menu says it again.
TEST_F(UpdateCheckTest, AnUnreachableServerIsToldOncePerRunUnlessAskedFromTheMenu) {
  auto& main = h.start();
  server.fail(std::string(kVersionListPath), 500);
  // Counts how many of all the boxes shown so far were the connect-error text.
  const auto told = [&] {
    const auto shown = h.dialogs.shown();
    return std::count_if(shown.begin(), shown.end(),
                         [&](const auto& box) { return box.text == t(TextId::MsgServerConnectError); });
  };
  h.dialogs.expectMessage(t(TextId::MsgServerConnectError));
  // The start check is called directly here, and versoesEquipamentosOnline reports that no list
  // was loaded.
  main.startupUpdateCheck();
  EXPECT_FALSE(main.online().versoesEquipamentosOnline());
  EXPECT_EQ(told(), 1);
  h.dialogs.expectMessage(t(TextId::MsgServerConnectError));
  // The menu check shows the box again, which brings the count to 2.
  main["Atualiz_Agora"].click();
  EXPECT_TRUE(h.dialogs.allAnswered());
  EXPECT_EQ(told(), 2);
}

}  // namespace
}  // namespace kad::online
