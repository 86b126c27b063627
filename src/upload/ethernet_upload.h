#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "link/ethernet_link.h"
#include "models/unit_checks.h"
#include "pagesets/page_set_layout.h"
#include "pagesets/personal_data.h"
#include "upload/page_loader.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

// The page writer of the Ethernet link: the RAM writer "bootgra.tag", the pages half by half
// into the unit's RAM buffer, each half programmed into its FLASH bank and read back, and page
// 0 with the unit's personal data last. Every file of the run is read and checked before the
// first word is sent. Runs on the upload thread.
class EthernetUpload {
 public:
  EthernetUpload(WindowServices& services, EthernetLink& link, PageLoader& pages, PersonalDataBuilder& personal,
                 UnitChecks& unit)
      : s_(services), link_(link), pages_(pages), personal_(personal), unit_(unit) {}

  // From the RAM writer to page 0; false after any failure (already reported).
  bool RunEthernetUpload(const UploadPlan& plan);
  bool WritePagesEthernet(const UploadPlan& plan);
  bool WriteSinglePageEthernet(int page, const UploadPlan& plan);

 private:
  struct Half {
    std::size_t startIndex;
    std::size_t count;
    int bank;
    std::uint16_t flashOffset;
    TextId prefix;
    TextId suffix;
  };
  PageSequence pageSequence(const UploadPlan& plan);
  // Every file the run sends, writer first and page 0 last.
  std::vector<std::filesystem::path> filesOfUpload(const UploadPlan& plan);
  // Writes, programs and reads back one half until it reads back whole or the operator gives up.
  bool EthernetHalf(const Half& half, bool withModuleWord, const UploadPlan& plan);
  // The loaded page, as one half or two; false on failure.
  bool writeLoadedPage(bool withModuleWord, const UploadPlan& plan);
  bool writePageZero(const UploadPlan& plan);

  WindowServices& s_;
  EthernetLink& link_;
  PageLoader& pages_;
  PersonalDataBuilder& personal_;
  UnitChecks& unit_;
  std::uint16_t writerLoadAddress_ = 0;  // of "bootgra.tag"; every run packet carries it
};

}  // namespace kad
