#pragma once
#include <cstdio>
#include <filesystem>

namespace kad::cli {

// --list and --list --json: what a unit could be found on from this PC (the serial ports with
// their COM numbers, the drives holding a unit's exchange file, the PC's addresses with the
// Ethernet and web ports). The COM numbers are those the KAD.ini in keptFolder holds or would
// be given. Changes no file. Returns the exit code.
int printConnectionPlaces(const std::filesystem::path& keptFolder, bool asJson, std::FILE* out);

}  // namespace kad::cli
