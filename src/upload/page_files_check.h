#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/equipment_model.h"
#include "pagesets/page_file.h"
#include "pagesets/page_set_layout.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

// Every page file an upload is about to send is read with the same loader before the first
// word or record reaches the unit, so that a damaged file never leaves the unit half written.
// A refused file ends the connection with the loader's message naming it (the log also says
// why). Returns the files as read when every one may be sent.
// The list is made and the files read in the program folder's package turn, so that another
// uploader's package fetch never replaces some of them meanwhile (a wait for it pauses the
// watchdog and ends with the connection, which returns nothing); the version of the page set
// that the result records is read there too. `alsoInTheTurn` runs before the turn is let go, and
// no box is shown while it is held.
std::optional<ParsedPages> checkPageFilesBeforeWriting(
    WindowServices& services, const UploadPlan& plan,
    const std::function<std::vector<std::filesystem::path>()>& filesToSend,
    const std::function<void()>& alsoInTheTurn = {});

// The same for a USB upload, whose page 0 ("page0.tag") also passes the page-set check the
// other links make against the unit: its format version must be one this program knows and
// its equipment code must be the unit's family, else "The selected folder doesn't have the
// files for the chosen unit.".
std::optional<ParsedPages> checkUsbPageFilesBeforeWriting(WindowServices& services, const UploadPlan& plan,
                                                          const std::vector<std::filesystem::path>& files);

// The files a run of pages sends, in its order. A page that fills both of its banks has no
// second-half file; one that fills a single bank takes its second half from the file its
// next step names.
std::vector<std::filesystem::path> filesOfSequence(const PageSequence& sequence, const std::filesystem::path& programDir,
                                                   const std::filesystem::path& pageSetDir);

}  // namespace kad
