#pragma once
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

// The interruption record of a serial upload of all pages: [ErroSerial] Pagina in "KAD.ini",
// the page at which a unit stopped answering, so that the next upload may go on from there.
// The watchdog writes it; the upload thread offers it; an orderly end erases it.
class InterruptionRecord {
 public:
  explicit InterruptionRecord(WindowServices& services) : s_(services) {}

  // Only uploads of all pages ("Todas as páginas" or "Gravar c/ Pag. Calib.") keep a record.
  static bool keptFor(const UploadOptions& options) { return options.allPages || options.withCalibrationPage; }

  bool present() const;
  // Before a serial upload of all pages: asks whether to go on from the recorded page. Yes
  // sets the resume flag; No erases the record.
  void OfferResume(const UploadPlan& plan);
  // The recorded page, or `defaultPage` when the record holds none.
  int ResumeStartPage(int defaultPage) const;
  void ClearInterruptionRecord();
  void write(int page);

 private:
  WindowServices& s_;
};

}  // namespace kad
