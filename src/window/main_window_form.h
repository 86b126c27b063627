#pragma once
#include <string>

#include "core/profile.h"
#include "ui/form.h"

namespace kad {

// Builds the main window's controls with their form settings: the layout the engineering
// build shows; the other profiles rearrange it at start. The model, link-mode, port,
// options and extras groups, the logos and "Gravar páginas" are zero-sized and hidden.
void buildMainWindowForm(ui::Form& form);

inline constexpr const char* kEmptySerialNumber = "  .  .   ";

// An operator field holds nothing: no text, or the empty serial-number mask.
bool isEmptyField(const ui::Control& field);

// Shows a value the unit reported in an operator field, unless the operator owns the field.
// The value is the unit's, not the operator's: the mark stays clear, so the next unit's
// value replaces it.
void showUnitValue(ui::Control& field, const std::string& value, ProfileKind profile);

}  // namespace kad
