// Filling the catalog, re-captioning the main window and the language dialog.
#include "core/config_keys.h"
#include "shell/kad_main.h"
#include "ui/dialog_keys.h"

namespace kad {

// Refills the catalog for the current language and brand, then re-captions the main window, so
// every caption below follows language_ as it stands when this runs.
void TKadMain::fillCatalog() {
  catalog_.fill(language_, brand_);
  form.root().setCaption(text(TextId::CapMainTitle) + config::kProgramVersion);
  // The catalog names the captioned controls; each control of the window takes its caption.
  const auto captions = mainWindowCaptions(profile_, models_.currentModel());
  // Every control is checked against every name, so a control whose name is not in the list keeps
  // its caption, and a name listed twice takes the later text.
  for (ui::Control* control : form.controls()) {
    for (const auto& [name, id] : captions) {
      if (control->name() == name) control->setCaption(text(id));
    }
  }
  // Hardware labels are translated here, separately from the generic captions and after them.
  models_.translateHardwareLabels();
}

void TKadMain::buildLanguageForm(ui::Form& dialog) {
  using ui::ControlKind;
  // The dialog's own texts are fixed and not translated.
  dialog.root().setBounds({0, 0, 250, 120});
  dialog.root().setCaption("Select your language");
  dialog.root().setVisible(false);
  dialog.add(ControlKind::RadioButton, "RadioPTBR", nullptr, {16, 16, 200, 17}, "Português (Brasil)");
  dialog.add(ControlKind::RadioButton, "RadioEnglish", nullptr, {16, 40, 200, 17}, "English");
  dialog.add(ControlKind::Button, "ButOK", nullptr, {40, 80, 75, 25}, "OK");
  dialog.add(ControlKind::Button, "ButCancelar", nullptr, {130, 80, 75, 25}, "Cancel");
  ui::answerWithKeys(dialog, "ButOK", "ButCancelar");
}

// Any language_ other than English checks the Portuguese button. The main window stays disabled
// until OK or Cancel re-enables it.
void TKadMain::Lingua1Click() {
  languageView_.RadioEnglish.setEnabled(true);
  languageView_.RadioPTBR.setEnabled(true);
  (language_ == UiLanguage::English ? languageView_.RadioEnglish : languageView_.RadioPTBR).setChecked(true);
  languageForm.root().setVisible(true);
  form.root().setEnabled(false);
}

void TKadMain::languageButOKClick() {
  // With neither radio checked, nothing is written and language_ keeps its value, but the catalog
  // is still refilled below.
  if (languageView_.RadioEnglish.checked()) {
    brandIni().writeString(config::kConfig, config::kLanguage, "English");
    language_ = UiLanguage::English;
  } else if (languageView_.RadioPTBR.checked()) {
    brandIni().writeString(config::kConfig, config::kLanguage, "Portuguese");
    language_ = UiLanguage::Portuguese;
  }
  languageForm.root().setVisible(false);
  // Hiding the dialog first and then refilling re-captions the main window in the chosen language
  // before it is enabled again.
  fillCatalog();
  form.root().setEnabled(true);
}

// Cancel leaves language_ and the stored setting untouched.
void TKadMain::languageButCancelarClick() {
  languageForm.root().setVisible(false);
  form.root().setEnabled(true);
}

}  // namespace kad
