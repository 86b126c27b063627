/*
 * Checks three conversions of an upload result: into its JSON report, from a read-back history
 * record into a table row of text, and into summary lines in each UI language. failedSerialUpload
 * supplies one result with every field set, and the summary tests reuse it or change a few fields
 * of a copy. summaryIn fills a fresh catalog for the language before summarising, so each case
 * starts from that column's texts alone. Expected strings are compared exactly, so a change in
 * wording, spacing or line order in the producers must be mirrored here.
 */
#include "records/upload_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "records/upload_summary.h"

namespace kad {
namespace {

using namespace std::chrono_literals;

// Every field is filled with a distinct value so each report and summary field can be checked. The
// detail holds an embedded newline, and the unit gains a module between read and write.
UploadResult failedSerialUpload() {
  UploadResult result;
  result.model = "RQV638TIM";
  result.link = "Serial";
  result.pageSetDir = "/opt/kad/RQV638TIM/HARD_N/";
  result.pageSetVersion = "7";
  result.outcome = UploadOutcome::Failed;
  result.reason = FailureReason::PageFileRefused;
  result.detail = "The file page3.tag\nis damaged.";
  result.written = {.records = 0, .banks = 5, .pages = {0, 1, 2}};
  result.started = std::chrono::system_clock::time_point(1'800'000'000s);
  // The span is 12340 ms, and the report's seconds is expected as 12.3 and the summary as "12.3
  // s", so the value is rounded to one decimal place.
  result.ended = result.started + 12340ms;
  result.unitAsRead = {"Óptica Ltda", "123456", "n", {"Pulse", "Jitter"}};
  result.unitAsWritten = {"Óptica Ltda", "123456", "n", {"Pulse", "Jitter", "C37.94"}};
  result.uploadStarted = true;
  return result;
}

TEST(UploadReport, HoldsEveryFieldOfTheResult) {
  const nlohmann::json report = resultJson(failedSerialUpload());
  EXPECT_EQ(report["schema"], kReportSchema);
  EXPECT_EQ(report["model"], "RQV638TIM");
  EXPECT_EQ(report["link"], "Serial");
  EXPECT_EQ(report["outcome"], "failed");
  EXPECT_EQ(report["reason"], "page-file-refused");
  EXPECT_EQ(report["detail"], "The file page3.tag\nis damaged.");
  EXPECT_EQ(report["seconds"], 12.3);
  EXPECT_EQ(report["pageSet"], (nlohmann::json{{"folder", "/opt/kad/RQV638TIM/HARD_N/"}, {"version", "7"}}));
  EXPECT_EQ(report["written"]["banks"], 5);
  EXPECT_EQ(report["written"]["pages"], (nlohmann::json{0, 1, 2}));
  EXPECT_EQ(report["unitAsRead"]["client"], "Óptica Ltda");
  EXPECT_EQ(report["unitAsWritten"]["serialNumber"], "123456");
  EXPECT_EQ(report["unitAsRead"]["modules"], (nlohmann::json{"Pulse", "Jitter"}));
  EXPECT_EQ(report["unitAsWritten"]["modules"], (nlohmann::json{"Pulse", "Jitter", "C37.94"}));
  // Both times must be local ISO-8601 with a numeric UTC offset and no fractional seconds; a 'Z'
  // suffix would fail this pattern.
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const char* time : {"started", "ended"}) {
    EXPECT_TRUE(std::regex_match(report[time].get<std::string>(), iso)) << report[time];
  }
}

// A record read back may come from an older program or a damaged line: whatever it holds, the
// table gets text.
TEST(HistoryRow, ReadsAnyRecordAsText) {
  struct Case {
    const char* record;
    HistoryRow expected;
  };
  // The first case shows the serial number and client taken from unitAsWritten, the date cut to
  // minutes without its offset, and reason "none" shown as empty. The second falls back to
  // unitAsRead when unitAsWritten is empty. The third shows wrong types read as empty, except that
  // a number or string becomes its text ("7", "long"). A non-object gives an all-empty row.
  const Case cases[] = {
      {R"({"started":"2026-12-13T09:58:04-03:00","model":"RQV527E1","link":"USB","outcome":"completed","reason":"none",
          "unitAsRead":{"serialNumber":"1","client":"A"},"unitAsWritten":{"serialNumber":"2","client":"B"},
          "pageSet":{"version":"4"},"seconds":3.5})",
       {"2026-12-13 09:58", "RQV527E1", "USB", "2", "B", "4", "completed", "", "3.5"}},
      {R"({"outcome":"failed","reason":"unit-busy","unitAsRead":{"serialNumber":"9","client":"C"},"unitAsWritten":{}})",
       {"", "", "", "9", "C", "", "failed", "unit-busy", ""}},
      {R"({"model":7,"link":null,"unitAsRead":"x","pageSet":[1],"seconds":"long"})",
       {"", "7", "", "", "", "", "", "", "long"}},
      {R"([1,2])", {}},
  };
  for (const Case& c : cases) {
    const HistoryRow row = historyRow(nlohmann::json::parse(c.record));
    // Flattens the nine fields into one vector so a single EXPECT_EQ compares them all and prints
    // both rows on failure.
    const auto fields = [](const HistoryRow& r) {
      return std::vector<std::string>{r.date,           r.model,   r.link,   r.serialNumber, r.client,
                                      r.pageSetVersion, r.outcome, r.reason, r.seconds};
    };
    EXPECT_EQ(fields(row), fields(c.expected)) << c.record;
  }
}

// The catalog gets default settings and Brand::Dorn texts for the language; summaryLines reads its
// wording from that catalog.
std::vector<std::string> summaryIn(UiLanguage language, const UploadResult& result) {
  Catalog catalog({});
  catalog.fill(language, Brand::Dorn);
  return summaryLines(result, catalog);
}

TEST(UploadSummary, NamesTheUnitThePagesTheOutcomeAndTheCauseOnOneLineEach) {
  // The Cause line folds the detail's newline into a space, and modules and pages are joined with
  // ", ".
  EXPECT_EQ(summaryIn(UiLanguage::English, failedSerialUpload()),
            (std::vector<std::string>{
                "--- Update summary ---",
                "Model: RQV638TIM; link: Serial",
                R"(Unit as read: client "Óptica Ltda", serial number "123456", hardware "n", modules: Pulse, Jitter)",
                R"(Unit as written: client "Óptica Ltda", serial number "123456", hardware "n", )"
                "modules: Pulse, Jitter, C37.94",
                "Page set: /opt/kad/RQV638TIM/HARD_N/ (version 7)",
                "Written: 0 records, 5 banks, pages 0, 1, 2",
                "Time taken: 12.3 s",
                "Outcome: failed (page-file-refused)",
                "Cause: The file page3.tag is damaged.",
            }));
}

TEST(UploadSummary, EveryEndingInBothLanguages) {
  // notFound has no unit and no written data, and its default outcome prints as failed. Its
  // summary therefore says no unit answered, nothing was written, and it has no page set line.
  UploadResult notFound;
  notFound.model = "RQV527E1";
  notFound.link = "USB";
  notFound.reason = FailureReason::UnitNotFound;
  notFound.detail = "The unit was not found.";
  UploadResult completed = failedSerialUpload();
  completed.outcome = UploadOutcome::Completed;
  completed.reason = FailureReason::None;
  completed.detail.clear();
  UploadResult cancelled = failedSerialUpload();
  cancelled.outcome = UploadOutcome::Cancelled;
  cancelled.reason = FailureReason::Cancelled;
  cancelled.detail.clear();
  // refused keeps the started upload but clears what was written and the unit as written. The
  // summary then shows the page set and "Written: nothing" but no unit-as-written line.
  UploadResult refused = failedSerialUpload();
  refused.written = {};
  refused.unitAsWritten = {};
  UploadResult stopped = failedSerialUpload();
  stopped.outcome = UploadOutcome::UnitStoppedAnswering;
  stopped.reason = FailureReason::UnitStoppedAnswering;
  stopped.detail.clear();

  // mustHold entries must each appear as a whole line. mustNotHold entries are prefixes that no
  // line may start with, so a case can assert a section is absent.
  struct Case {
    const UploadResult& result;
    UiLanguage language;
    std::vector<std::string> mustHold, mustNotHold;
  };
  const Case cases[] = {
      {notFound,
       UiLanguage::English,
       {"Unit: none answered", "Written: nothing", "Outcome: failed (unit-not-found)",
        "Cause: The unit was not found."},
       {"Page set:"}},
      {notFound,
       UiLanguage::Portuguese,
       {"--- Resumo da atualização ---", "Modelo: RQV527E1; conexão: USB", "Equipamento: nenhum respondeu",
        "Gravado: nada", "Resultado: falhou (unit-not-found)"},
       {}},
      {completed, UiLanguage::English, {"Outcome: completed"}, {"Cause:"}},
      // An upload that began and wrote nothing names its page set, not a unit as written.
      {refused, UiLanguage::English, {"Page set: /opt/kad/RQV638TIM/HARD_N/ (version 7)", "Written: nothing"},
       {"Unit as written:"}},
      {completed,
       UiLanguage::Portuguese,
       {R"(Equipamento lido: cliente "Óptica Ltda", número de série "123456", hardware "n", módulos: Pulse, Jitter)",
        "Conjunto de páginas: /opt/kad/RQV638TIM/HARD_N/ (versão 7)", "Gravado: 0 registros, 5 bancos, páginas 0, 1, 2",
        "Resultado: concluída"},
       {"Causa:"}},
      {cancelled, UiLanguage::English, {"Outcome: cancelled"}, {"Cause:"}},
      {stopped, UiLanguage::Portuguese, {"Resultado: o equipamento parou de responder"}, {}},
  };
  // A case fails on the first missing line or unwanted prefix, and the streamed text names which
  // one.
  for (const Case& c : cases) {
    const auto lines = summaryIn(c.language, c.result);
    for (const std::string& line : c.mustHold) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    for (const std::string& start : c.mustNotHold) {
      for (const std::string& line : lines) EXPECT_FALSE(line.starts_with(start)) << line;
    }
  }
}

}  // namespace
}  // namespace kad
