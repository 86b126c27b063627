#pragma once
#include <cstdio>

namespace kad::cli {

// --list and --list --json: what a unit could be found on from this PC (the serial ports with
// their COM numbers, the drives holding a unit's exchange file, the PC's addresses with the
// Ethernet and web ports). Changes no file. Returns the exit code.
int printConnectionPlaces(bool asJson, std::FILE* out);

}  // namespace kad::cli
