// The USB link: the unit shows up as a removable drive whose exchange file carries its
// identity; records are written into that file one at a time and the unit takes each by
// changing its first byte.
#include "upload/usb_update.h"

#include <algorithm>
#include <fstream>

#include "core/text_util.h"
#include "pagesets/page_file.h"
#include "pagesets/page_set_layout.h"
#include "platform/removable_drives.h"
#include "platform/utf8_path.h"
#include "upload/page_files_check.h"
#include "window/main_window_form.h"

namespace kad {
namespace {

namespace fs = std::filesystem;

// One read of this size gives both the identity fields and, for image models, the whole area later
// kept for BuildAndWriteProgramImage.
constexpr std::size_t kUnitFileReadBytes = kPreservedAreaBytes;

// Any offset past the data reads as zero, so a short file yields empty texts and zero words
// instead of reading beyond the buffer.
std::uint8_t byteAt(std::span<const std::uint8_t> data, std::size_t at) { return at < data.size() ? data[at] : 0; }

std::uint16_t bigEndianWord(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>(byteAt(data, at) << 8 | byteAt(data, at + 1));
}

// The page-by-page models keep one character in the low byte of each big-endian word.
std::string wordText(std::span<const std::uint8_t> data, std::size_t offset, std::size_t bytes) {
  std::string text;
  // Takes the second byte of each pair, so 32 bytes give 16 characters; an odd trailing byte is
  // skipped by the `at + 1` bound.
  for (std::size_t at = offset; at + 1 < offset + bytes; at += 2) text += static_cast<char>(byteAt(data, at + 1));
  return text;
}

std::string byteText(std::span<const std::uint8_t> data, std::size_t offset, std::size_t bytes) {
  std::string text;
  for (std::size_t at = offset; at < offset + bytes; ++at) text += static_cast<char>(byteAt(data, at));
  return text;
}

// Zero bytes become points; then the points go.
std::string withoutPoints(std::string text) {
  // Points already in the text go too, not only the ones made from zeros: "1.23\0\0" becomes "123"
  // before the Latin-1 to UTF-8 conversion.
  std::replace(text.begin(), text.end(), '\0', '.');
  std::erase(text, '.');
  return utf8FromLatin1(text);
}

// The client name without its padding: the points and the blanks at either end. The blanks
// inside it are the unit's ("DEMO UNIT"), and page 0 gives the name back as the unit had it.
std::string clientNameOf(const std::string& text) {
  const std::string name = withoutPoints(text);
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // `first` found a non-blank, so find_last_not_of also does: "  DEMO UNIT " gives "DEMO UNIT",
  // and an all-blank name gives an empty string.
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// The hardware type of an image ends at its first zero byte (the model byte follows it).
std::string untilZero(std::string text) { return utf8FromLatin1(text.substr(0, text.find('\0'))); }

bool isImageModel(EquipmentModel model) { return traitsOf(model).writtenAsImage; }

std::optional<int> pageNumberFromText(const std::string& text) {
  // Only one or two decimal digits pass, so std::stoi cannot throw: "0" to "99" are accepted,
  // while "", "7a" or "100" give nothing.
  if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(text);
}

}  // namespace

std::string formatSerialNumber(std::string digits) {
  // Existing points are dropped first, so "12.34.567" and "1234567" both give "12.34.567"; "123"
  // gives "12.3", and two digits or fewer stay as they are.
  std::erase(digits, '.');
  if (digits.size() > 2) digits.insert(2, ".");  // "12.34.567"
  if (digits.size() > 5) digits.insert(5, ".");
  return digits;
}

UnitFileFields parseUnitFile(std::span<const std::uint8_t> data, bool imageModel) {
  UnitFileFields fields;
  // The image layout is one byte per character: serial 0–9, client name 10–23, sliver 24–27, CPU
  // version 28–31 (reused as the equipment version) and hardware type 32–35.
  if (imageModel) {
    fields.serialNumber = formatSerialNumber(withoutPoints(byteText(data, 0, 10)));
    fields.clientName = clientNameOf(byteText(data, 10, 14));
    fields.sliver = withoutPoints(byteText(data, 24, 4));
    fields.cpuVersion = withoutPoints(byteText(data, 28, 4));
    fields.equipVersion = fields.cpuVersion;
    fields.hardwareType = untilZero(byteText(data, 32, 4));
  } else {
    // The word layout keeps one character per big-endian word, so each span gives half as many
    // characters; the personal-data words follow from byte 240, ending with the calibration words
    // at 384–387, the last bytes kMinUnitFileBytes requires.
    fields.clientName = clientNameOf(wordText(data, 156, 32));
    fields.serialNumber = formatSerialNumber(withoutPoints(wordText(data, 190, 18)));
    fields.cpuVersion = withoutPoints(wordText(data, 212, 4));
    fields.equipVersion = withoutPoints(wordText(data, 218, 4));
    fields.batteryVersion = withoutPoints(wordText(data, 224, 4));
    fields.hardwareTypeWord = bigEndianWord(data, 44);
    fields.hardwareType = hardwareTypeText(fields.hardwareTypeWord);
    for (std::size_t i = 0; i < fields.words112To127.size(); ++i) fields.words112To127[i] = bigEndianWord(data, 240 + 2 * i);
    for (std::size_t i = 0; i < fields.words128To136.size(); ++i) fields.words128To136[i] = bigEndianWord(data, 272 + 2 * i);
    fields.moduleWord = bigEndianWord(data, 290);
    fields.calibrationWords = {bigEndianWord(data, 384), bigEndianWord(data, 386)};
  }
  // Read in both layouts; in the image layout bytes 24–27 are also the sliver text.
  fields.words.UnitFamilyCode = bigEndianWord(data, 24);
  fields.words.UnitRevision = bigEndianWord(data, 26);
  fields.words.checkWords = {bigEndianWord(data, 324), bigEndianWord(data, 326)};
  if (imageModel) {
    // The model byte is the last byte of the hardware-type field, which untilZero cuts at its
    // first zero.
    fields.words.usbModelByte = byteAt(data, 35);
    fields.words.usbCodeField = byteText(data, 32, 4);
  }
  return fields;
}

std::uint32_t uploadTimeStampFor(const platform::LocalDateTime& local) {
  static constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The clamp keeps the table index in range; day and year are used as given.
  const int month = std::clamp(local.month, 1, 12);
  // Days from 1970-01-01: the leap days of earlier years come from (year − 1969) / 4, and the
  // constant makes 1970-01-01 day 0. Example 1973-01-01: 0 + 1 + 720145 + 1 − 719051 = 1096 = 3 ×
  // 365 + 1; the extra second below makes its midnight 94694401.
  std::int64_t days = kDaysBeforeMonth[month - 1] + local.day + 365LL * local.year + (local.year - 1969) / 4 - 719051;
  // The current year's leap day counts from March on, judged by year % 4 alone.
  if (month >= 3 && local.year % 4 == 0) ++days;
  const std::int64_t seconds = ((days * 24 + local.hour) * 60 + local.minute) * 60 + local.second + 1;
  return static_cast<std::uint32_t>(seconds);
}

// ---- the drive ----

std::optional<fs::path> UsbUpdater::locateUnitDrive(EquipmentModel model, bool selectModules,
                                                    bool reportWrongPurpose) {
  model = normalizedModel(model);
  const std::string name = exchangeFileName(model, selectModules);
  std::error_code error;
  // Drives are tried in the platform's listing order and the first holding the file wins; for
  // CATV, a drive with another exchange file met before it ends the search with an empty path.
  for (const fs::path& root : platform::removableDriveRoots()) {
    if (!fs::is_directory(root, error)) continue;
    if (fs::exists(root / name, error)) return root;
    if (model == EquipmentModel::CATV && holdsAnExchangeFile(root)) {
      if (reportWrongPurpose) {
        s_.showError(FailureReason::WrongModel, TextId::MsgUsbWrongPurpose);
      }
      return fs::path();
    }
  }
  return std::nullopt;
}

void UsbUpdater::logDrivesSearched() {
  const std::vector<fs::path> roots = platform::removableDriveRoots();
  if (roots.empty()) {
    s_.log.append(s_.text(TextId::MsgUsbNoDrivesSearched));
  } else {
    std::string folders;
    for (const fs::path& root : roots) folders += (folders.empty() ? "" : ", ") + root.string();
    std::string line = s_.text(TextId::MsgUsbDrivesSearched);
    replaceAll(line, "{folders}", folders);
    s_.log.append(line);
  }
  s_.log.append(s_.text(TextId::MsgUsbDrivesHint));
}

bool UsbUpdater::FindUnitDrive(EquipmentModel model, bool selectModules) {
  const auto root = locateUnitDrive(model, selectModules, true);
  if (!root) {
    s_.showError(FailureReason::UnitNotFound, TextId::MsgUsbUnitNotFound);
    logDrivesSearched();
    return false;
  }
  if (root->empty()) return false;  // wrong purpose, already said
  state_.driveLock.reset();  // a search anew lets go of the drive an earlier one found
  // When the drive is busy the updater ends with no lock and unitDriveRoot keeps its earlier
  // value.
  state_.driveLock = platform::ExclusiveLock::tryTake(*root);
  if (!state_.driveLock) {
    s_.showError(FailureReason::UnitBusy, TextId::MsgUnitBusy);
    return false;
  }
  state_.unitDriveRoot = *root;
  return true;
}

// ---- the unit's file ----

bool UsbUpdater::ReadUnitFile(EquipmentModel model, bool selectModules) {
  if (s_.connection.connectionClosed) return false;
  model = normalizedModel(model);
  const bool imageModel = isImageModel(model);
  // Image models with module selection, and the CPU206, read nothing here and succeed.
  if ((selectModules && imageModel) || model == EquipmentModel::CPU206) return true;

  const fs::path file = state_.unitDriveRoot / kExchangeFile;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    s_.showError(FailureReason::UnitUnreadable, TextId::MsgCouldNotOpenFile);
    return false;
  }
  const auto data = platform::readUncached(file, kUnitFileReadBytes);
  // A file shorter than kMinUnitFileBytes cannot hold the fields up to the calibration words, so
  // it is refused like an unreadable one.
  if (!data || data->size() < kMinUnitFileBytes) {
    s_.showError(FailureReason::UnitUnreadable, TextId::MsgReadUnitError);
    return false;
  }
  if (imageModel) state_.unitPreservedArea = *data;
  // exchange(false) consumes the request, so one request gives one copy; the header is copied only
  // for page-by-page models.
  if (state_.readHeaderRequested.exchange(false) && !imageModel) {
    std::copy_n(data->begin(), state_.record.unitHeader.size(), state_.record.unitHeader.begin());
  }
  // Without an identity request the read ends with the header alone, as in the record wait.
  if (!state_.readIdentityRequested.exchange(false)) return true;

  const UnitFileFields fields = parseUnitFile(*data, imageModel);
  showUnitValue(v_.EditNomeCliente, fields.clientName, s_.profile);
  showUnitValue(v_.MaskNSerie, fields.serialNumber, s_.profile);
  showUnitValue(v_.EditCPU, fields.cpuVersion, s_.profile);
  showUnitValue(v_.EditEquip, fields.equipVersion, s_.profile);
  if (imageModel) {
    showUnitValue(v_.EditSliver, fields.sliver, s_.profile);
  } else {
    showUnitValue(v_.EditBateria, fields.batteryVersion, s_.profile);
  }
  showUnitValue(v_.EditTipoHard, fields.hardwareType, s_.profile);
  s_.progress.stepBoth();
  UnitIdentity identity = fields.words;
  // FamilyCode202 is kept from the identity already held rather than read from this file.
  identity.FamilyCode202 = unit_.identity().FamilyCode202;
  identity.hardwareType = fields.hardwareTypeWord;
  identity.hardwareTypeText = fields.hardwareType;
  identity.clientName = fields.clientName;
  identity.serialNumber = fields.serialNumber;
  unit_.setIdentity(identity);

  // A unit that does not match the chosen model stops here, before its words replace the builder's
  // personal data.
  if (!unit_.CheckUnitMatchesModel()) return false;
  PersonalData& personal = personal_.data();
  personal.unitWords112To127 = fields.words112To127;
  personal.unitWords128To136 = fields.words128To136;
  personal.moduleWord = fields.moduleWord;
  // The slots follow the word even where the grid does not look at them (new hardware), so
  // page 0 gives the unit back its own module word.
  personal.moduleSlots = unpackModuleWord(fields.moduleWord);
  personal.calibrationWords = fields.calibrationWords;
  if (traitsOf(model).pageModel) service_.prepareSpecialMode(model);
  if (!modules_.ReadInstalledModules()) {
    s_.reportError(FailureReason::UnitUnreadable, s_.text(TextId::MsgModulesCheckError));
    return false;
  }
  v_.StringGrid.setEnabled(true);
  return true;
}

void UsbUpdater::requestHeaderAndIdentity() {
  state_.readHeaderRequested = true;
  state_.readIdentityRequested = true;
}

// Clears both requests and releases the drive lock; unitDriveRoot is left as it was.
void UsbUpdater::resetForNextConnection() {
  state_.readHeaderRequested = false;
  state_.readIdentityRequested = false;
  state_.driveLock.reset();
}

bool UsbUpdater::unitDriveStillThere(const UploadPlan& plan) {
  // Searches again without boxes; the drive counts as still there only when the search lands on
  // the same root, so a different root or a CATV wrong-purpose stop counts as gone.
  const auto root = locateUnitDrive(plan.model, plan.options.selectModules, false);
  return root && *root == state_.unitDriveRoot;
}

bool UsbUpdater::failUsbWait(TextId message) {
  s_.connection.result.fail(FailureReason::ConnectionLost, s_.text(message));
  s_.connection.end();
  s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(message), ui::Icon::Error);
  return false;
}

bool UsbUpdater::WaitForUnitToTakeRecord(const UploadPlan& plan) {
  s_.log.append(s_.text(TextId::MsgWaitingConfirmation));
  const auto started = s_.clock.now();
  for (;;) {
    // Checked before any sleep, so a record already taken returns at once; later passes see the
    // unit's byte through the reread below.
    if (state_.record.unitHeader[0] != kRecordWaiting) return true;
    if (s_.connection.connectionClosed) return false;
    s_.clock.sleepUntilChanged(state_.unitDriveRoot, kUsbLookInterval);
    // A drive that has gone away is a broken link, not an unreadable file.
    std::error_code error;
    if (!fs::exists(state_.unitDriveRoot / kExchangeFile, error)) {
      // A connection closed elsewhere while the drive vanished ends quietly, without the
      // communication error box.
      if (s_.connection.connectionClosed) return false;
      return failUsbWait(TextId::MsgCommErrorRetry);
    }
    // Asks for the header again so the reread copies the unit's first byte into unitHeader.
    state_.readHeaderRequested = true;
    if (!ReadUnitFile(plan.model, plan.options.selectModules)) {
      s_.connection.end();
      return false;
    }
    const auto waited = s_.clock.now() - started;
    // Timing is tested after the reread, so a reread at 12.03 s that shows the record taken passes
    // the time-limit test and returns true on the next pass.
    if (waited >= kUsbDriveCheckAfter && !unitDriveStillThere(plan)) return failUsbWait(TextId::MsgCommErrorRetry);
    if (waited >= kUsbRecordTimeLimit && state_.record.unitHeader[0] == kRecordWaiting) {
      return failUsbWait(TextId::MsgUnitNotResponding);
    }
  }
}

void UsbUpdater::TakeUploadTimeStamp() { state_.uploadTimeStamp = uploadTimeStampFor(s_.clock.localNow()); }

// ---- the upload ----

void UsbUpdater::setRecordFlags(int pageNumber, bool first, bool last, std::uint16_t timeStampHalf) {
  state_.record.pageNumber = static_cast<std::uint8_t>(pageNumber);
  state_.record.firstRecord = first;
  state_.record.lastRecord = last;
  state_.record.timeStampHalf = timeStampHalf;
}


bool UsbUpdater::RunUsbUpload(const UploadPlan& plan) {
  const EquipmentModel model = normalizedModel(plan.model);
  const bool synchronised = plan.options.syncDateTime;
  // A fresh stamp is taken only for models with a USB time stamp and with synchronising ticked;
  // otherwise both halves come from the value already held, zero until one is taken.
  if (traitsOf(model).usbTimeStamp && synchronised) TakeUploadTimeStamp();
  const std::uint16_t firstHalf = firstRecordTimeStampHalf(state_.uploadTimeStamp, synchronised);
  const std::uint16_t laterHalf = laterRecordTimeStampHalf(state_.uploadTimeStamp);
  const fs::path pageSetDir = plan.pageSetDir;
  const fs::path programDir = plan.programDir;
  // TIM-family models get their own RAM program; the others get the serial one.
  const std::string ramProgram(traitsOf(model).timFamily ? kTimRamProgram : kSerialRamProgram);

  if (plan.options.pageOnly) {
    const auto page = pageNumberFromText(plan.options.pageNumberText);
    if (!page) {
      s_.showError(FailureReason::InvalidChoice, TextId::MsgInvalidPageNumber);
      return false;
    }
    // The RAM program and the typed page are both loaded and checked before either is written; the
    // checked pages go to the page loader.
    auto checked = checkUsbPageFilesBeforeWriting(s_, plan, {programDir / ramProgram, pageFilePath(pageSetDir, *page)});
    if (!checked) return false;
    pages_.useCheckedPages(std::move(*checked));
    s_.progress.setTotalMax(20);
    s_.progress.stepTotal();
    // The RAM program goes first as record page 0, flagged first, with no wait since nothing is
    // pending yet.
    setRecordFlags(0, true, false, firstHalf);
    if (s_.connection.connectionClosed || !loadAndSendPage(programDir / ramProgram, plan)) return false;
    s_.progress.stepTotal();
    if (!WaitForUnitToTakeRecord(plan)) return false;
    // The typed page is flagged last once the unit has taken the RAM program; this path leaves the
    // connection open.
    setRecordFlags(*page, false, true, laterHalf);
    if (!loadAndSendPage(pageFilePath(pageSetDir, *page), plan)) return false;
    s_.progress.fillBoth();
    return true;
  }
  // With neither all pages nor the calibration page ticked there is nothing to write, and the
  // connection stays open.
  if (!plan.options.allPages && !plan.options.withCalibrationPage) return true;

  const SequenceKind kind = sequenceKind(model, LinkMode::USB);
  if (kind == SequenceKind::BinaryImage) return runUsbImageUpload(plan);
  // Any other sequence kind ends the connection and reports success with no record written.
  if (kind != SequenceKind::LineTesterPages && kind != SequenceKind::TimPages) {
    s_.connection.end();
    return true;
  }

  SequenceRequest request;
  request.model = model;
  request.link = LinkMode::USB;
  request.profile = plan.profile;
  request.hardwareTypeText = plan.fields.hardwareType;
  request.withCalibrationPage = plan.options.withCalibrationPage;
  // The module word is rebuilt only for the line-tester fifteen-page layout with modules; the
  // slots are read after it, so the sequence sees the rebuilt ones.
  if (kind == SequenceKind::LineTesterPages && chooseLayout(LinkMode::USB, request.hardwareTypeText) ==
                                                   PageLayout::FifteenPagesWithModules) {
    personal_.BuildModuleWord();
  }
  request.moduleSlots = personal_.data().moduleSlots;
  const PageSequence sequence = buildPageSequence(request);
  std::vector<fs::path> files;
  for (const PageStep& step : sequence.steps) files.push_back(step.path(programDir, pageSetDir));
  // Page 0 is checked with the sequence's files although it is written only after the loop, as the
  // last record.
  files.push_back(pageSetDir / kPageZeroFile);
  auto checked = checkUsbPageFilesBeforeWriting(s_, plan, files);
  if (!checked) return false;
  pages_.useCheckedPages(std::move(*checked));
  s_.progress.setTotalMax(sequence.totalProgressMax);

  for (const PageStep& step : sequence.steps) {
    // Only the first step skips the wait; each later step waits until the unit has taken the
    // record before it, since every record overwrites the start of the same file.
    if (step.firstRecord) {
      setRecordFlags(0, true, false, firstHalf);
      if (s_.connection.connectionClosed) return false;
    } else {
      // A second half does not step the total bar, so a page written in two halves counts once.
      if (step.part != PagePart::SecondHalf) s_.progress.stepTotal();
      if (!WaitForUnitToTakeRecord(plan)) return false;
      setRecordFlags(step.recordPage, false, false, laterHalf);
    }
    if (!loadAndSendPage(step.path(programDir, pageSetDir), plan)) return false;
    if (step.part == PagePart::SecondHalf) {
      // The companion half is written: the next "x50r.tag" starts a new pair.
      pages_.pageSet().x50rLoaded = false;
      pages_.pageSet().halfPending = false;
    }
  }
  // The last step's record must be taken before page 0 overwrites it.
  if (!WaitForUnitToTakeRecord(plan)) return false;
  s_.progress.stepTotal();
  setRecordFlags(0, false, true, laterHalf);
  if (!loadAndSendPage(pageSetDir / kPageZeroFile, plan)) return false;
  // Every page of this set is the unit's now: a serial record of it has nothing left to resume.
  interruption_.ClearInterruptionRecord();
  s_.progress.fillBoth();
  s_.connection.end();
  return true;
}

bool UsbUpdater::runUsbImageUpload(const UploadPlan& plan) {
  // With module selection the operator's chosen file is the image; otherwise the program image of
  // the page-set folder.
  const fs::path source = plan.options.selectModules ? plan.chosenFile : plan.pageSetDir / kProgramImageFile;
  std::error_code error;
  if (source.empty() || !fs::is_regular_file(source, error)) {
    s_.connection.end();
    const std::string message = s_.text(TextId::MsgTheFile) + std::string(kProgramImageFile) +
                                s_.text(TextId::MsgNotFoundAborted) + "\n" + s_.text(TextId::MsgCheckFolderPrefix) +
                                plan.pageSetDir.string() + s_.text(TextId::MsgHaveProperFiles);
    s_.showFailure(FailureReason::PageFileRefused, message);
    return false;
  }
  const bool written = BuildAndWriteProgramImage(source, plan);
  // The connection ends after the write whether it succeeded or not.
  s_.connection.end();
  return written;
}


// ---- the exchange file ----

namespace {

// The bytes of a file, at most `limit` of them; nothing when it cannot be opened.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The buffer is the smaller of the limit and the file size; on a size error file_size yields the
  // largest value, so the limit alone applies.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(limit, std::filesystem::file_size(path, error))));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  // A short read is not an error: the vector is cut to what was actually read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

bool UsbUpdater::loadAndSendPage(const fs::path& path, const UploadPlan& plan) {
  // Each page image the loader hands to the callback is written by EmitPageRecord; what
  // LoadPageFile returns is this call's result.
  return pages_.LoadPageFile(path, plan, [&](const std::string& fileName, const PageImage& image) {
    return EmitPageRecord(fileName, image, plan);
  });
}

// The write error's box is the same for every cause; the log says which one the system gave.
void UsbUpdater::logDriveWriteFault() {
  const platform::DriveWriteFault fault = drive_->lastFault();
  // An unknown cause logs nothing; the caller's box is still shown.
  if (fault == platform::DriveWriteFault::Other) return;
  std::string line = s_.text(fault == platform::DriveWriteFault::Full ? TextId::MsgUnitDriveFull : TextId::MsgUnitDriveReadOnly);
  replaceAll(line, "{drive}", platform::utf8Of(state_.unitDriveRoot));
  s_.log.append(line);
}

bool UsbUpdater::EmitPageRecord(const std::string& fileName, const PageImage& image, const UploadPlan& plan) {
  RecordPersonalData personal;
  const PersonalData& data = personal_.data();
  // Page 0 carries the client block, the calibration words chosen by the erase option and the
  // module word; page 15 only the module word; every other page goes with empty personal data.
  if (fileName == "page0.tag") {
    personal_.BuildClientBlock(plan.clientFields(), plan.options.eraseCalibration);
    personal = {personal_.clientBlock(), personal_.calibrationWordsToWrite(plan.options.eraseCalibration),
                data.moduleWord};
  } else if (fileName == "page15.tag") {
    personal.moduleWord = data.moduleWord;
  }
  // The record combines the header fields set by setRecordFlags, the page words and that personal
  // data.
  const auto record = buildPageRecord(state_.record, fileName, image.words, personal);
  const EquipmentModel model = normalizedModel(plan.model);
  // On the drive before the wait begins: the unit reads its own storage, not this PC's cache.
  if (!drive_->overwriteStart(state_.unitDriveRoot / exchangeFileName(model, plan.options.selectModules), record)) {
    logDriveWriteFault();
    s_.showError(FailureReason::WriteFailed, TextId::MsgDeviceFull);
    return false;
  }
  s_.connection.result.countRecord();
  // The record now waits for the unit: its first byte is 0xF0 until the unit takes it.
  state_.record.unitHeader[0] = kRecordWaiting;
  s_.log.append(s_.text(TextId::MsgPagePrefix) + fileName + s_.text(TextId::MsgSentSuffix));
  return true;
}

bool UsbUpdater::BuildAndWriteProgramImage(const std::filesystem::path& source, const UploadPlan& plan) {
  const EquipmentModel model = normalizedModel(plan.model);
  const bool selectModules = plan.options.selectModules;

  std::optional<std::vector<std::uint8_t>> calibration;
  // The calibration file is read only when the calibration page is ticked and the model has a
  // placement, and only up to that placement's end.
  if (plan.options.withCalibrationPage) {
    if (const auto placement = calibrationPlacement(model)) {
      const std::filesystem::path file = plan.chosenFile;
      calibration = readFileBytes(file, placement->fileOffset + placement->length);
      if (!calibration) {
        const std::string message = s_.text(TextId::MsgErrorOpening) + file.string() + "!";
        s_.log.append(message);
        // An unreadable calibration file asks whether to go on without it: No fails the connection
        // as declined, Yes continues with no calibration input.
        if (!s_.dialogs.askYesNo(s_.text(TextId::TitleWarning), message + "\n" + s_.text(TextId::MsgAskNoCalib),
                                ui::Icon::Warning)) {
          s_.connection.result.fail(FailureReason::OperatorDeclined, message);
          s_.connection.end();
          return false;
        }
      }
    }
  }

  s_.log.append(s_.text(TextId::MsgOpening) + source.filename().string() + "...");
  // One byte more than the largest image is enough to know that a file does not fit.
  const auto program = readFileBytes(source, kPlainImageBytes + 1);
  if (!program) {
    s_.failConnection(FailureReason::PageFileRefused, s_.text(TextId::MsgErrorOpening) + source.string() + "!");
    return false;
  }

  ProgramImageInputs inputs;
  inputs.model = model;
  inputs.profile = plan.profile;
  inputs.selectModulesTicked = selectModules;
  inputs.preservedArea = state_.unitPreservedArea;
  if (calibration) inputs.calibrationFile = std::span<const std::uint8_t>(*calibration);
  inputs.identity = plan.identityFields();
  inputs.program = *program;
  const auto image = assembleProgramImage(inputs);
  // Cleared whatever the outcome, so a later image gets a preserved area only after ReadUnitFile
  // reads the unit again.
  state_.unitPreservedArea.clear();
  // A failed assembly shows the device-full text in an information box; the connection is ended by
  // the caller, not here.
  if (!image) {
    s_.connection.result.fail(FailureReason::PageFileRefused, s_.text(TextId::MsgDeviceFull));
    s_.dialogs.showOk(s_.text(TextId::TitleInformation), s_.text(TextId::MsgDeviceFull), ui::Icon::Information);
    return false;
  }

  // The bar stands at 99 % while the whole exchange file is replaced and reaches 100 % only after
  // the write succeeded.
  s_.progress.setBothPercent(99);

  if (!drive_->replaceContents(state_.unitDriveRoot / exchangeFileName(model, selectModules), *image)) {
    logDriveWriteFault();
    s_.showError(FailureReason::WriteFailed, TextId::MsgUsbUpdateFailed);
    return false;
  }
  s_.connection.result.countRecord();
  s_.progress.setBothPercent(100);
  return true;
}

}  // namespace kad
