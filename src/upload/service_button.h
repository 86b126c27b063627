#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "link/link_selection.h"
#include "models/model_selection.h"
#include "models/unit_checks.h"
#include "upload/page_loader.h"
#include "upload/tp_packages.h"
#include "upload/write_preparation.h"
#include "window/window_services.h"

namespace kad {

// "Desbloq. Grava Flash" / "Sinc. Data/ Hora" (ButEspecial): on a TIM unit it unlocks FLASH
// writing by loading a program into the unit's RAM, which only the serial link can do; on an
// E1-family unit over Ethernet it sends the date and time; for the TP it schedules the date
// and time for the update. Main thread.
class ServiceButton {
 public:
  struct Subsystems {
    ModelSelection& models;
    LinkSelection& links;
    UnitChecks& unit;
    TpPackages& tp;
    WritePreparation& preparation;
    PageLoader& pages;
  };
  ServiceButton(WindowServices& services, Subsystems subsystems) : s_(services), sub_(subsystems) {}

  void ButEspecialClick();
  // Writes words into the unit's RAM from the address on; the serial link installs it. False
  // when the unit did not take them (or the operator cancelled).
  std::function<bool(const std::vector<std::uint16_t>& words, std::uint16_t address)> writeBlock;

 private:
  // Loads "gravafla.tag" into a TIM unit's RAM, which unlocks its FLASH writing.
  void unlockFlashWriting();
  bool firmwareFolderChosen();

  WindowServices& s_;
  Subsystems sub_;
};

}  // namespace kad
