/*
 * Drives the HTTP client against a loopback server to pin its result codes and file handling. A
 * download lands under the target name only when complete, no .part file may remain beside it
 * after any outcome, and an existing file survives a failed request. It also covers progress and
 * cancel callbacks, the beforeFirstWrite hook, size and speed limits set with setLimits, text
 * fetches with their own cap, and URL joining.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace kad::platform {
namespace {

using test::LoopbackHttpServer;
using test::readWholeFile;
using test::TempDir;
using test::writeWholeFile;
namespace fs = std::filesystem;

class HttpClientTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  TempDir folder;
  HttpClient client{"KAD"};
  fs::path target = folder.path() / "package.zip";

  std::string url(const std::string& path) const { return server.baseUrl() + path; }
  // The name a partial download would use beside the target; every download test checks that it is
  // gone.
  bool leftovers() const { return fs::exists(fs::path(target.string() + ".part")); }
};

TEST_F(HttpClientTest, DownloadStoresWholeAnswerAndReportsProgressAgainstAnnouncedLength) {
  const std::string body(100 * 1024 + 17, 'x');
  server.serve("/p.zip", body);
  std::uint64_t lastReceived = 0, lastAnnounced = 0;
  bool grewSteadily = true;
  HttpTransfer transfer;
  // received must rise on every call, and announced is the length the server gave.
  transfer.progress = [&](std::uint64_t received, std::uint64_t announced) {
    grewSteadily = grewSteadily && received > lastReceived;
    lastReceived = received;
    lastAnnounced = announced;
  };

  ASSERT_EQ(client.download(url("/p.zip"), target, transfer), HttpResult::Ok);
  EXPECT_EQ(readWholeFile(target), body);
  EXPECT_FALSE(leftovers());
  EXPECT_TRUE(grewSteadily);
  EXPECT_EQ(lastReceived, body.size());
  EXPECT_EQ(lastAnnounced, body.size());
  ASSERT_EQ(server.requests().size(), 1u);
  // The client sends the agent name it was built with.
  EXPECT_EQ(server.requests()[0].agent, "KAD");
}

TEST_F(HttpClientTest, EmptySuccessfulAnswerGivesAnEmptyFile) {
  server.serve("/empty", "");
  ASSERT_EQ(client.download(url("/empty"), target), HttpResult::Ok);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(HttpClientTest, ErrorStatusIsAFailureAndLeavesTheOldFileAlone) {
  // Any error status is reported as NoServer, and beforeFirstWrite is never called because nothing
  // gets written.
  for (const int status : {404, 500, 403}) {
    SCOPED_TRACE(status);
    writeWholeFile(target, "old package");
    server.fail("/p.zip", status);
    bool prepared = false;
    HttpTransfer transfer;
    transfer.beforeFirstWrite = [&] { return prepared = true; };
    EXPECT_EQ(client.download(url("/p.zip"), target, transfer), HttpResult::NoServer);
    EXPECT_EQ(readWholeFile(target), "old package");
    EXPECT_FALSE(prepared);
    EXPECT_FALSE(leftovers());
  }
}

TEST_F(HttpClientTest, AnswerCutInTheMiddleLeavesNoFileUnderItsName) {
  server.cutAfter("/p.zip", std::string(50000, 'z'), 20000);
  // A body shorter than announced is reported as Interrupted, and the partial data is not kept
  // under the target name.
  EXPECT_EQ(client.download(url("/p.zip"), target), HttpResult::Interrupted);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(leftovers());
}

TEST_F(HttpClientTest, NoServerListeningIsNoServer) {
  std::string deadUrl;
  {
    LoopbackHttpServer gone;
    deadUrl = gone.baseUrl() + "/p.zip";
  }
  EXPECT_EQ(client.download(deadUrl, target), HttpResult::NoServer);
  std::string text;
  EXPECT_EQ(client.fetchText(deadUrl, text, 100), HttpResult::NoServer);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(HttpClientTest, CancelEndsTheTransferAndRemovesThePart) {
  server.serve("/p.zip", std::string(4 * 1024 * 1024, 'c'));
  std::atomic<bool> cancel{false};
  HttpTransfer transfer;
  transfer.cancel = &cancel;
  transfer.progress = [&](std::uint64_t received, std::uint64_t) {
    // The client reads the atomic during the transfer, so setting it from the progress callback
    // stops the download once more than 10000 bytes have arrived.
    if (received > 10000) cancel = true;
  };
  EXPECT_EQ(client.download(url("/p.zip"), target, transfer), HttpResult::Cancelled);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(leftovers());
}

TEST_F(HttpClientTest, FolderThatCannotBeMadeIsALocalFailure) {
  server.serve("/p.zip", "data");
  HttpTransfer transfer;
  transfer.beforeFirstWrite = [] { return false; };
  // A hook returning false is reported as LocalFileFailed, and so is a missing parent folder when
  // no hook is set.
  EXPECT_EQ(client.download(url("/p.zip"), target, transfer), HttpResult::LocalFileFailed);
  EXPECT_EQ(client.download(url("/p.zip"), folder.path() / "missing" / "p.zip"), HttpResult::LocalFileFailed);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(HttpClientTest, FetchTextKeepsSmallAnswersAndRefusesLongOnes) {
  server.serve("/v.txt", "KAD\n1.0\n");
  std::string text = "before";
  // The cap is inclusive, so the 8-byte answer passes with 8 and fails with 7, and on any failure
  // the string keeps its old contents.
  ASSERT_EQ(client.fetchText(url("/v.txt"), text, 8), HttpResult::Ok);
  EXPECT_EQ(text, "KAD\n1.0\n");
  text = "before";
  EXPECT_EQ(client.fetchText(url("/v.txt"), text, 7), HttpResult::TooLarge);
  EXPECT_EQ(text, "before");
  server.fail("/v.txt", 404);
  EXPECT_EQ(client.fetchText(url("/v.txt"), text, 1000), HttpResult::NoServer);
  EXPECT_EQ(text, "before");
}

TEST_F(HttpClientTest, ASlowServerFailsTheTransferWithinItsLimits) {
  // Limits far shorter than the program's, so the test takes seconds, not minutes.
  struct Case {
    const char* name;
    HttpLimits limits;
  };
  // Each case isolates one limit: the first times out on speed alone, and the second sets the
  // speed floor below the drip rate, so only the two-second overall limit can end it.
  HttpLimits lowSpeed;
  lowSpeed.lowSpeedSeconds = 1;
  HttpLimits overall;
  overall.lowSpeedBytesPerSecond = 1;  // 2 bytes a second passes the low-speed limit
  overall.overallSeconds = 2;
  server.drip("/p.zip", 2);
  server.drip("/v.txt", 2);
  for (const auto& c : {Case{"low speed", lowSpeed}, Case{"overall", overall}}) {
    SCOPED_TRACE(c.name);
    client.setLimits(c.limits);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.download(url("/p.zip"), target), HttpResult::Interrupted);
    std::string text;
    if (c.limits.overallSeconds > 2) {
      EXPECT_EQ(client.fetchText(url("/v.txt"), text, 1000), HttpResult::Interrupted);
    }
    // Fifteen seconds is far above both limits, so passing here shows the limit ended the transfer
    // rather than the server finishing.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(leftovers());
  }
}

TEST_F(HttpClientTest, AnswersLargerThanTheLimitAreRefusedAsTheyStreamAndLeaveNothing) {
  // 2 GiB announced: refused by the program's own limit before a byte is stored.
  server.streamZeros("/big.zip", 2ull << 30, true);
  bool folderMade = false;
  HttpTransfer transfer;
  transfer.beforeFirstWrite = [&] { return folderMade = true; };
  // The announced length alone ends the download before beforeFirstWrite would run.
  EXPECT_EQ(client.download(url("/big.zip"), target, transfer), HttpResult::TooLarge);
  EXPECT_FALSE(folderMade);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(leftovers());

  // No length announced: counted as it arrives against a limit a test can afford.
  HttpLimits small;
  small.maxResponseBytes = 256 * 1024;
  client.setLimits(small);
  server.streamZeros("/chunked.zip", 4 * 1024 * 1024, false);
  EXPECT_EQ(client.download(url("/chunked.zip"), target), HttpResult::TooLarge);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(leftovers());
  std::string text;
  // fetchText's own cap of 1 GiB does not lift the client's 256 KiB limit, and the string is left
  // empty.
  EXPECT_EQ(client.fetchText(url("/chunked.zip"), text, 1 << 30), HttpResult::TooLarge);
  EXPECT_TRUE(text.empty());

  server.streamZeros("/fits.zip", 200 * 1024, false);
  // 200 KiB is under the 256 KiB limit, so the same unannounced streaming succeeds.
  EXPECT_EQ(client.download(url("/fits.zip"), target), HttpResult::Ok);
  EXPECT_EQ(fs::file_size(target), 200u * 1024);
}

TEST(JoinUrl, AppendsThePathWithOneSeparator) {
  // Trailing slashes on the base are collapsed so that exactly one separator joins it to the path.
  EXPECT_EQ(joinUrl("http://h:1", "/a/b"), "http://h:1/a/b");
  EXPECT_EQ(joinUrl("http://h:1/", "/a/b"), "http://h:1/a/b");
  EXPECT_EQ(joinUrl("http://h:1/base//", "a"), "http://h:1/base/a");
}

}  // namespace
}  // namespace kad::platform
