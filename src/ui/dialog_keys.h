#pragma once
#include <string>

#include "ui/form.h"

namespace kad::ui {

// Lets a dialog be answered from the keyboard: Enter clicks its accepting button and Esc its
// cancelling one, as a click would (nothing while the button is disabled). Replaces the form's
// short-cut handler.
void answerWithKeys(Form& dialog, const std::string& acceptButton, const std::string& cancelButton);

}  // namespace kad::ui
