/*
 * On Windows there is nothing to read, so both members do nothing.
 */
#include "font_warm_up.h"

namespace kad::qt {

FontWarmUp::FontWarmUp() = default;

void FontWarmUp::wait() {}

}  // namespace kad::qt
