/*
 * Copies each service window part's control, bounds and shown flag into placements for one call to
 * the binder.
 */
#include "service_window_qt.h"

#include "window/small_windows.h"

namespace kad::qt {

void showServiceWindowParts(FormBinder& serviceWindow, ui::Form& mainWindow) {
  std::vector<FormBinder::Placement> placements;
  for (const ServiceWindowPart& part : serviceWindowParts()) {
    placements.push_back({part.control, part.bounds, part.alwaysShown});
  }
  serviceWindow.showControlsOf(mainWindow, placements);
}

}  // namespace kad::qt
