/*
 * Tests findPackage, the table lookup, and fetchPackage, the download, against a loopback HTTP
 * server writing into a temporary program directory. findPackage maps a model and code to a remote
 * path, local file, local folder and unpack flag, plus a second entry for E1. fetchPackage
 * downloads the entry, unpacks zips into the folder, deletes the zip, and returns Done, NoEntry,
 * NoServer or Refused. Fetches of one program directory take turns through an exclusive lock on
 * .kad-packages.lock, which the tests hold or probe to observe waiting. Zip fixtures, some
 * deliberately malformed, check that bad packages are refused and existing pages stay unchanged.
 */
#include "online/package_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "platform/exclusive_lock.h"
#include "support/libzip_archive.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace kad::online {
namespace {

using enum EquipmentModel;
using test::LoopbackHttpServer;
using test::makeZipWithZipProgram;
using test::readWholeFile;
using test::TempDir;
namespace fs = std::filesystem;

TEST(FindPackage, TableRowsAndTheirQuirks) {
  struct Case {
    EquipmentModel target;
    std::string code;
    std::string remote, localFile, folder;
    bool unpack;
  };
  // Quirks shown by the rows: TP code "b" maps to the shared 183tp.zip. A longer TP code such as
  // v14tp1A is a special file stored as is under HARD_OLD. OPM "a" is fetched from RQV431OPM but
  // stored under RQV432PPM. CPU206 ignores its code and stores under HARD_A, although the remote
  // path has no such folder.
  const std::vector<Case> cases = {
      {E1, "k", "/qe01/Software/RQV527E1/qee1pf.zip", "qee1pf.zip", "RQV527E1/HARD_PF/", true},
      {TIM, "ia", "/qe01/Software/RQV638TIM/qeti6ia.zip", "qeti6ia.zip", "RQV638TIM/HARD_IA/", true},
      {TIMSK, "b", "/qe01/Software/RQV638TIMSK/qetiskb.zip", "qetiskb.zip", "RQV638TIMSK/HARD_B/", true},
      {DSL2, "d", "/qe01/Software/RQV749DSL2+/qead2d.zip", "qead2d.zip", "RQV749DSL2+/HARD_D/", true},
      {TP, "b", "/qe01/Software/RQV183TP/183tp.zip", "183tp.zip", "RQV183TP/", true},
      {TP, "v14tp1A", "/qe01/Software/RQV183TP/especial/v14tp1A", "RQV183TP/HARD_OLD/v14tp1A", "RQV183TP/HARD_OLD/",
       false},
      {CATV, "d", "/qe01/Software/RQV851CATV/HARD_D/programa_principal.bin",
       "RQV851CATV/HARD_D/programa_principal.bin", "RQV851CATV/HARD_D/", false},
      {OTDR170, "a", "/qe01/Software/RQV467OTDR/HARD_A/programa_principal.bin",
       "RQV467OTDR/HARD_A/programa_principal.bin", "RQV467OTDR/HARD_A/", false},
      {OPM, "a", "/qe01/Software/RQV431OPM/HARD_A/programa_principal.bin", "RQV432PPM/HARD_A/programa_principal.bin",
       "RQV432PPM/HARD_A/", false},
      {OPM, "c", "/qe01/Software/RQV431OPM/HARD_C/programa_principal.bin", "RQV431OPM/HARD_C/programa_principal.bin",
       "RQV431OPM/HARD_C/", false},
      {CPU206, "whatever", "/qe01/Software/FIRMWARE_E1_TIM/programa_principal.bin",
       "FIRMWARE_E1_TIM/HARD_A/programa_principal.bin", "FIRMWARE_E1_TIM/HARD_A/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote);
    const auto entry = findPackage(c.target, c.code);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->file.remotePath, c.remote);
    EXPECT_EQ(entry->file.localFile, fs::path(c.localFile));
    EXPECT_EQ(entry->file.localFolder, fs::path(c.folder));
    EXPECT_EQ(entry->unpack, c.unpack);
    // Only E1 rows carry a second entry.
    EXPECT_EQ(entry->second.has_value(), c.target == E1);
  }
  // Codes a model does not have, upper-case codes and the model without packages.
  for (const auto& [target, code] : std::vector<std::pair<EquipmentModel, std::string>>{
           {CATV, "b"}, {TIM, "IA"}, {TIM, "b"}, {TP, "c"}, {MEGOMETRO, "c"}, {T1, "a"}, {OPM, ""}}) {
    EXPECT_FALSE(findPackage(target, code).has_value()) << static_cast<int>(target) << " " << code;
  }
}

// Each test gets a fresh server, program directory and work directory. The client's agent string
// "KAD" is what the server must see.
class FetchPackageTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  TempDir programDir;
  TempDir work;
  platform::HttpClient http{"KAD"};

  fs::path dir() const { return programDir.path(); }
  // Uses the default transfer and wait options, so the call neither cancels nor gives up.
  PackageOutcome fetch(EquipmentModel target, const std::string& code) {
    return fetchPackage(http, server.baseUrl(), dir(), target, code);
  }
  // Archives are built in the work directory under numbered names z0.zip, z1.zip and so on, so a
  // test can reread the bytes it served.
  void serveZip(const std::string& remotePath, const std::vector<test::ZipMember>& members) {
    const auto archive = work.path() / ("z" + std::to_string(zips_++) + ".zip");
    makeZipWithZipProgram(archive, members);
    server.serve(remotePath, readWholeFile(archive));
  }

 private:
  int zips_ = 0;
};

TEST_F(FetchPackageTest, TimIaIsStoredUnpackedIntoItsFolderAndTheZipDeleted) {
  serveZip("/qe01/Software/RQV638TIM/qeti6ia.zip", {{"page0.tag", "p0"}, {"page1.tag", "p1"}});
  // Done requires the pages unpacked into HARD_IA and no zip left in the program directory root.
  ASSERT_EQ(fetch(TIM, "ia"), PackageOutcome::Done);
  EXPECT_EQ(readWholeFile(dir() / "RQV638TIM/HARD_IA/page0.tag"), "p0");
  EXPECT_EQ(readWholeFile(dir() / "RQV638TIM/HARD_IA/page1.tag"), "p1");
  EXPECT_FALSE(fs::exists(dir() / "qeti6ia.zip"));
  EXPECT_EQ(server.requests().at(0).agent, "KAD");
}

TEST_F(FetchPackageTest, AnyE1RequestFetchesBothZipsIntoBothFolders) {
  serveZip("/qe01/Software/RQV527E1/qee1pf.zip", {{"page0.tag", "qe"}});
  serveZip("/qe01/Software/RQV527E1/tte1pf.zip", {{"page0.tag", "tt"}});
  // Code "k" still fetches both E1 zips, qee1pf then tte1pf, each unpacked into its own folder,
  // HARD_PF and HARD_TT_PF.
  ASSERT_EQ(fetch(E1, "k"), PackageOutcome::Done);
  EXPECT_EQ(server.requestedPaths(),
            (std::vector<std::string>{"/qe01/Software/RQV527E1/qee1pf.zip", "/qe01/Software/RQV527E1/tte1pf.zip"}));
  EXPECT_EQ(readWholeFile(dir() / "RQV527E1/HARD_PF/page0.tag"), "qe");
  EXPECT_EQ(readWholeFile(dir() / "RQV527E1/HARD_TT_PF/page0.tag"), "tt");
  EXPECT_FALSE(fs::exists(dir() / "qee1pf.zip"));
  EXPECT_FALSE(fs::exists(dir() / "tte1pf.zip"));
}

TEST_F(FetchPackageTest, AMissingSecondE1FileIsNotAFailureAndStoresNothingOfIt) {
  serveZip("/qe01/Software/RQV527E1/qee1pf.zip", {{"page0.tag", "qe"}});
  // tte1pf.zip is never served, yet the run is Done, and neither the zip nor its folder's page is
  // stored.
  ASSERT_EQ(fetch(E1, "pf"), PackageOutcome::Done);
  EXPECT_EQ(readWholeFile(dir() / "RQV527E1/HARD_PF/page0.tag"), "qe");
  EXPECT_FALSE(fs::exists(dir() / "tte1pf.zip"));
  EXPECT_FALSE(fs::exists(dir() / "RQV527E1/HARD_TT_PF/page0.tag"));
}

TEST_F(FetchPackageTest, TpCodesShareOneZipAndSpecialFilesAreStoredAsTheyCome) {
  serveZip("/qe01/Software/RQV183TP/183tp.zip", {{"app.pkg", "tp"}});
  ASSERT_EQ(fetch(TP, "a"), PackageOutcome::Done);
  // Codes "a" and "b" both request the same 183tp.zip, once per fetch.
  ASSERT_EQ(fetch(TP, "b"), PackageOutcome::Done);
  EXPECT_EQ(server.requestedPaths(),
            (std::vector<std::string>{"/qe01/Software/RQV183TP/183tp.zip", "/qe01/Software/RQV183TP/183tp.zip"}));
  EXPECT_EQ(readWholeFile(dir() / "RQV183TP/app.pkg"), "tp");

  // A special file is never unpacked, even when it happens to be a zip.
  serveZip("/qe01/Software/RQV183TP/especial/UP5v6TP1A", {{"inner", "x"}});
  // z1.zip is the second archive this test built, so it holds exactly the bytes served for the
  // special file.
  const std::string served = readWholeFile(work.path() / "z1.zip");
  ASSERT_EQ(fetch(TP, "UP5v6TP1A"), PackageOutcome::Done);
  EXPECT_EQ(readWholeFile(dir() / "RQV183TP/HARD_OLD/UP5v6TP1A"), served);
  // The special file is stored byte for byte, and its inner member is not extracted.
  EXPECT_FALSE(fs::exists(dir() / "RQV183TP/HARD_OLD/inner"));
}

TEST_F(FetchPackageTest, ARequestWithoutAnEntryIsRefusedWithoutTouchingAnything) {
  // NoEntry returns before any request and before the turn file is created, so the directory stays
  // empty.
  EXPECT_EQ(fetch(CATV, "b"), PackageOutcome::NoEntry);
  EXPECT_EQ(fetch(T1, "a"), PackageOutcome::NoEntry);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(fs::is_empty(dir()));
}

TEST_F(FetchPackageTest, AMissingFolderChainIsCreated) {
  server.serve("/qe01/Software/RQV851CATV/HARD_C/programa_principal.bin", "image");
  // The whole folder chain RQV851CATV/HARD_C is created for a file that has no zip to unpack.
  ASSERT_EQ(fetch(CATV, "c"), PackageOutcome::Done);
  EXPECT_EQ(readWholeFile(dir() / "RQV851CATV/HARD_C/programa_principal.bin"), "image");
}

TEST_F(FetchPackageTest, ErrorAnswersStoreAndUnpackNothing) {
  // Both 404 and 500 map to NoServer for zipped and plain files alike.
  for (const int status : {404, 500}) {
    server.fail("/qe01/Software/RQV638TIM/qeti6ia.zip", status);
    server.fail("/qe01/Software/RQV851CATV/HARD_C/programa_principal.bin", status);
    EXPECT_EQ(fetch(TIM, "ia"), PackageOutcome::NoServer) << status;
    EXPECT_EQ(fetch(CATV, "c"), PackageOutcome::NoServer) << status;
  }
  // Nothing but the file the fetches take turns on.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(dir() / ".kad-packages.lock"));
}

// Another kad-cli of the same program directory holds the turn (here the test, on the turn file).
// A fetch makes no request meanwhile: cancelled or given up, it stores nothing; otherwise it says
// it waits and, once let go, fetches as ever.
TEST_F(FetchPackageTest, WaitsWhileAnotherFetchOfTheSameProgramDirectoryHoldsTheTurn) {
  serveZip("/qe01/Software/RQV638TIM/qeti6ia.zip", {{"page0.tag", "p0"}});
  const fs::path turnFile = dir() / ".kad-packages.lock";
  std::ofstream(turnFile).close();
  // The test takes the lock itself, standing in for the other fetch.
  auto turn = platform::ExclusiveLock::tryTake(turnFile);
  ASSERT_TRUE(turn.has_value());

  // With cancel already set, the fetch returns NoServer instead of waiting.
  std::atomic<bool> cancel{true};
  platform::HttpTransfer transfer;
  transfer.cancel = &cancel;
  EXPECT_EQ(fetchPackage(http, server.baseUrl(), dir(), TIM, "ia", transfer), PackageOutcome::NoServer);
  cancel = false;
  // The second wait option returns true, so the fetch gives up at once with NoServer.
  EXPECT_EQ(fetchPackage(http, server.baseUrl(), dir(), TIM, "ia", transfer, {{}, [] { return true; }}),
            PackageOutcome::NoServer);
  EXPECT_FALSE(fs::exists(dir() / "RQV638TIM"));

  std::promise<void> waiting;
  auto fetched = std::async(std::launch::async, [&] {
    // The first wait option fulfils the promise when the fetch starts waiting for the turn.
    return fetchPackage(http, server.baseUrl(), dir(), TIM, "ia", transfer, {[&] { waiting.set_value(); }, {}});
  });
  EXPECT_EQ(waiting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // No request is made while the turn is held.
  EXPECT_TRUE(server.requests().empty());
  // Releasing the lock lets the waiting fetch continue to Done.
  turn.reset();
  EXPECT_EQ(fetched.get(), PackageOutcome::Done);
  EXPECT_EQ(readWholeFile(dir() / "RQV638TIM/HARD_IA/page0.tag"), "p0");
}

// The turn is held while the package comes: another uploader waits for it.
TEST_F(FetchPackageTest, HoldsTheTurnWhileThePackageIsDownloaded) {
  server.drip("/qe01/Software/RQV851CATV/HARD_C/programa_principal.bin", 1);
  std::atomic<bool> cancel{false};
  platform::HttpTransfer transfer;
  transfer.cancel = &cancel;
  auto fetched =
      std::async(std::launch::async, [&] { return fetchPackage(http, server.baseUrl(), dir(), CATV, "c", transfer); });
  // Polls every 10 ms until the server sees the request or the fetch ends early, so the lock is
  // probed mid-download.
  while (server.requests().empty() && fetched.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
  }
  ASSERT_EQ(server.requests().size(), 1u);
  // The lock cannot be taken while the download runs. Cancelling ends it with NoServer, and the
  // lock is free afterwards.
  EXPECT_FALSE(platform::ExclusiveLock::tryTake(dir() / ".kad-packages.lock").has_value());
  cancel = true;
  EXPECT_EQ(fetched.get(), PackageOutcome::NoServer);
  EXPECT_TRUE(platform::ExclusiveLock::tryTake(dir() / ".kad-packages.lock").has_value()) << "let go at the end";
}

TEST_F(FetchPackageTest, ADownloadCutInTheMiddleLeavesNoFileUnderThePackageName) {
  // 40000 bytes are promised, but the connection is cut after 10000. No file remains under the
  // final name, and the folder holds no partial leftover either.
  server.cutAfter("/qe01/Software/RQV851CATV/HARD_A/programa_principal.bin", std::string(40000, 'b'), 10000);
  EXPECT_EQ(fetch(CATV, "a"), PackageOutcome::NoServer);
  EXPECT_FALSE(fs::exists(dir() / "RQV851CATV/HARD_A/programa_principal.bin"));
  EXPECT_TRUE(fs::is_empty(dir() / "RQV851CATV/HARD_A"));
}

// A package that is no archive, is damaged or holds an entry that could land outside its
// folder is refused as the package's fault, not the connection's; the folder keeps its pages.
TEST_F(FetchPackageTest, ADamagedOrUnsafePackageIsRefusedAndTheOldPagesStay) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const fs::path outside = work.path() / "absolute-evil";
  // The cases cover an entry climbing out with "..", an absolute entry path, a link entry (third
  // argument), a damaged CRC on the second entry after a valid first one, and a body that is no
  // zip.
  const std::vector<Case> cases = {
      {"climbs out", [](const fs::path& zip) { makeZipWithZipProgram(zip, {{"../evil", "bad"}, {"page0.tag", "new"}}); }},
      {"absolute", [&](const fs::path& zip) { test::makeZipWithLibzip(zip, {{outside.string(), "bad"}, {"page0.tag", "new"}}); }},
      {"link", [](const fs::path& zip) { test::makeZipWithLibzip(zip, {{"page1.tag", "/etc/passwd"}}, true); }},
      {"bad CRC",
       [](const fs::path& zip) {
         makeZipWithZipProgram(zip, {{"page0.tag", std::string(300, 'n')}, {"page1.tag", std::string(300, 'n')}});
         test::damageZipEntry(zip, "page1.tag");
       }},
      {"no zip", [](const fs::path& zip) { test::writeWholeFile(zip, "<html>maintenance</html>"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zip = work.path() / "served.zip";
    // The previous case's archive is removed so each case builds a fresh one.
    fs::remove(zip);
    c.make(zip);
    server.serve("/qe01/Software/RQV638TIM/qeti6c.zip", readWholeFile(zip));
    // A known old page is written before each fetch. Finding exactly one entry afterwards shows
    // nothing was partly extracted, not even the valid page0.tag in the "bad CRC" case.
    test::writeWholeFile(dir() / "RQV638TIM/HARD_C/page0.tag", "old");
    EXPECT_EQ(fetch(TIM, "c"), PackageOutcome::Refused);
    EXPECT_EQ(readWholeFile(dir() / "RQV638TIM/HARD_C/page0.tag"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir() / "RQV638TIM/HARD_C"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(dir() / "RQV638TIM/evil"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(dir() / "qeti6c.zip"));
  }
}

// The second E1 package refused: the run is refused even though the first one was unpacked.
TEST_F(FetchPackageTest, ARefusedSecondE1PackageRefusesTheDownload) {
  serveZip("/qe01/Software/RQV527E1/qee1pf.zip", {{"page0.tag", "qe"}});
  serveZip("/qe01/Software/RQV527E1/tte1pf.zip", {{"../evil", "bad"}});
  // The first zip unpacks fine, but the refused second one turns the whole run into Refused, and
  // its climbing entry is not written.
  EXPECT_EQ(fetch(E1, "pf"), PackageOutcome::Refused);
  EXPECT_FALSE(fs::exists(dir() / "RQV527E1/evil"));
}

}  // namespace
}  // namespace kad::online
