#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/model_catalogue.h"
#include "models/model_selection.h"
#include "window/window_services.h"

namespace kad {

// A two- or three-character code of ASCII letters and digits (an old unit's code field).
bool isShortCode(const std::string& text);

// The connected unit's identity and its checks against the selected model, before anything
// is written.
class UnitChecks {
 public:
  UnitChecks(WindowServices& services, const ModelSelection& models) : s_(services), v_(services.view), models_(models) {}

  // What the unit said about itself; the connection writes it, the upload takes a copy.
  UnitIdentity identity() const;
  void setIdentity(const UnitIdentity& identity);
  // Changes fields of the identity in place.
  void editIdentity(const std::function<void(UnitIdentity&)>& edit);
  // Whether the unit belongs to the TT hardware line, as the identity or the page set tells.
  void setFamilyCode202(bool familyCode202);

  bool CheckUnitMatchesModel();
  bool checkUsbModelByte();
  bool checkTpDeviceType(std::uint16_t deviceType);

 private:
  WindowServices& s_;
  MainWindowView& v_;
  const ModelSelection& models_;
  mutable std::mutex mutex_;  // guards identity_
  UnitIdentity identity_;
};

}  // namespace kad
