// The page writer of the Ethernet link: every half is programmed into its bank and read back.
#include "upload/ethernet_upload.h"

#include <array>

#include "upload/page_files_check.h"

namespace kad {
namespace {

using enum EquipmentModel;

// Unit addresses of the RAM writer and of the RAM buffer that a bank is programmed from.
constexpr std::uint16_t kWriterAddress = 0x0800;
constexpr std::uint16_t kBufferAddress = 0x8000;
// Used as the flashOffset of a page's second half, which EthReadBlock receives when that half is
// read back.
constexpr std::uint16_t kSecondHalfOffset = 0x8000;
// Page 0 words 156 to 158 hold the unit's Ethernet address.
constexpr std::size_t kEthernetAddressFirstWord = 156;
// Buffer address of a page image word; for example, word 156 lands at 0x809C.
constexpr std::uint16_t bufferAddressOf(std::size_t pageWord) { return static_cast<std::uint16_t>(kBufferAddress + pageWord); }

// Only these three models have their Ethernet address written into page 0.
bool takesEthernetAddress(EquipmentModel model) { return model == E1 || model == T1 || model == DSL2; }

}  // namespace

bool EthernetUpload::EthernetHalf(const Half& half, bool withModuleWord, const UploadPlan& plan) {
  const PageImage& image = pages_.image();
  const int page = pages_.pageSet().currentPage;
  // Each pass resends the whole half. A Yes to the warning starts a new pass, and a No records
  // OperatorDeclined; a link failure returns false without asking.
  for (;;) {
    // The half is copied from image word startIndex into the buffer starting at kBufferAddress.
    if (!link_.EthWriteBlock(image.words, kBufferAddress, half.startIndex, 0, half.count)) return false;
    if (withModuleWord) {
      const std::array<std::uint16_t, 1> moduleWord{personal_.data().moduleWord};
      // Sent after the half, so in the buffer it replaces the image's word at
      // kModuleWordIndexInPage15.
      if (!link_.EthWriteBlock(moduleWord, bufferAddressOf(kModuleWordIndexInPage15), 0, 0, 1)) return false;
    }
    s_.log.append(s_.text(half.prefix) + std::to_string(page) + s_.text(half.suffix));
    s_.log.append(s_.text(TextId::MsgWritingFlashData));
    // The bank number is the run parameter; the half counts as programmed only once the unit
    // acknowledges.
    if (!link_.EthRunLoaded(writerLoadAddress_, static_cast<std::uint16_t>(half.bank)) || !link_.awaitAcknowledge()) {
      return false;
    }
    s_.log.append(s_.text(TextId::MsgFlashWritten));
    // Counted on every programmed pass, including passes that then fail to verify and are retried.
    s_.connection.result.countBank(page);
    // Reads the programmed words into the checks' read-back buffer, which VerifyPageReadBack then
    // checks from startIndex.
    if (!link_.EthReadBlock(half.flashOffset, half.count, static_cast<std::uint16_t>(page), pages_.checks().readBackWords)) {
      return false;
    }
    if (pages_.VerifyPageReadBack(half.startIndex, plan)) return true;
    if (!s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), s_.text(TextId::MsgFlashCompromised), ui::Icon::Warning)) {
      s_.connection.result.fail(FailureReason::OperatorDeclined, s_.text(TextId::MsgFlashCompromised));
      return false;
    }
  }
}

// Page p uses banks 2p and 2p+1; for example, page 3 uses banks 6 and 7. A page longer than
// kBankWords is split: its first kBankWords words go to the first bank, and the rest go to the
// second bank at kSecondHalfOffset. Only the first half can carry the module word.
bool EthernetUpload::writeLoadedPage(bool withModuleWord, const UploadPlan& plan) {
  const std::size_t count = pages_.image().wordCount();
  const int page = pages_.pageSet().currentPage;
  const int bank = 2 * page;
  // Page 15's first half carries the module word of the unit's module slots.
  withModuleWord = withModuleWord && page == 15;
  if (count <= kBankWords) {
    return EthernetHalf({0, count, bank, 0, TextId::MsgTheFilePage, TextId::MsgTagLoaded}, withModuleWord, plan);
  }
  if (!EthernetHalf({0, kBankWords, bank, 0, TextId::MsgFirstHalfOfPage, TextId::MsgTagLoadedHalf}, withModuleWord,
                    plan)) {
    return false;
  }
  // One progress step between the halves; the caller takes the step after the whole page.
  s_.progress.stepTotal();
  return EthernetHalf({kBankWords, count - kBankWords, bank + 1, kSecondHalfOffset, TextId::MsgLastHalfOfPage,
                       TextId::MsgTagLoadedHalf},
                      false, plan);
}

// Only E1 and T1 units whose hardware type selects the fifteen-pages-with-modules layout get
// module slots. filesOfUpload also calls this, so the module word is built during the file check
// too.
PageSequence EthernetUpload::pageSequence(const UploadPlan& plan) {
  SequenceRequest request{.model = plan.model,
                          .link = LinkMode::Ethernet,
                          .profile = plan.profile,
                          .hardwareTypeText = plan.fields.hardwareType,
                          .withCalibrationPage = plan.options.withCalibrationPage};
  const bool lineTester = plan.model == E1 || plan.model == T1;
  if (lineTester && chooseLayout(LinkMode::Ethernet, plan.fields.hardwareType) == PageLayout::FifteenPagesWithModules) {
    personal_.BuildModuleWord();
    request.moduleSlots = personal_.data().moduleSlots;
  }
  return buildPageSequence(request);
}

std::vector<std::filesystem::path> EthernetUpload::filesOfUpload(const UploadPlan& plan) {
  // A typed page number that does not parse adds no file here; RunEthernetUpload reports it later.
  std::vector<std::filesystem::path> files{plan.programDir / kEthernetRamProgram};
  if (plan.options.allPages) {
    for (auto& file : filesOfSequence(pageSequence(plan), plan.programDir, plan.pageSetDir)) files.push_back(std::move(file));
  }
  if (plan.writesTypedPage()) {
    if (const auto page = typedPageNumber(plan.options.pageNumberText)) files.push_back(pageFilePath(plan.pageSetDir, *page));
  }
  files.push_back(plan.pageSetDir / kPageZeroFile);
  return files;
}

bool EthernetUpload::WritePagesEthernet(const UploadPlan& plan) {
  const PageSequence sequence = pageSequence(plan);
  // An empty sequence writes nothing and succeeds without touching progress.
  if (sequence.steps.empty()) return true;
  s_.progress.setTotal(0, sequence.totalProgressMax);
  s_.progress.stepTotal();

  PageSetState& pageSet = pages_.pageSet();
  // True when the previous whole-page step fit in one bank; only then does a following SecondHalf
  // step send its own file.
  bool lastPageWasOneHalf = false;
  for (const PageStep& step : sequence.steps) {
    pageSet.currentPage = step.page;
    const auto path = step.path(plan.programDir, plan.pageSetDir);
    if (step.part == PagePart::SecondHalf) {
      // The second half of the page just written, from a file of its own; a page that filled
      // both of its banks has none.
      if (!lastPageWasOneHalf) continue;
      // Set while the separate half is loaded and written, and cleared once the write has been
      // attempted, whatever its result.
      pageSet.halfPending = true;
      if (!pages_.LoadPageFile(path, plan)) return false;
      const std::size_t count = pages_.image().wordCount();
      // The separate half file has to fit in one bank. A larger one is refused as a page file
      // error before anything is sent.
      if (count > kBankWords) {
        s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) + path.string() + "!");
        return false;
      }
      // Sent from word 0 of the half's own file into step.bank(), at the second-half offset.
      const bool written = EthernetHalf({0, count, step.bank(), kSecondHalfOffset, TextId::MsgLastHalfOfPage,
                                         TextId::MsgTagLoadedHalf},
                                        false, plan);
      pageSet.halfPending = false;
      pageSet.x50rLoaded = false;
      if (!written) return false;
      continue;
    }
    if (!pages_.LoadPageFile(path, plan)) return false;
    if (step.checkHardwareType && !pages_.CheckPageHardwareType(plan)) return false;
    // A page of at most kBankWords words filled only its first bank, so its SecondHalf step comes
    // from a separate file.
    lastPageWasOneHalf = pages_.image().wordCount() <= kBankWords;
    // Passing true lets page 15's first half carry the freshly built module word.
    if (!writeLoadedPage(true, plan)) return false;
    s_.progress.stepTotal();
  }
  return true;
}

bool EthernetUpload::WriteSinglePageEthernet(int page, const UploadPlan& plan) {
  personal_.BuildModuleWord();
  // Set before loading, because writeLoadedPage reads currentPage to choose the banks.
  pages_.pageSet().currentPage = page;
  if (!pages_.LoadPageFile(pageFilePath(plan.pageSetDir, page), plan)) return false;
  // "Somente página" writes the page as the file has it, module word included.
  if (!writeLoadedPage(false, plan)) return false;
  s_.progress.stepTotal();
  return true;
}

// Page 0 is sent whole and then overlaid in the buffer with the hardware type, client block,
// calibration words and, for some models, the Ethernet address. Each overlay has to follow the
// image write so that it replaces the file's words. The unit then programs bank 0.
bool EthernetUpload::writePageZero(const UploadPlan& plan) {
  personal_.BuildClientBlock(plan.clientFields(), plan.options.eraseCalibration);
  pages_.pageSet().currentPage = 0;
  if (!pages_.LoadPageFile(plan.pageSetDir / kPageZeroFile, plan)) return false;
  if (!pages_.CheckPageHardwareType(plan)) return false;
  const PageImage& image = pages_.image();
  const std::uint16_t hardwareType = image.wordAt(kHardwareTypeWord);
  // The unit's identity takes page 0's hardware type before any word is sent.
  unit_.editIdentity([&](UnitIdentity& unit) { unit.hardwareType = hardwareType; });

  // Every block must arrive: a page 0 cut short would leave the unit without its identity.
  if (!link_.EthWriteBlock(image.words, kBufferAddress, 0, 0, image.wordCount())) return false;
  s_.log.append(s_.text(TextId::MsgTheFile) + std::string(kPageZeroFile) + s_.text(TextId::MsgWasLoaded));
  const std::array<std::uint16_t, 1> typeWord{hardwareType};
  if (!link_.EthWriteBlock(typeWord, bufferAddressOf(kHardwareTypeWord), 0, 0, 1)) return false;
  if (!link_.EthWriteBlock(personal_.clientBlock(), bufferAddressOf(kClientBlockFirstWord), 0, 0, kClientBlockWords)) {
    return false;
  }
  // The page file's calibration words would replace the unit's own: the unit's go over them.
  const CalibrationWords calibration = personal_.calibrationWordsToWrite(plan.options.eraseCalibration);
  if (!link_.EthWriteBlock(calibration, bufferAddressOf(kCalibrationFirstWord), 0, 0, calibration.size())) {
    return false;
  }
  s_.log.append(s_.text(TextId::MsgClientDataSent));
  if (takesEthernetAddress(plan.model)) {
    personal_.BuildEthernetAddress(plan.model, plan.fields.serialNumber);
    const auto& address = personal_.data().ethernetAddressWords;
    // Each address word goes in a one-word block of its own, the first at 0x809C.
    for (std::size_t i = 0; i < address.size(); ++i) {
      if (!link_.EthWriteBlock(std::span(address).subspan(i, 1), bufferAddressOf(kEthernetAddressFirstWord + i), 0, 0, 1)) {
        return false;
      }
    }
  }
  s_.log.append(s_.text(TextId::MsgWritingFlashData));
  // Unlike the other pages' halves, bank 0 is programmed without waiting for an acknowledge and
  // without a read-back.
  if (!link_.EthRunLoaded(writerLoadAddress_, 0)) return false;
  s_.connection.result.countBank(0);
  return true;
}

bool EthernetUpload::RunEthernetUpload(const UploadPlan& plan) {
  // Every file of the run is checked before the writer is sent; a failed check stops the run with
  // nothing written.
  auto checked = checkPageFilesBeforeWriting(s_, plan, [&] { return filesOfUpload(plan); });
  if (!checked) return false;
  pages_.useCheckedPages(std::move(*checked));
  const auto writer = plan.programDir / kEthernetRamProgram;
  // Loaded after useCheckedPages, like every other file of the run.
  if (!pages_.LoadPageFile(writer, plan)) return false;
  // Every later EthRunLoaded call passes this address to start the writer.
  writerLoadAddress_ = pages_.image().loadAddress;
  if (!link_.EthWriteBlock(pages_.image().words, kWriterAddress, 0, 0, pages_.image().wordCount())) return false;
  s_.log.append(s_.text(TextId::MsgTheFile) + std::string(kEthernetRamProgram) + s_.text(TextId::MsgWasLoaded));

  const UploadOptions& options = plan.options;
  if (options.allPages && !WritePagesEthernet(plan)) return false;
  // A page-only run has a two-step total: one step here and one from WriteSinglePageEthernet.
  if (options.pageOnly) {
    s_.progress.setTotal(0, 2);
    s_.progress.stepTotal();
  }
  if (plan.writesTypedPage()) {
    const std::string& text = options.pageNumberText;
    const auto page = typedPageNumber(text);
    if (!page) {
      // The error names the file the text would have given; for example, "12a" gives page12a.tag.
      s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) + (plan.pageSetDir / ("page" + text + ".tag")).string() + "!");
      return false;
    }
    if (!WriteSinglePageEthernet(*page, plan)) return false;
  }
  // Page 0 is always written last, whichever options ran before it.
  return writePageZero(plan);
}

}  // namespace kad
