#pragma once
#include <cstdint>
#include <string>

#include "link/serial_link.h"
#include "models/model_selection.h"
#include "models/service_modes.h"
#include "models/unit_checks.h"
#include "pagesets/personal_data.h"
#include "window/window_services.h"

namespace kad {

// The unit's client name as the window shows it: the pieces between blanks, each followed by
// one blank ("  ACME   TEL    " -> "ACME TEL "). The serial and the Ethernet identity share it.
std::string normalizedClientName(const std::string& latin1Name);

// The unit's identity and hardware data read over the serial line from its page 0, shown in
// the client and hardware fields (unless the operator typed them) and judged against the
// selected model. Runs on the connection thread.
class SerialUnitData {
 public:
  struct Subsystems {
    SerialLink& link;
    const ModelSelection& models;
    UnitChecks& unit;
    PersonalDataBuilder& personal;
    ServiceModes& service;
  };
  SerialUnitData(WindowServices& services, Subsystems subsystems)
      : s_(services),
        link_(subsystems.link),
        models_(subsystems.models),
        unit_(subsystems.unit),
        personal_(subsystems.personal),
        service_(subsystems.service) {}

  bool ReadUnitData();

 private:
  // The low bytes of `count` words from `first` on, as UTF-8.
  std::string readText(std::uint16_t first, int count);
  void step();

  WindowServices& s_;
  SerialLink& link_;
  const ModelSelection& models_;
  UnitChecks& unit_;
  PersonalDataBuilder& personal_;
  ServiceModes& service_;
};

}  // namespace kad
