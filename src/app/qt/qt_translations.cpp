/*
 * Installs Qt's Brazilian Portuguese translation when Portuguese is followed and removes it
 * otherwise. installed_ makes a repeated call do nothing, and the destructor removes it.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace kad::qt {

QtTranslations::~QtTranslations() { follow(UiLanguage::English); }

bool QtTranslations::follow(UiLanguage language) {
  const bool wanted = language == UiLanguage::Portuguese;
  if (wanted == installed_) return true;
  if (!wanted) {
    QCoreApplication::removeTranslator(&portuguese_);
    installed_ = false;
    return true;
  }
  // Loaded once, so later calls reuse the translation.
  if (portuguese_.isEmpty() &&
      !portuguese_.load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  installed_ = QCoreApplication::installTranslator(&portuguese_);
  return installed_;
}

}  // namespace kad::qt
