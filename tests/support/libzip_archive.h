#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kad::test {

// Archives the zip program will not write: entries named freely (absolute, climbing out with
// ".."), or stored as symbolic links whose content is their target.
void makeZipWithLibzip(const std::filesystem::path& archive,
                       const std::vector<std::pair<std::string, std::string>>& entries, bool asLinks = false);

}  // namespace kad::test
