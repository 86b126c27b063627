// Loading page files and the checks of the loaded pages against the unit.
#include "upload/page_loader.h"

namespace kad {

// The x50r flag is set from the name before the file is read, so it stays set even when the load
// fails.
bool PageLoader::LoadPageFile(const std::filesystem::path& path, const UploadPlan& plan, const PageSender& send) {
  const std::string name = path.filename().string();
  if (isX50rFile(path)) pageSet_.x50rLoaded = true;
  s_.log.append(s_.text(TextId::MsgOpening) + name + "...");
  // The image is emptied first, so a failed load leaves no words of the previous page.
  image_.words.clear();

  const auto checked = checked_.find(path);
  // A checked page is copied out of `checked_`, so a later load of the same path still finds it
  // and no file is read twice.
  PageFileResult result = checked != checked_.end() ? PageFileResult{.page = checked->second} : readPageFile(path);
  if (!result.page) {
    // A damaged file is refused like a missing one: nothing of it reaches the unit.
    s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) + path.string() + "!");
    return false;
  }

  // One step per record of the file; the file is read whole before it is loaded, so its bar fills at once.
  const int records = static_cast<int>(result.page->recordCount);
  // One progress step per record. Current and maximum are both the record count, so the bar is
  // full at once.
  s_.progress.setCurrent(records, records);

  image_.words = std::move(result.page->words);
  // Otherwise the image's `loadAddress` is left as it was.
  if (takesLoadAddress(path, plan.programDir, plan.link)) image_.loadAddress = result.page->headerLoadAddress;

  // A failed send returns false before the file is logged as opened; an empty sender skips
  // sending.
  if (send && !send(name, image_)) return false;
  s_.log.append(name + s_.text(TextId::MsgOpenedSuffix));
  return true;
}

bool PageLoader::CheckPageSetForUnit(const UploadPlan& plan) {
  // Page 0 replaces whatever page the image held.
  if (!LoadPageFile(plan.pageSetDir / kPageZeroFile, plan)) return false;
  const EquipmentModel model = normalizedModel(plan.model);
  const PageSetCheck check = checkPageSetWords(model, image_);
  if (check.verdict == PageSetVerdict::NewerFormat) {
    s_.showError(FailureReason::PageFileRefused, TextId::MsgPagesNewerThanProgram);
    return false;
  }
  // A wrong model returns false with no box of its own here.
  if (check.verdict == PageSetVerdict::WrongModel) return false;
  // An E1 page set made with code 202 belongs to the TT hardware line.
  if (model == EquipmentModel::E1) unit_.setFamilyCode202(check.familyCode202);
  return true;
}

bool PageLoader::CheckPageHardwareType(const UploadPlan& plan) {
  const std::uint16_t pageType = image_.wordAt(kHardwareTypeWord);
  const UnitIdentity unitNow = unit_.identity();
  // The operator's earlier acceptance is kept in `checks_` and passed to every later decision.
  const auto decision =
      decideHardwareType(pageType, unitNow.hardwareType, checks_.hardwareMismatchAccepted, plan.profile);
  if (decision == HardwareTypeDecision::Pass) return true;

  const std::string page = hardwareTypeText(pageType);
  const std::string& unit = unitNow.hardwareTypeText;
  if (decision == HardwareTypeDecision::AskOperator) {
    const std::string question = s_.text(TextId::MsgSoftwareForHw) + page + "\n" + s_.text(TextId::MsgUnitHwType) + unit +
                                 "\n\n" + s_.text(TextId::MsgAskGoOn);
    if (s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), question, ui::Icon::Warning)) {
      checks_.hardwareMismatchAccepted = true;
      return true;
    }
  } else {
    s_.dialogs.showOk(s_.text(TextId::TitleError),
                     s_.text(TextId::MsgImpossibleContinue) + s_.text(TextId::MsgSoftwareForHw) + page + "\n" +
                         s_.text(TextId::MsgUnitHwType) + unit + "\n" + s_.text(TextId::MsgCheckFolderHw),
                     ui::Icon::Error);
  }
  // Both a No answer and the error reach here. The result names the page's hardware type.
  s_.connection.result.fail(FailureReason::WrongModel, s_.text(TextId::MsgSoftwareForHw) + page);
  // The operator must choose the firmware folder again.
  s_.programIni().eraseSection("Diretorios");
  return false;
}

bool PageLoader::VerifyPageReadBack(std::size_t offset, const UploadPlan& plan) {
  s_.log.append(s_.text(TextId::MsgCheckingIntegrity));
  // The offset, current page, page-only option and module word go with the image to the comparison
  // against `checks_.readBackWords`.
  const ReadBackContext context{.offset = offset,
                                .currentPage = pageSet_.currentPage,
                                .pageOnly = plan.options.pageOnly,
                                .moduleWord = personal_.data().moduleWord};
  const bool intact = readBackMatches(image_, checks_.readBackWords, context);
  s_.log.append(s_.text(intact ? TextId::MsgIntegrityOk : TextId::MsgFileCorrupted));
  return intact;
}

void PageLoader::resetForNextConnection() {
  // Checked pages are forgotten, so the next connection reads its files again. `image_` and
  // `checks_` are left as they are.
  checked_.clear();
  pageSet_.x50rLoaded = false;
  pageSet_.halfPending = false;
}

}  // namespace kad
