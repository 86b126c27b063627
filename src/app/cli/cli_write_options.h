#pragma once
#include <optional>
#include <string>

#include "cli_options.h"
#include "shell/kad_main.h"

namespace kad::cli {

// Ticks the write options of the command line in the window, in a fixed order (page choice,
// then the calibration, then the extras), each as an operator ticks it, so the box's own
// rules run and may enable or disable the next one. Stops at a box the window keeps disabled
// for the selected model and link, and returns the usage error that says so.
std::optional<std::string> tickWriteOptions(TKadMain& main, const WriteChoices& write);

}  // namespace kad::cli
