#pragma once
#include "form_binder.h"

namespace kad::qt {

// Fills the "Serviço" window's binder with the parts of the main window it shows.
void showServiceWindowParts(FormBinder& serviceWindow, ui::Form& mainWindow);

}  // namespace kad::qt
