/*
 * Checks the recorder that builds one result per connection. begin opens a connection, the setters
 * and fail add to it, and finish or abandon closes it and hands the result once to the listener
 * set with setOnFinished. The tests show four things: a second end of the same connection changes
 * nothing, begin clears the last run's fields, the unit as written is filled only after a record
 * or bank was counted or the upload completed, and abandon keeps the detail of an earlier fail.
 */
#include "core/upload_result.h"

#include <gtest/gtest.h>

#include <functional>

namespace kad {
namespace {

// Collects each result handed to the listener, in order, so a test can count how many ends were
// reported. The listener captures this, so a Recorded must stay where it was built.
struct Recorded {
  UploadResultRecorder recorder;
  std::vector<UploadResult> told;
  Recorded() {
    recorder.setOnFinished([this](const UploadResult& result) { told.push_back(result); });
  }
};

TEST(UploadResultRecorder, TellsTheListenerOnceForEachConnectionWithItsRun) {
  Recorded r;
  r.recorder.begin();
  r.recorder.setRun("RQV527E1", "USB");
  r.recorder.setPageSet("/p/RQV527E1/HARD_PF/", "4");
  r.recorder.fail(FailureReason::WriteFailed, "drive full");
  r.recorder.finish(UploadOutcome::Failed);
  r.recorder.finish(UploadOutcome::Failed);  // a second end of the same connection
  ASSERT_EQ(r.told.size(), 1u);
  EXPECT_EQ(r.told[0].model, "RQV527E1");
  EXPECT_EQ(r.told[0].link, "USB");
  EXPECT_EQ(r.told[0].pageSetVersion, "4");
  EXPECT_EQ(r.told[0].reason, FailureReason::WriteFailed);

  r.recorder.begin();
  r.recorder.finish(UploadOutcome::Completed);
  ASSERT_EQ(r.told.size(), 2u);
  EXPECT_EQ(r.told[1].model, "") << "each connection starts afresh";
}

// The fields an upload began with name the unit as written only if something reached it.
TEST(UploadResultRecorder, AnUploadThatWroteNothingNamesNoUnitAsWritten) {
  struct Case {
    const char* what;
    std::function<void(UploadResultRecorder&)> write;
    UploadOutcome outcome;
    bool named;
  };
  // Cancelled after countRecord and stopped after countBank both name the unit. Completed names it
  // with nothing counted. Only a failure with nothing counted leaves the serial number and modules
  // empty.
  const Case cases[] = {
      {"refused before the first record", [](UploadResultRecorder&) {}, UploadOutcome::Failed, false},
      {"cancelled after a record", [](UploadResultRecorder& r) { r.countRecord(); }, UploadOutcome::Cancelled, true},
      {"stopped after a bank", [](UploadResultRecorder& r) { r.countBank(3); }, UploadOutcome::UnitStoppedAnswering,
       true},
      {"completed", [](UploadResultRecorder&) {}, UploadOutcome::Completed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorded r;
    r.recorder.begin();
    r.recorder.startUpload({"ACME TEL", "12.34.567", "pc", {"PPP"}});
    c.write(r.recorder);
    r.recorder.finish(c.outcome);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0].unitAsWritten.serialNumber, c.named ? "12.34.567" : "");
    EXPECT_EQ(r.told[0].unitAsWritten.modules.empty(), !c.named);
  }
}

TEST(UploadResultRecorder, AbandonEndsTheRunningConnectionForItsReason) {
  struct Case {
    bool tellListener;
    std::size_t told;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    Recorded r;
    r.recorder.begin();
    r.recorder.fail(FailureReason::HandshakeRefused, "no answer");
    // abandon returns the closed result whether or not the listener is told. With tellListener
    // false the count of results told stays at zero.
    const auto result = r.recorder.abandon(FailureReason::TimedOut, c.tellListener);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UploadOutcome::Failed);
    EXPECT_EQ(result->reason, FailureReason::TimedOut);
    EXPECT_EQ(result->detail, "handshake-refused: no answer") << "the reason met before is kept";
    EXPECT_EQ(r.told.size(), c.told);

    // The connection's own end, later, changes nothing.
    r.recorder.finish(UploadOutcome::Completed);
    // last() still holds the abandoned result with TimedOut, so the later finish was ignored.
    EXPECT_EQ(r.recorder.last()->reason, FailureReason::TimedOut);
    EXPECT_EQ(r.told.size(), c.told);
  }
}

TEST(UploadResultRecorder, AbandonAfterTheConnectionEndedKeepsItsResult) {
  Recorded r;
  // Before any begin there is no result, so abandon returns an empty optional.
  EXPECT_FALSE(r.recorder.abandon(FailureReason::Interrupted, true)) << "nothing before the first connection";
  r.recorder.begin();
  r.recorder.finish(UploadOutcome::Completed);
  // Abandoning a connection that already ended returns its result unchanged: the outcome stays
  // Completed and the listener is not told a second time.
  const auto result = r.recorder.abandon(FailureReason::Interrupted, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, UploadOutcome::Completed);
  EXPECT_EQ(r.told.size(), 1u);
}

}  // namespace
}  // namespace kad
