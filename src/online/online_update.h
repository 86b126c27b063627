#pragma once
#include <atomic>
#include <string>

#include "core/equipment_model.h"
#include "online/package_download.h"
#include "online/update_check.h"
#include "online/version_list.h"
#include "ui/background_work.h"
#include "window/window_services.h"

namespace kad {

// The online update of the main window: the version list, the firmware packages and the
// program's own update. Runs on the main thread; a transfer runs through `runTransfer` so
// that the window keeps painting.
// The box that ends a failed package update: a package refused as damaged or unsafe says so;
// every other failure points at the connection.
TextId failedUpdateMessage(online::PackageOutcome outcome);

class OnlineUpdate {
 public:
  explicit OnlineUpdate(WindowServices& services) : s_(services) {}

  online::VersionTable& versions() { return versions_; }
  online::UpdateCheckState& updateCheck() { return updateCheck_; }
  // Set by the front end so that downloads do not stop the window painting.
  ui::BackgroundWork runTransfer;
  // Set by the front end to end the transfer in progress (the window closed, ESC, kad-cli's
  // time limit); the transfer then fails as an interrupted one does.
  std::atomic<bool> transferCancel{false};

  // False when the list could not be fetched (the operator has been told, once per run).
  bool versoesEquipamentosOnline();
  // What became of the package; a failure to reach the server has been told already.
  online::PackageOutcome downloadPackage(EquipmentModel target, const std::string& code);
  // From the menu, or (fromMenu false) the check at start, which reports only what it did.
  void Atualiz_AgoraClick(bool fromMenu = true);
  // False when a package download of this run failed.
  bool funcaoAtualizaSoftware();

 private:
  WindowServices& s_;
  online::VersionTable versions_;
  online::UpdateCheckState updateCheck_;
  // A server that cannot be reached is told once per run (the check at start and each update
  // before a write would repeat it); a check asked for from the menu tells it again.
  bool unreachableTold_ = false;
  void tellUnreachable(TextId message);
};

}  // namespace kad
