// What every connection leaves in the window: the summary in the status log, the line of the
// history file, and the history table.
#include <gtest/gtest.h>

#include "support/kad_harness.h"
#include "support/usb_fixture.h"

namespace kad {
namespace {

using test::KadHarness;
using test::UsbFixture;

// Returns the log from the last line equal to `line` through the end, that line included, or an
// empty vector when it never appears; for example, with log {a, S, b, S, c} and line S the result
// is {S, c}.
std::vector<std::string> afterLast(const std::vector<std::string>& log, const std::string& line) {
  const auto at = std::find(log.rbegin(), log.rend(), line);
  if (at == log.rend()) return {};
  // at.base() - 1 turns the reverse iterator into a forward one pointing at the found element
  // itself.
  return {at.base() - 1, log.end()};
}

// Each case drives one ending of a connection and checks that the summary block comes right after
// the given last line of its flow, holds the listed lines and adds the given number of history
// lines.
TEST(UpdateRecords, EveryEndingLeavesItsSummaryAfterTheLastLineOfItsFlow) {
  struct Case {
    const char* what;
    bool plugged;
    const char* lastFlowLine;
    std::vector<std::string> summaryHolds;
    std::size_t historyLines;
  };
  // The plugged case uploads and records one history line; the unplugged case fails before any
  // unit answers and records none.
  const Case cases[] = {
      {"completed",
       true,
       "Unit disconnected.",
       {"Model: RQV527E1; link: USB", "Written: 23 records, 0 banks, pages -", "Outcome: completed"},
       1},
      {"no unit",
       false,
       "USB connection closed.",
       {"Unit: none answered", "Outcome: failed (unit-not-found)",
        "Cause: The unit was not found. Connect the unit in the USB and try again."},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture per case, so no log lines or history carry over from the previous case.
    UsbFixture f;
    if (c.plugged) f.plugIn();
    auto& m = f.start();
    if (c.plugged) {
      f.connect();
      f.h.dialogs.expectMessage("Operation complete.");
      f.upload();
    } else {
      f.h.dialogs.expectMessage("Plug the USB in the unit");
      f.h.dialogs.expectMessage("The unit was not found.");
      m.connection().ButIniciarClick();
    }
    // The summary starts at its header line, so its size counts the header too.
    const auto summary = afterLast(f.h.log(), "--- Update summary ---");
    ASSERT_FALSE(summary.empty()) << testing::PrintToString(f.h.log());
    const auto log = f.h.log();
    // For a log of 10 lines and a summary of 4, this reads index 5, the line just before the
    // header.
    EXPECT_EQ(*(log.end() - static_cast<std::ptrdiff_t>(summary.size()) - 1), c.lastFlowLine);
    for (const std::string& line : c.summaryHolds) {
      EXPECT_NE(std::find(summary.begin(), summary.end(), line), summary.end()) << line << "\n"
                                                                                << testing::PrintToString(summary);
    }
    // Ten is more than either case can record, so the count is exact.
    EXPECT_EQ(m.history().newest(10).size(), c.historyLines);
  }
}

TEST(UpdateRecords, AClickTheConnectChecksStopLogsNoSummary) {
  UsbFixture f;
  auto& m = f.start();
  m.connectionFlags().loaderMode = true;  // a serial-only mode on the USB link
  // A copy taken before the click; equality afterwards shows the stopped click appended nothing.
  const auto before = f.h.log();
  f.h.dialogs.expectMessage("This module is only available for serial connection");
  m.connection().ButIniciarClick();
  EXPECT_EQ(f.h.log(), before);
}

// Builds a result without a connection; started and ended are the same instant, so its duration is
// zero.
UploadResult recordedUpdate(const std::string& serial, UploadOutcome outcome, FailureReason reason) {
  UploadResult result;
  result.model = "RQV527E1";
  result.link = "USB";
  result.outcome = outcome;
  result.reason = reason;
  result.unitAsRead = {"ACME", serial, "pc"};
  result.uploadStarted = true;
  result.started = result.ended = std::chrono::system_clock::now();
  return result;
}

TEST(HistoryWindow, ShowsTheHistoryNewestFirstWithTheFailuresMarkedInTheCurrentLanguage) {
  KadHarness h;
  auto& m = h.startIdle("English");
  ASSERT_TRUE(m.history().record(recordedUpdate("111", UploadOutcome::Completed, FailureReason::None)));
  ASSERT_TRUE(m.history().record(recordedUpdate("222", UploadOutcome::Failed, FailureReason::UnitBusy)));
  m["Historico1"].click();
  auto& grid = m.historyForm["GridHistorico"];
  ASSERT_TRUE(m.historyForm.root().visible());
  EXPECT_FALSE(m.form.root().enabled());
  EXPECT_EQ(m.historyForm.root().caption(), "Update history");
  // The header row plus one row for each of the two records.
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.cell(0, 0), "Date");
  // cell takes the column first and the row second, as the header at (0,0) shows; row 1 holds the
  // newest record.
  EXPECT_EQ(grid.cell(3, 1), "222") << "newest first";
  EXPECT_EQ(grid.cell(6, 1), "FAILED: unit-busy");
  EXPECT_EQ(grid.cell(3, 2), "111");
  EXPECT_EQ(grid.cell(6, 2), "completed");
  // Only the failed row is drawn with red text.
  EXPECT_EQ(grid.onDrawCell(6, 1).text, ui::colors::Red);
  EXPECT_NE(grid.onDrawCell(6, 2).text, ui::colors::Red);
  // Esc closes it.
  EXPECT_TRUE(m.historyForm.shortCut(ui::Key::Escape, ui::NoModifier));
  EXPECT_FALSE(m.historyForm.root().visible());
  EXPECT_TRUE(m.form.root().enabled());

  // Switches the language through its own form, then reopens the history so the grid is filled
  // again.
  m["Lingua1"].click();
  m.languageForm["RadioPTBR"].setChecked(true);
  m.languageForm["ButOK"].click();
  EXPECT_EQ(m["Historico1"].caption(), "Histórico de atualizações");
  m["Historico1"].click();
  EXPECT_EQ(m.historyForm.root().caption(), "Histórico de atualizações");
  // The same grid reference is read after reopening; its header and failure text now come in
  // Portuguese.
  EXPECT_EQ(grid.cell(0, 0), "Data");
  EXPECT_EQ(grid.cell(6, 1), "FALHOU: unit-busy");
}

TEST(HistoryWindow, DoesNotOpenWhileAConnectionRuns) {
  UsbFixture f;
  f.plugIn();
  auto& m = f.start();
  f.connect();  // identified; "Gravar páginas" is left to the test
  // The window is mid-connection here, which is the condition under which the history must stay
  // closed.
  ASSERT_NE(m.connection().state(), ConnectionState::Idle);
  m["Historico1"].click();
  EXPECT_FALSE(m.historyForm.root().visible());
}

}  // namespace
}  // namespace kad
