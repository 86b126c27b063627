#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "models/unit_checks.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

// The interruption records of serial uploads of all pages, one per unit, in section
// [ErroSerial] of "KAD.ini": the key names the unit (its family code, serial number and client
// name as read at the identification) and the value is the page at which it stopped answering
// and the fingerprint of the page set it was writing ("5/0123456789abcdef"), so that the next
// upload of that unit, and of no other, may go on from there with the same page files. A
// "Pagina" key of a record that names no unit is never offered, and goes when a unit's record is
// erased. The watchdog writes the connected unit's record; the upload thread offers it; an
// orderly end, and a whole update of the unit on any link, erase it.
class InterruptionRecord {
 public:
  InterruptionRecord(WindowServices& services, const UnitChecks& unit) : s_(services), unit_(unit) {}

  // Only uploads of all pages ("Todas as páginas" or "Gravar c/ Pag. Calib.") keep a record.
  static bool keptFor(const UploadOptions& options) { return options.allPages || options.withCalibrationPage; }

  // Whether the connected unit has a record.
  bool present() const;
  // Before a serial upload of all pages from the page set of fingerprint `pageSet`: asks whether
  // to go on from the connected unit's recorded page. Yes sets the resume flag; No erases the
  // record. A record of other page files (or of none known) is not offered: the pages the unit
  // took before it stopped are not this set's. It is said and erased, and every page is written.
  void OfferResume(const UploadPlan& plan, std::optional<std::uint64_t> pageSet);
  // The connected unit's recorded page, or `defaultPage` when it has none.
  int ResumeStartPage(int defaultPage) const;
  void ClearInterruptionRecord();
  void write(int page, std::optional<std::uint64_t> pageSet);

 private:
  struct Stop {
    int page = 0;
    std::optional<std::uint64_t> pageSet;
  };
  // The connected unit's record, when it has one with a page.
  std::optional<Stop> recorded() const;
  // The connected unit's key in the section.
  std::string unitKey() const;

  WindowServices& s_;
  const UnitChecks& unit_;
};

}  // namespace kad
