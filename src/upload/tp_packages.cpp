// The RQV183TP's application packages: the list of a page set and the presence check.
#include "upload/tp_packages.h"

#include <fstream>
#include <iterator>
#include <system_error>


namespace kad {

namespace fs = std::filesystem;

// For "a,b.x\r\n\nplain", the result is {"b.x", "plain"}. Only the first comma splits, so "1,x,y"
// gives "x,y". A last line without '\n' still counts, and spaces are kept.
std::vector<std::string> parsePackageList(std::string_view content) {
  std::vector<std::string> names;
  while (!content.empty()) {
    const auto end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto comma = line.find(',');
    names.emplace_back(comma == std::string_view::npos ? line : line.substr(comma + 1));
  }
  return names;
}

std::optional<std::vector<std::string>> readPackageListFile(const fs::path& pageSetDir) {
  const fs::path file = pageSetDir / kPackageListFile;
  std::error_code error;
  const auto size = fs::file_size(file, error);
  // A file of exactly kMaxPackageListBytes is accepted, and an empty file gives an empty list
  // rather than nothing.
  if (error || size > kMaxPackageListBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return parsePackageList(content);
}

bool packagesPresentIn(const fs::path& pageSetDir, const TpPackageState& state) {
  // The error code is never read, so a path that cannot be examined counts as absent.
  std::error_code error;
  if (state.unitProtocolVersion <= 1) {
    return !state.oldUnitPackage.empty() && fs::is_regular_file(pageSetDir / state.oldUnitPackage, error);
  }
  if (state.packages.empty()) return false;
  for (const auto& name : state.packages) {
    // A name is a file of this folder; one with a separator names none.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
        !fs::is_regular_file(pageSetDir / (name + std::string(kPackageExtension)), error)) {
      return false;
    }
  }
  return true;
}

bool TpPackages::ReadPackageList(const fs::path& pageSetDir) {
  auto list = readPackageListFile(pageSetDir);
  // On failure the list is emptied, so the previous page set's names do not stay, and
  // PackagesPresent is then false for version 2 and later.
  state_.packages = list ? std::move(*list) : std::vector<std::string>{};
  return list.has_value();
}

}  // namespace kad
