// The page writer of the serial link: the unit takes each half into its RAM buffer and its RAM
// writer programs the buffer into the FLASH bank the half selected.
#include "upload/serial_upload.h"

#include <array>
#include <chrono>
#include <fstream>

#include "upload/page_files_check.h"

namespace kad {
namespace {

using enum EquipmentModel;
using namespace std::chrono_literals;

// Unit addresses of the two RAM writers and of the RAM buffer that a bank is programmed from.
constexpr std::uint16_t kUserWriterAddress = 0x0800;
constexpr std::uint16_t kTimWriterAddress = 0x0200;
constexpr std::uint16_t kBufferAddress = 0x8000;
// The writer's word: what comes next, a page (half) or the last pages of the upload.
constexpr std::uint16_t kWriterWordAddress = 0x007E;
constexpr std::uint16_t kPageFollows = 0x8765;
constexpr std::uint16_t kLastPagesFollow = 0x1234;
// The writer routines: the usual one, and the TIM writer's.
constexpr std::uint16_t kWriterStart = 0x8002;
constexpr std::uint16_t kTimWriterStart = 0x0040;
// The writer needs this long to program a bank before the next command.
constexpr auto kProgrammingTime = 400ms;
// Page 0 words 156 to 158 hold the unit's Ethernet address.
constexpr std::size_t kEthernetAddressFirstWord = 156;

constexpr std::uint16_t bufferAddressOf(std::size_t pageWord) { return static_cast<std::uint16_t>(kBufferAddress + pageWord); }
// The hardware type as the boot loader's confirmation shows it; "???" where it cannot be shown.
std::string shownHardwareType(std::uint16_t word) {
  if (word == kOldHardwareType || (word & 0xFF) == ' ') return "???";
  return hardwareTypeText(word);
}

bool timFamily(EquipmentModel model) { return model == TIM || model == TIMSK; }
bool takesEthernetAddress(EquipmentModel model) { return model == E1 || model == T1 || model == DSL2; }

}  // namespace

void SerialUpload::setCurrentPage(int page) { pages_.pageSet().currentPage = page; }

void SerialUpload::keepPageForResume(int page, const UploadPlan& plan) {
  if (link_.lineLost()) return;  // the answer never came
  const bool kept = InterruptionRecord::keptFor(plan.options) && page > 1;
  interruptedPage_ = kept ? (timFamily(plan.model) ? 2 * page : page) : 0;
}

bool SerialUpload::loadPage(const std::filesystem::path& path, bool checkHardwareType, const UploadPlan& plan) {
  if (!pages_.LoadPageFile(path, plan)) return false;
  if (!checkHardwareType) return true;
  // The operator may be asked about the hardware type: the watchdog waits for the answer too.
  const bool watching = s_.connection.pauseWatchdog();
  const bool accepted = pages_.CheckPageHardwareType(plan);
  if (accepted && watching) s_.connection.resumeWatchdog();
  return accepted;
}

bool SerialUpload::writeBlock(std::size_t startIndex, std::size_t count, const UploadPlan& plan) {
  const PageSetState& pageSet = pages_.pageSet();
  // The x50r flag selects the first bank; the last half of a page always goes to its second bank.
  const BlockPageFlags flags{.x50rLoaded = startIndex == 0 && pageSet.x50rLoaded,
                             .secondHalfPending = pageSet.halfPending,
                             .loaderChecked = plan.options.loader,
                             .timFamily = timFamily(plan.model)};
  return link_.WriteBlock(pages_.image().words, kBufferAddress, startIndex,
                          static_cast<std::uint16_t>(pageSet.currentPage), count, flags);
}

bool SerialUpload::programBank(std::uint16_t writerStart, TextId announcement) {
  s_.log.append(s_.text(announcement));
  link_.CallRoutine(writerStart);
  s_.clock.sleepFor(kProgrammingTime);
  if (link_.lineLost()) return false;  // the connection ended, or the line went away
  s_.log.append(s_.text(TextId::MsgFlashWritten));
  s_.connection.result.countBank(pages_.pageSet().currentPage);
  return true;
}

bool SerialUpload::SerialPage(const PageJob& job, const std::filesystem::path& path, const UploadPlan& plan) {
  setCurrentPage(job.page);
  if (!loadPage(path, job.checkHardwareType, plan)) return false;
  const std::size_t count = pages_.image().wordCount();
  const std::string number = std::to_string(job.shownNumber);
  // Page 15 carries the unit's modules whether it takes one bank or two.
  const auto keepModules = [&] {
    if (job.withModuleWord) link_.WriteWord(bufferAddressOf(kModuleWordIndexInPage15), personal_.data().moduleWord);
  };
  link_.WriteWord(kWriterWordAddress, kPageFollows);
  keepPageForResume(job.page, plan);
  if (count <= kBankWords) {
    s_.progress.stepTotal();
    if (!writeBlock(0, count, plan)) return false;
    keepModules();
    s_.log.append(s_.text(TextId::MsgTheFilePage) + number + s_.text(TextId::MsgTagLoaded));
    return programBank(job.writerStart);
  }
  if (!writeBlock(0, kBankWords, plan)) return false;
  keepModules();
  s_.log.append(s_.text(TextId::MsgFirstHalfOfPage) + number + s_.text(TextId::MsgTagLoadedHalf));
  if (!programBank(job.writerStart)) return false;
  s_.progress.stepTotal();
  link_.WriteWord(kWriterWordAddress, kPageFollows);
  if (!writeBlock(kBankWords, count - kBankWords, plan)) return false;
  s_.log.append(s_.text(TextId::MsgLastHalfOfPage) + number + s_.text(TextId::MsgTagLoadedHalf));
  return programBank(job.writerStart);
}

bool SerialUpload::SerialExtraHalf(const std::filesystem::path& path, const UploadPlan& plan) {
  PageSetState& pageSet = pages_.pageSet();
  pageSet.halfPending = true;
  if (!loadPage(path, false, plan)) return false;
  const std::size_t count = pages_.image().wordCount();
  if (count > kBankWords) {
    s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) + path.string() + "!");
    return false;
  }
  link_.WriteWord(kWriterWordAddress, kPageFollows);
  if (!writeBlock(0, count, plan)) return false;
  s_.log.append(s_.text(TextId::MsgLastHalfOfPage) + std::to_string(pageSet.currentPage) +
                s_.text(TextId::MsgTagLoadedHalf));
  if (!programBank(kWriterStart)) return false;
  pageSet.halfPending = false;
  pageSet.x50rLoaded = false;
  return true;
}

bool SerialUpload::loadRamWriter(const UploadPlan& plan) {
  const bool tim = timFamily(plan.model);
  const std::string_view name = tim ? kTimRamProgram : kSerialRamProgram;
  if (!pages_.LoadPageFile(plan.programDir / name, plan)) return false;
  const PageImage& writer = pages_.image();
  const BlockPageFlags flags{.loaderChecked = plan.options.loader, .timFamily = tim};
  if (!link_.WriteBlock(writer.words, tim ? kTimWriterAddress : kUserWriterAddress, 0, 0, writer.wordCount(), flags)) {
    return false;
  }
  s_.log.append(s_.text(TextId::MsgTheFile) + std::string(name) + s_.text(TextId::MsgWasLoaded));
  if (!tim) link_.CallRoutine(writer.loadAddress);
  return !link_.lineLost();
}

bool SerialUpload::reloadTimWriter(const UploadPlan& plan) {
  if (!pages_.LoadPageFile(plan.programDir / kTimRamProgram, plan)) return false;
  const PageImage& writer = pages_.image();
  const BlockPageFlags flags{.loaderChecked = plan.options.loader, .timFamily = true};
  return link_.WriteBlock(writer.words, kTimWriterAddress, 0, 0, writer.wordCount(), flags);
}

PageSequence SerialUpload::pageSequence(const UploadPlan& plan) {
  int startPage = timFamily(plan.model) ? 2 : 1;
  if (s_.connection.resumeRequested) startPage = record_.ResumeStartPage(startPage);
  SequenceRequest request{.model = plan.model,
                          .link = LinkMode::Serial,
                          .profile = plan.profile,
                          .hardwareTypeText = plan.fields.hardwareType,
                          .startPage = startPage,
                          .withCalibrationPage = plan.options.withCalibrationPage};
  const bool lineTester = plan.model == E1 || plan.model == T1;
  if (lineTester && chooseLayout(LinkMode::Serial, plan.fields.hardwareType) == PageLayout::FifteenPagesWithModules) {
    personal_.BuildModuleWord();
    request.moduleSlots = personal_.data().moduleSlots;
  }
  PageSequence sequence = buildPageSequence(request);
  if (sequence.kind == SequenceKind::BinaryImage) sequence = {};  // nothing the serial link writes
  return sequence;
}

std::filesystem::path SerialUpload::typedPageFile(int page, const UploadPlan& plan) {
  // The TIM counts pages in files of two; the TIMSK takes the number as typed.
  return pageFilePath(plan.pageSetDir, plan.model == TIM ? 2 * (page / 2) : page);
}

std::vector<std::filesystem::path> SerialUpload::filesOfUpload(const UploadPlan& plan) {
  std::vector<std::filesystem::path> files{plan.programDir / (timFamily(plan.model) ? kTimRamProgram : kSerialRamProgram)};
  if (InterruptionRecord::keptFor(plan.options)) {
    for (auto& file : filesOfSequence(pageSequence(plan), plan.programDir, plan.pageSetDir)) files.push_back(std::move(file));
  }
  if (plan.writesTypedPage()) {
    if (const auto page = typedPageNumber(plan.options.pageNumberText)) files.push_back(typedPageFile(*page, plan));
  }
  files.push_back(plan.pageSetDir / kPageZeroFile);
  return files;
}

bool SerialUpload::WritePagesSerial(const UploadPlan& plan) {
  const bool tim = timFamily(plan.model);
  // Until the unit has answered on the first page, nothing more is sure.
  if (s_.connection.resumeRequested) interruptedPage_ = record_.ResumeStartPage(tim ? 2 : 1);
  const PageSequence sequence = pageSequence(plan);
  if (sequence.kind == SequenceKind::None) return true;
  s_.progress.setTotal(0, sequence.totalProgressMax);
  s_.progress.stepTotal();

  bool firstPage = true;
  bool lastPageWasOneHalf = false;
  for (const PageStep& step : sequence.steps) {
    const auto path = step.path(plan.programDir, plan.pageSetDir);
    if (step.part == PagePart::SecondHalf) {
      // The second half of the page just written, from a file of its own; a page that filled
      // both of its banks has none.
      if (lastPageWasOneHalf && !SerialExtraHalf(path, plan)) return false;
      continue;
    }
    // A TIM unit restarts once it has written a page: it is greeted again and given its writer.
    if (tim && !firstPage && !(link_.Handshake() && reloadTimWriter(plan))) return false;
    firstPage = false;
    const PageJob job{.page = step.page,
                      .shownNumber = tim ? 2 * step.page : step.page,
                      .writerStart = tim ? kTimWriterStart : kWriterStart,
                      .checkHardwareType = step.checkHardwareType,
                      .withModuleWord = step.page == 15};
    if (!SerialPage(job, path, plan)) return false;
    lastPageWasOneHalf = pages_.image().wordCount() <= kBankWords;
    s_.progress.stepTotal();
  }
  if (tim && !firstPage) return link_.Handshake() && reloadTimWriter(plan);
  return true;
}

bool SerialUpload::WriteSinglePageSerial(int page, const UploadPlan& plan) {
  // The TIM counts pages in files of two; the TIMSK takes the number as typed.
  const bool halved = plan.model == TIM;
  const int unitPage = halved ? page / 2 : page;
  const PageJob job{.page = unitPage,
                    .shownNumber = halved ? 2 * unitPage : page,
                    .writerStart = halved ? kTimWriterStart : kWriterStart};
  if (!SerialPage(job, typedPageFile(page, plan), plan)) return false;
  s_.progress.stepTotal();
  // A TIM unit restarts after the page: greeted again and given its writer before page 0.
  if (timFamily(plan.model)) return link_.Handshake() && reloadTimWriter(plan);
  return true;
}

bool SerialUpload::writePageZero(const UploadPlan& plan) {
  personal_.BuildClientBlock(plan.clientFields(), plan.options.eraseCalibration);
  setCurrentPage(0);
  if (!loadPage(plan.pageSetDir / kPageZeroFile, true, plan)) return false;
  const PageImage& image = pages_.image();
  const std::uint16_t hardwareType = image.wordAt(kHardwareTypeWord);
  unit_.editIdentity([&](UnitIdentity& unit) { unit.hardwareType = hardwareType; });

  // Every block must arrive: a page 0 cut short would leave the unit without its identity.
  if (!writeBlock(0, image.wordCount(), plan)) return false;
  keepPageForResume(0, plan);
  s_.log.append(s_.text(TextId::MsgTheFile) + std::string(kPageZeroFile) + s_.text(TextId::MsgWasLoaded));
  link_.WriteWord(bufferAddressOf(kHardwareTypeWord), hardwareType);
  const BlockPageFlags flags{.loaderChecked = plan.options.loader, .timFamily = timFamily(plan.model)};
  if (!link_.WriteBlock(personal_.clientBlock(), bufferAddressOf(kClientBlockFirstWord), 0, 0, kClientBlockWords,
                        flags)) {
    return false;
  }
  const CalibrationWords calibration = personal_.calibrationWordsToWrite(plan.options.eraseCalibration);
  if (!link_.WriteBlock(calibration, bufferAddressOf(kCalibrationFirstWord), 0, 0, calibration.size(), flags)) {
    return false;
  }
  s_.log.append(s_.text(TextId::MsgClientDataSent));
  if (takesEthernetAddress(plan.model)) {
    personal_.BuildEthernetAddress(plan.model, plan.fields.serialNumber);
    const auto& address = personal_.data().ethernetAddressWords;
    for (std::size_t i = 0; i < address.size(); ++i) link_.WriteWord(bufferAddressOf(kEthernetAddressFirstWord + i), address[i]);
  }
  s_.log.append(s_.text(TextId::MsgWritingPage0));
  link_.CallRoutine(timFamily(plan.model) ? kTimWriterStart : kWriterStart);
  s_.clock.sleepFor(kProgrammingTime);
  if (link_.lineLost()) return false;
  s_.connection.result.countBank(0);
  return true;
}

bool SerialUpload::RunSerialUpload(const UploadPlan& plan) {
  interruptedPage_ = 0;
  // The offer below decides afresh whether this upload goes on from a record; until then every
  // page of the run is checked.
  s_.connection.resumeRequested = false;
  const UploadOptions& options = plan.options;
  // The fingerprint is taken in the same package turn as the words it stands for.
  std::optional<std::uint64_t> pageSet;
  auto checked = checkPageFilesBeforeWriting(s_, plan, [&] { return filesOfUpload(plan); }, [&] {
    if (InterruptionRecord::keptFor(options)) pageSet = pageSetFingerprint(plan.pageSetDir);
  });
  if (!checked) return false;
  pages_.useCheckedPages(std::move(*checked));
  if (InterruptionRecord::keptFor(options)) {
    {
      std::lock_guard lock(pageSetMutex_);
      pageSet_ = pageSet;
    }
    // A wait for the operator's answer is no stall.
    const bool watching = s_.connection.pauseWatchdog();
    record_.OfferResume(plan, pageSet);
    if (watching) s_.connection.resumeWatchdog();
  }
  if (!loadRamWriter(plan)) return false;
  if (InterruptionRecord::keptFor(options) && !WritePagesSerial(plan)) return false;
  if (options.pageOnly) {
    s_.progress.setTotal(0, 2);
    s_.progress.stepTotal();
  }
  link_.WriteWord(kWriterWordAddress, kLastPagesFollow);
  if (plan.writesTypedPage()) {
    const auto page = typedPageNumber(options.pageNumberText);
    if (!page) {
      s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) +
                        (plan.pageSetDir / ("page" + options.pageNumberText + ".tag")).string() + "!");
      return false;
    }
    if (!WriteSinglePageSerial(*page, plan)) return false;
  }
  return writePageZero(plan);
}

bool SerialUpload::readLoaderSource(const std::filesystem::path& source, const UploadPlan& plan) {
  if (!plan.options.loaderMode) return pages_.LoadPageFile(source, plan);
  std::ifstream file(source, std::ios::binary);
  std::vector<char> bytes(2 * kBankWords);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto count = static_cast<std::size_t>(file.gcount()) / 2;  // an odd last byte is no word
  if (count == 0) {
    s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) + source.string() + "!");
    return false;
  }
  PageImage& image = pages_.image();
  image.words.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    image.words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return true;
}

bool SerialUpload::LoaderUpload(const UploadPlan& plan) {
  // Every file is there before the unit is asked for anything.
  const auto missing = [&](std::string_view name) {
    const std::string text = s_.text(TextId::MsgTheFile) + std::string(name) + s_.text(TextId::MsgNotFoundAborted);
    s_.log.append(text);
    s_.showFailure(FailureReason::PageFileRefused, text);
    return false;
  };
  const auto loader = plan.programDir / kSerialRamProgram;
  if (!std::filesystem::is_regular_file(loader)) return missing(kSerialRamProgram);
  s_.log.append(std::string(kSerialRamProgram) + s_.text(TextId::MsgOkSuffix));
  const std::filesystem::path source = plan.options.loaderMode ? plan.options.loaderFile : plan.pageSetDir / kPageZeroFile;
  if (source.empty() || !std::filesystem::is_regular_file(source)) {
    return missing(plan.options.loaderMode ? "loader.tag" : kPageZeroFile);
  }
  s_.log.append(source.filename().string() + s_.text(TextId::MsgOkSuffix));
  if (!readLoaderSource(source, plan)) return false;
  const std::uint16_t hardwareType = pages_.image().wordAt(kHardwareTypeWord);

  const auto loadLoader = [&]() -> std::optional<std::vector<std::uint16_t>> {
    if (!pages_.LoadPageFile(loader, plan)) return std::nullopt;
    return pages_.image().words;
  };
  if (!link_.BootLoaderStart(plan.unitName, shownHardwareType(hardwareType), loadLoader)) return false;
  link_.WriteWord(kWriterWordAddress, kLastPagesFollow);
  if (!readLoaderSource(source, plan)) return false;
  const BlockPageFlags flags{.loaderChecked = plan.options.loader, .timFamily = timFamily(plan.model)};
  if (!link_.WriteBlock(pages_.image().words, kBufferAddress, 0, 0, pages_.image().wordCount(), flags)) return false;
  link_.WriteWord(bufferAddressOf(kHardwareTypeWord), hardwareType);
  s_.log.append(s_.text(TextId::MsgTheFile) + std::string(kPageZeroFile) + s_.text(TextId::MsgWasLoaded));
  return programBank(kWriterStart, TextId::MsgWritingPage0);
}

}  // namespace kad
