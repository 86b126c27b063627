// Qt's own texts in the program's language.
#include "qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

namespace kad::qt {
namespace {

// Builds a throwaway Yes/No question box so that the Yes button's text shows whichever Qt
// translation is installed when it is called.
QString yesButtonText() {
  QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
  return box.button(QMessageBox::Yes)->text();
}

TEST(QtTranslations, MessageBoxButtonsFollowTheLanguage) {
  QtTranslations translations;
  ASSERT_TRUE(translations.follow(UiLanguage::Portuguese)) << "Qt's Portuguese translation is not installed";
  EXPECT_EQ(yesButtonText(), "&Sim");
  EXPECT_TRUE(translations.follow(UiLanguage::Portuguese));  // already there
  // Going back to English must take the Portuguese catalogue away again, so the next box shows
  // "&Yes".
  EXPECT_TRUE(translations.follow(UiLanguage::English));
  EXPECT_EQ(yesButtonText(), "&Yes");
}

}  // namespace
}  // namespace kad::qt
