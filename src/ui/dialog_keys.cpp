/*
 * Maps a bare Enter or Escape on a form to a click on its accept or cancel button.
 */
#include "ui/dialog_keys.h"

namespace kad::ui {

void answerWithKeys(Form& dialog, const std::string& acceptButton, const std::string& cancelButton) {
  dialog.onShortCut = [&dialog, acceptButton, cancelButton](Key key, unsigned modifiers) {
    // Keys with any modifier pass on unconsumed.
    if (modifiers != NoModifier || (key != Key::Enter && key != Key::Escape)) return false;
    Control& button = dialog[key == Key::Enter ? acceptButton : cancelButton];
    if (!button.enabled()) return false;
    button.click();
    return true;
  };
}

}  // namespace kad::ui
