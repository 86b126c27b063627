/*
 * Builds the lines of the end-of-connection summary from an upload result. Each line is a catalog
 * text whose {placeholders} are replaced with the result's values. summaryLines decides which
 * lines appear: the unit line depends on whether the unit was reached, the written-unit and
 * page-set lines on whether the upload started, and the detail line only on a run that did not
 * complete. The helpers join lists, keep the detail on one line and pick the outcome's text.
 */
#include "records/upload_summary.h"

#include <cstdio>
#include <type_traits>

#include "core/text_util.h"

namespace kad {

namespace {

// Replaces each placeholder everywhere it occurs, in the order listed; a placeholder the text
// lacks changes nothing.
std::string filled(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [placeholder, value] : values) replaceAll(text, placeholder, value);
  return text;
}

// Joins the items with ", " and gives "-" for an empty list, so items 3 and 7 read "3, 7". Strings
// go in as they are, other items through to_string.
template <typename Item>
std::string listOf(const std::vector<Item>& items) {
  if (items.empty()) return "-";
  std::string list;
  for (const Item& item : items) {
    if (!list.empty()) list += ", ";
    if constexpr (std::is_same_v<Item, std::string>) list += item;
    else list += std::to_string(item);
  }
  return list;
}

std::string unitLine(const Catalog& catalog, TextId id, const UnitFields& unit) {
  return filled(catalog.text(id), {{"{client}", unit.clientName},
                                   {"{serial}", unit.serialNumber},
                                   {"{hardware}", unit.hardwareType},
                                   {"{modules}", listOf(unit.modules)}});
}

// A failure's text may span lines in its box; the summary keeps it on one.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Failed, and any value the listed cases do not match, falls through to the failed text.
TextId outcomeText(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Completed:
      return TextId::MsgSummaryCompleted;
    case UploadOutcome::Cancelled:
      return TextId::MsgSummaryCancelled;
    case UploadOutcome::UnitStoppedAnswering:
      return TextId::MsgSummaryStopped;
    case UploadOutcome::Failed:
      break;
  }
  return TextId::MsgSummaryFailed;
}

}  // namespace

std::vector<std::string> summaryLines(const UploadResult& result, const Catalog& catalog) {
  std::vector<std::string> lines;
  lines.push_back(catalog.text(TextId::MsgSummaryTitle));
  lines.push_back(
      filled(catalog.text(TextId::MsgSummaryModelLink), {{"{model}", result.model}, {"{link}", result.link}}));
  // Without a reached unit there is nothing read to show, so a fixed line says so instead.
  if (result.reachedUnit()) {
    lines.push_back(unitLine(catalog, TextId::MsgSummaryUnitRead, result.unitAsRead));
  } else {
    lines.push_back(catalog.text(TextId::MsgSummaryNoUnit));
  }
  // The page set line appears only once the upload started; the written unit appears only when the
  // result says the unit was written.
  if (result.uploadStarted) {
    if (result.wroteUnit()) lines.push_back(unitLine(catalog, TextId::MsgSummaryUnitWritten, result.unitAsWritten));
    lines.push_back(filled(catalog.text(TextId::MsgSummaryPageSet),
                           {{"{folder}", result.pageSetDir}, {"{version}", result.pageSetVersion}}));
  }
  const WrittenCount& written = result.written;
  // The "nothing written" line needs all three counts to be zero or empty; any one of them gives
  // the counts line instead.
  if (written.records == 0 && written.banks == 0 && written.pages.empty()) {
    lines.push_back(catalog.text(TextId::MsgSummaryNothingWritten));
  } else {
    lines.push_back(filled(catalog.text(TextId::MsgSummaryWritten), {{"{records}", std::to_string(written.records)},
                                                                     {"{banks}", std::to_string(written.banks)},
                                                                     {"{pages}", listOf(written.pages)}}));
  }
  // %.1f rounds to the nearest tenth as the history record does; a negative span is clamped and
  // shows as 0.0.
  const std::chrono::duration<double> taken = result.ended - result.started;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", std::max(0.0, taken.count()));
  lines.push_back(filled(catalog.text(TextId::MsgSummaryTime), {{"{seconds}", seconds}}));
  // Every outcome's text is given {reason}; a text without that placeholder stays as it is.
  lines.push_back(filled(catalog.text(outcomeText(result.outcome)), {{"{reason}", reasonName(result.reason)}}));
  // A detail appears for any outcome other than completed, and only when the result has one.
  if (result.outcome != UploadOutcome::Completed && !result.detail.empty()) {
    lines.push_back(filled(catalog.text(TextId::MsgSummaryDetail), {{"{detail}", oneLine(result.detail)}}));
  }
  return lines;
}

}  // namespace kad
