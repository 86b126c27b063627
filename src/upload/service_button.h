#pragma once

#include "window/link_selection.h"
#include "link/serial_link.h"
#include "models/model_selection.h"
#include "models/unit_checks.h"
#include "upload/page_loader.h"
#include "upload/tp_packages.h"
#include "models/firmware_folders.h"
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
    SerialLink& serial;
    FirmwareFolders& folders;
  };
  ServiceButton(WindowServices& services, Subsystems subsystems) : s_(services), sub_(subsystems) {}

  void ButEspecialClick();

 private:
  // Loads "gravafla.tag" into a TIM unit's RAM, which unlocks its FLASH writing.
  void unlockFlashWriting();

  WindowServices& s_;
  Subsystems sub_;
};

}  // namespace kad
