#include "font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace kad::qt {

// Qt's font database takes fontconfig's current configuration, which FcInit makes once per
// process. The main thread waits in wait() before its first widget asks for it, so it is not
// built twice.
FontWarmUp::FontWarmUp() : reader_([] { FcInit(); }) {}

void FontWarmUp::wait() {
  if (reader_.joinable()) reader_.join();
}

}  // namespace kad::qt
