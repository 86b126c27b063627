#pragma once
#include "upload/ethernet_upload.h"
#include "upload/interruption_record.h"
#include "upload/page_loader.h"
#include "upload/serial_upload.h"
#include "upload/tp_package_update.h"
#include "upload/upload_plan.h"
#include "upload/usb_update.h"
#include "window/window_services.h"

namespace kad {

// The upload of one connected unit, from the page-set check to "Operation complete.", on
// the link the plan names. Runs on the upload thread, from the plan; what it shows goes through
// the log, the bars and the boxes.
class UploadOrchestrator {
 public:
  UploadOrchestrator(WindowServices& services, PageLoader& pages, UsbUpdater& usb, EthernetUpload& ethernet,
                     TpPackageUpdate& tpUpdate, SerialUpload& serial, InterruptionRecord& record)
      : s_(services), pages_(pages), usb_(usb), ethernet_(ethernet), tpUpdate_(tpUpdate), serial_(serial), record_(record) {}

  // Completed, or Failed (the caller tells a cancel from a failure).
  UploadOutcome RunUpload(const UploadPlan& plan);
  // The unit's loader through its processor's boot loader (serial link, "Gravar LOADER" or the
  // loader mode); true when it was written.
  bool LoaderUpload(const UploadPlan& plan) { return serial_.LoaderUpload(plan); }

 private:
  bool checkPageSetBeforeUpload(const UploadPlan& plan);

  WindowServices& s_;
  PageLoader& pages_;
  UsbUpdater& usb_;
  EthernetUpload& ethernet_;
  TpPackageUpdate& tpUpdate_;
  SerialUpload& serial_;
  InterruptionRecord& record_;
};

}  // namespace kad
