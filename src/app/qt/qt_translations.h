#pragma once
#include <QTranslator>

#include "core/profile.h"

namespace kad::qt {

// Qt's own texts (the buttons of the message boxes, the file dialog) in the program's language,
// from Qt's translations as the system installs them. English is Qt's own language.
class QtTranslations {
 public:
  QtTranslations() = default;
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;
  ~QtTranslations();

  // Installs or removes the translation; false when Portuguese was asked for and Qt's
  // translation is not on the system (Qt's texts then stay English).
  bool follow(UiLanguage language);

 private:
  QTranslator portuguese_;
  bool installed_ = false;
};

}  // namespace kad::qt
