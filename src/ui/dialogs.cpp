/*
 * Guards every message box so that one asked with an empty or whitespace-only text is reported and
 * shown with a replacement text.
 */
#include "ui/dialogs.h"

#include <algorithm>
#include <cstdio>

namespace kad::ui {
namespace {

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

Answer Dialogs::messageBox(const std::string& title, const std::string& text, Buttons buttons, Icon icon) {
  if (!blank(text)) return showMessageBox(title, text, buttons, icon);
  std::string shown;
  if (missingText_) {
    shown = missingText_(title);
  } else {
    std::fprintf(stderr, "programming error: the message box \"%s\" was asked without a text\n", title.c_str());
    std::fflush(stderr);
  }
  // A blank answer from the hook, or no hook at all, falls back to the fixed text.
  return showMessageBox(title, blank(shown) ? kMissingTextFallback : shown, buttons, icon);
}

}  // namespace kad::ui
