#pragma once
#include <atomic>

#include "ui/background_work.h"

namespace kad::qt {

// Runs the work on a helper thread while the calling (user-interface) thread waits in a
// local event loop that keeps the windows painting and answering: ESC, and closing a
// window, set `cancel` (cleared as each work starts) so that the transfer in progress ends;
// a window closed meanwhile closes once the work is over. Every other click and key is
// dropped, so the operator cannot start anything else meanwhile.
ui::BackgroundWork backgroundWorkWithPainting(std::atomic<bool>& cancel);

}  // namespace kad::qt
