#include "upload/usb_page_check.h"

#include "shell/kad_main.h"

namespace kad {

namespace {

bool refuse(TKadMain& main, const std::string& logLine, const std::string& message) {
  main.appendLog(logLine);
  main.EndConnection();
  main.dialogs().showOk(main.text(TextId::TitleError), message, ui::Icon::Error);
  return false;
}

}  // namespace

bool checkUsbPageFilesBeforeWriting(TKadMain& main, const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    const PageFileResult result = readPageFile(file);
    if (!result.page) {
      const std::string message = main.text(TextId::MsgErrorOpening) + file.string() + "!";
      return refuse(main, message + " (" + std::string(describePageFileFault(result.fault)) + ")", message);
    }
    if (file.filename() != kPageZeroFile) continue;
    PageImage pageZero;
    pageZero.words = result.page->words;
    const PageSetCheck check = checkPageSetWords(main.currentModel.load(), pageZero);
    if (check.verdict == PageSetVerdict::NewerFormat) {
      return refuse(main, file.string() + ": " + main.text(TextId::MsgPagesNewerThanProgram),
                    main.text(TextId::MsgPagesNewerThanProgram));
    }
    if (check.verdict == PageSetVerdict::WrongModel) {
      return refuse(main, file.string() + ": " + main.text(TextId::MsgFolderLacksFiles),
                    main.text(TextId::MsgFolderLacksFiles));
    }
  }
  return true;
}

}  // namespace kad
