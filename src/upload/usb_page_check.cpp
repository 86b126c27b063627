/*
 * Checks, before a USB upload writes anything, each page file in the order given, and stops at the
 * first refusal. Every refusal goes through one helper that logs a line, ends the connection,
 * shows an error box and returns false, so the caller can return its result directly.
 */
#include "upload/usb_page_check.h"

#include "pagesets/page_file.h"
#include "pagesets/page_set_layout.h"

namespace kad {

namespace {

bool refuse(WindowServices& s, const std::string& logLine, const std::string& message) {
  s.log.append(logLine);
  s.connection.end();
  s.dialogs.showOk(s.text(TextId::TitleError), message, ui::Icon::Error);
  return false;
}

}  // namespace

bool checkUsbPageFilesBeforeWriting(WindowServices& s, EquipmentModel model,
                                    const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    const PageFileResult result = readPageFile(file);
    if (!result.page) {
      const std::string message = s.text(TextId::MsgErrorOpening) + file.string() + "!";
      return refuse(s, message + " (" + std::string(describePageFileFault(result.fault)) + ")", message);
    }
    // Files other than page 0 pass once they load; only page 0's words go through the page-set
    // check.
    if (file.filename() != kPageZeroFile) continue;
    PageImage pageZero;
    pageZero.words = result.page->words;
    const PageSetCheck check = checkPageSetWords(model, pageZero);
    if (check.verdict == PageSetVerdict::NewerFormat) {
      return refuse(s, file.string() + ": " + s.text(TextId::MsgPagesNewerThanProgram),
                    s.text(TextId::MsgPagesNewerThanProgram));
    }
    if (check.verdict == PageSetVerdict::WrongModel) {
      return refuse(s, file.string() + ": " + s.text(TextId::MsgFolderLacksFiles), s.text(TextId::MsgFolderLacksFiles));
    }
  }
  return true;
}

}  // namespace kad
