/*
 * Reads every page file an upload will send, before anything reaches the unit, and works out which
 * files a page sequence sends. `checkPageFilesBeforeWriting` holds the program folder's package
 * turn while it asks the caller for the file list, reads each file, records the page-set version
 * and runs `alsoInTheTurn`. Only after the turn is let go does it look at the results: the first
 * unreadable file is refused through `refuseFile` and `refuse`. The USB variant adds the page-0
 * page-set check, and `filesOfSequence` reads a page only to decide whether its second-half file
 * is sent.
 */
#include "upload/page_files_check.h"

#include "core/config_keys.h"
#include "online/package_download.h"
#include "pagesets/page_file.h"
#include "upload/write_preparation.h"

namespace kad {

namespace {

// Fails the result, logs, ends the connection and only then shows the error box. It always returns
// false.
bool refuse(WindowServices& s, const std::string& logLine, const std::string& message) {
  s.connection.result.fail(FailureReason::PageFileRefused, message);
  s.log.append(logLine);
  s.connection.end();
  s.dialogs.showOk(s.text(TextId::TitleError), message, ui::Icon::Error);
  return false;
}

// Tells why `file` was refused and ends the connection with the message naming it.
void refuseFile(WindowServices& s, const std::filesystem::path& file, PageFileFault fault) {
  const std::string message = s.text(TextId::MsgErrorOpening) + file.string() + "!";
  refuse(s, message + " (" + std::string(describePageFileFault(fault)) + ")", message);
}

}  // namespace

std::optional<ParsedPages> checkPageFilesBeforeWriting(
    WindowServices& s, const UploadPlan& plan, const std::function<std::vector<std::filesystem::path>()>& filesToSend,
    const std::function<void()>& alsoInTheTurn) {
  std::vector<std::filesystem::path> files;
  std::vector<PageFileResult> results;
  {
    // A wait for another uploader's fetch is no stall of the unit.
    const bool watching = s.connection.pauseWatchdog();
    const auto turn = online::PackageTurn::wait(
        s.files.written(), {[&s] { s.log.append(s.text(TextId::MsgWaitingForPackageFetch)); },
                            [&s] { return s.connection.closed(); }});
    // The wait's second callback reports a closed connection; when the wait gives up, nothing has
    // been read and nothing is returned.
    if (turn.refusal() == online::PackageTurn::Refusal::GivenUp) return std::nullopt;
    // The watchdog is resumed only if it was running before the pause.
    if (watching) s.connection.resumeWatchdog();
    files = filesToSend();
    results = readPageFiles(files);
    // A model with no version key leaves the result's page-set version unset.
    if (const char* versionKey = writeModelRow(plan.model).versionKey) {
      s.connection.result.setPageSetVersion(s.brandIni().readString(config::kVersion, versionKey, ""));
    }
    if (alsoInTheTurn) alsoInTheTurn();
  }
  ParsedPages pages;
  // The first refused file in the upload's order is the one named.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!results[i].page) {
      refuseFile(s, files[i], results[i].fault);
      return std::nullopt;
    }
    pages.insert_or_assign(files[i], std::move(*results[i].page));
  }
  return pages;
}

std::optional<ParsedPages> checkUsbPageFilesBeforeWriting(WindowServices& s, const UploadPlan& plan,
                                                          const std::vector<std::filesystem::path>& files) {
  // No `alsoInTheTurn` is passed here, so nothing else runs in the turn.
  auto pages = checkPageFilesBeforeWriting(s, plan, [&files] { return files; });
  if (!pages) return std::nullopt;
  for (const auto& file : files) {
    // Only a file named exactly as page 0 is checked. A list without one passes with no page-set
    // check.
    if (file.filename() != kPageZeroFile) continue;
    PageImage pageZero;
    // Only the words are copied into a fresh image; the check reads nothing else of it.
    pageZero.words = pages->at(file).words;
    const PageSetCheck check = checkPageSetWords(plan.model, pageZero);
    if (check.verdict == PageSetVerdict::NewerFormat) {
      refuse(s, file.string() + ": " + s.text(TextId::MsgPagesNewerThanProgram), s.text(TextId::MsgPagesNewerThanProgram));
      return std::nullopt;
    }
    if (check.verdict == PageSetVerdict::WrongModel) {
      refuse(s, file.string() + ": " + s.text(TextId::MsgFolderLacksFiles), s.text(TextId::MsgFolderLacksFiles));
      return std::nullopt;
    }
  }
  return pages;
}

std::vector<std::filesystem::path> filesOfSequence(const PageSequence& sequence, const std::filesystem::path& programDir,
                                                   const std::filesystem::path& pageSetDir) {
  std::vector<std::filesystem::path> files;
  const auto& steps = sequence.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // A second-half step is taken only through the page before it, so it is skipped here.
    if (steps[i].part == PagePart::SecondHalf) continue;
    files.push_back(steps[i].path(programDir, pageSetDir));
    // For the last step, or a page whose next step is not a second half, only the page itself is
    // sent.
    if (i + 1 == steps.size() || steps[i + 1].part != PagePart::SecondHalf) continue;
    // Only a page with a second-half file after it is read here for its size; one that cannot
    // be read is refused by the check before its second half matters.
    const PageFileResult page = readPageFile(files.back());
    // For example, a page of at most `kBankWords` words fills one bank, so its next step's file is
    // added. This matches the `wordCount() <= kBankWords` test `WritePagesSerial` uses when it
    // writes.
    if (page.page && page.page->words.size() <= kBankWords) files.push_back(steps[i + 1].path(programDir, pageSetDir));
  }
  return files;
}

}  // namespace kad
