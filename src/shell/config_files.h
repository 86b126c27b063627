#pragma once

namespace kad {

class TKadMain;

// One status-log line for each configuration file that could not be read when the window
// opened it and was kept aside, so the operator knows the settings started from defaults.
void logConfigurationKeptAside(TKadMain& main);

}  // namespace kad
