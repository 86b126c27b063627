#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/upload_result.h"

namespace kad::cli {

// --history: the last `count` updates of the program folder's history, newest last, as a table
// or as JSON lines. Returns the exit code.
int printHistory(const std::filesystem::path& programDir, int count, bool asJson, std::FILE* out);

// --report FILE: the run's result and its exit code as JSON, written atomically. False, with the
// reason on standard error, when the file could not be written.
bool writeReport(const std::filesystem::path& file, const std::optional<UploadResult>& result, int exitCode);

}  // namespace kad::cli
