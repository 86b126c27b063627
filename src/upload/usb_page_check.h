#pragma once
#include <filesystem>
#include <vector>

#include "core/equipment_model.h"
#include "window/window_services.h"

namespace kad {

// Reads every page file a USB upload is about to send, with the same loader, before the
// first record reaches the unit, so that a damaged file never leaves the unit half written.
// Page 0 ("page0.tag") also passes the page-set check the other links make: its format
// version must be one this program knows and its equipment code must be the unit's family.
// A refused file ends the connection with the loader's message naming it (the log also says
// why); a page 0 of another family with "The selected folder doesn't have the files for the
// chosen unit.". Returns true when every file may be sent.
bool checkUsbPageFilesBeforeWriting(WindowServices& services, EquipmentModel model,
                                    const std::vector<std::filesystem::path>& files);

}  // namespace kad
