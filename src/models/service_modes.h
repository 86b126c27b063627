#pragma once
#include <filesystem>

#include "core/equipment_model.h"
#include "pagesets/personal_data.h"
#include "window/window_services.h"

namespace kad {

// The service modes an operator asks for from the status log before connecting: the special
// mode (the next connection writes page 0 only, from a page0.tag the operator chooses, and may
// erase a line tester's calibration) and the loader mode (the next connection rewrites the
// unit's loader from a chosen loader.tag through its boot loader, serial link only). The
// requests are made on the main thread; the preparation runs where the unit is identified.
class ServiceModes {
 public:
  ServiceModes(WindowServices& services, PersonalDataBuilder& personal)
      : s_(services), v_(services.view), personal_(personal) {}

  // Ctrl+Shift+F9 and Ctrl+Shift+F12 in the status log.
  void requestSpecialMode();
  void requestLoaderMode();
  // Asks for the file of the requested mode; false (the request dropped) when none is chosen
  // or the file is no tag file.
  bool loaderPath();
  // The file chosen for the special or loader mode; its folder replaces the page set.
  const std::filesystem::path& serviceFile() const { return serviceFile_; }

  // At the identification of a unit of `model`: a requested special mode becomes page-only
  // mode with page 0 ticked, and a line tester's operator is asked about the calibration.
  void prepareSpecialMode(EquipmentModel model);

 private:
  WindowServices& s_;
  MainWindowView& v_;
  PersonalDataBuilder& personal_;
  std::filesystem::path serviceFile_;
};

}  // namespace kad
