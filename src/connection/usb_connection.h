#pragma once
#include "connection/unit_link.h"
#include "models/unit_checks.h"
#include "upload/usb_update.h"
#include "window/window_services.h"

namespace kad {

// A unit that shows itself as a drive: the instruction to the operator, the search for its
// drive and exchange file, the upload through that file and the USB part of the connection end.
// The connect runs on the main thread, which the search holds until the unit is found.
class UsbConnection : public UnitLink {
 public:
  UsbConnection(WindowServices& services, UsbUpdater& usb, UnitChecks& unit)
      : s_(services), v_(services.view), usb_(usb), unit_(unit) {}

  void connect(ConnectionSteps& connection, EquipmentModel rawModel) override;
  // The unit's own file is the check: it must still be there and readable.
  bool checkBeforeUpload(const UploadPlan& plan) override {
    return usb_.ReadUnitFile(plan.model, plan.options.selectModules);
  }
  bool upload(const UploadPlan& plan) override;
  void close() override;

 private:
  WindowServices& s_;
  MainWindowView& v_;
  UsbUpdater& usb_;
  UnitChecks& unit_;
};

}  // namespace kad
