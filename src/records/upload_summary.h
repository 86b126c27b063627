#pragma once
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/upload_result.h"

namespace kad {

// The block the status log gets at the end of every connection, in the catalog's language:
// the model and link, the unit as read and as written, the page set and its version, what was
// written, the time taken and the outcome with its reason.
std::vector<std::string> summaryLines(const UploadResult& result, const Catalog& catalog);

}  // namespace kad
