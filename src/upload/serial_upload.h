#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "link/serial_link.h"
#include "models/unit_checks.h"
#include "pagesets/page_set_layout.h"
#include "pagesets/personal_data.h"
#include "upload/interruption_record.h"
#include "upload/page_loader.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

// The page writer of the serial link: the RAM writer ("user.tag", or "flash_r2.tag" on the TIM
// models), each page half by half into the unit's RAM buffer and programmed into its FLASH
// bank by the writer, and page 0 with the unit's personal data last. Every file of the run is
// read and checked before the first word is sent. The TIM units restart after each page: a
// new handshake and the writer again before the next. Runs on the upload thread; a page the
// operator refuses (its hardware type) stops the run before any word of it.
class SerialUpload {
 public:
  SerialUpload(WindowServices& services, SerialLink& link, PageLoader& pages, PersonalDataBuilder& personal,
               UnitChecks& unit, InterruptionRecord& record)
      : s_(services), link_(link), pages_(pages), personal_(personal), unit_(unit), record_(record) {}

  // From the RAM writer to page 0 programmed; false after any failure (already reported).
  bool RunSerialUpload(const UploadPlan& plan);
  bool WritePagesSerial(const UploadPlan& plan);
  bool WriteSinglePageSerial(int page, const UploadPlan& plan);
  // Through the boot loader: the RAM loader "user.tag", then page 0 as the page set's
  // "page0.tag" or, in the loader mode, the operator's file holds it (hardware word apart).
  bool LoaderUpload(const UploadPlan& plan);

  // The page an interruption record keeps if the unit stops answering now (the page file
  // number on the TIM models): the first page the unit has not surely programmed, since
  // writing a page twice is harmless and skipping one is not; 0 when none is kept. Written by
  // the upload thread, read by the watchdog on the main thread.
  int interruptedPage() const { return interruptedPage_; }
  // The fingerprint of the page set this upload writes, kept with its interruption record.
  std::optional<std::uint64_t> pageSetOfUpload() const {
    std::lock_guard lock(pageSetMutex_);
    return pageSet_;
  }

 private:
  // The file of one page and the writer routine that programs it.
  struct PageJob {
    int page = 0;            // CurrentPage
    int shownNumber = 0;     // the number the log shows (the page file number)
    std::uint16_t writerStart = 0;
    bool checkHardwareType = false;
    bool withModuleWord = false;  // page 15 of an all-pages run keeps the unit's modules
  };
  // The pages of an all-pages run, from the recorded page on a resume.
  PageSequence pageSequence(const UploadPlan& plan);
  static std::filesystem::path typedPageFile(int page, const UploadPlan& plan);
  // Every file the run sends, writer first and page 0 last.
  std::vector<std::filesystem::path> filesOfUpload(const UploadPlan& plan);
  bool loadRamWriter(const UploadPlan& plan);
  bool reloadTimWriter(const UploadPlan& plan);
  // Loads the file and checks it; nothing is sent before both have passed.
  bool loadPage(const std::filesystem::path& path, bool checkHardwareType, const UploadPlan& plan);
  bool SerialPage(const PageJob& job, const std::filesystem::path& path, const UploadPlan& plan);
  bool SerialExtraHalf(const std::filesystem::path& path, const UploadPlan& plan);
  bool writeBlock(std::size_t startIndex, std::size_t count, const UploadPlan& plan);
  // Tells the writer to program the buffer, gives it the time it needs, and logs the two lines.
  bool programBank(std::uint16_t writerStart, TextId announcement = TextId::MsgWritingFlashData);
  bool writePageZero(const UploadPlan& plan);
  void setCurrentPage(int page);
  // The unit has answered after the routine that programmed the page before `page`: that page
  // is surely in its FLASH, so a resume may go on from `page`.
  void keepPageForResume(int page, const UploadPlan& plan);
  // Page 0 for the loader into the page image: the operator's file as raw little-endian words
  // (at most one bank), or the page file.
  bool readLoaderSource(const std::filesystem::path& source, const UploadPlan& plan);

  WindowServices& s_;
  SerialLink& link_;
  PageLoader& pages_;
  PersonalDataBuilder& personal_;
  UnitChecks& unit_;
  InterruptionRecord& record_;
  std::atomic<int> interruptedPage_{0};
  // Guards `pageSet_`, which the upload thread sets and the watchdog reads on the main thread.
  mutable std::mutex pageSetMutex_;
  std::optional<std::uint64_t> pageSet_;
};

}  // namespace kad
