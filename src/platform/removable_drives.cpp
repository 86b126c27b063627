// What the drive search shares on every system: the lists it reads.
#include "platform/removable_drives.h"

#include <algorithm>
#include <sstream>

#include "platform/drive_list.h"
#include "platform/utf8_path.h"

namespace kad::platform {

namespace fs = std::filesystem;

namespace {

// Mount points escape blanks, tabs, newlines and backslashes as three octal digits.
std::string unescapeMountPath(std::string_view text) {
  // True only for an octal digit inside the text, so a backslash near the end is copied as it
  // stands.
  const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      // Digits 0, 4, 0 give 0*64 + 4*8 + 0 = 32, a blank.
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

// Reads the first five blank-separated fields of each line; a line with fewer, or a device field
// that is not two decimal numbers around a colon, is dropped.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // mount-id parent-id major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    const auto colon = device.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= device.size()) continue;
    const std::string majorText = device.substr(0, colon);
    const std::string minorText = device.substr(colon + 1);
    const auto isNumber = [](const std::string& s) {
      // Nine digits at most keeps stoul in range and the cast to unsigned from losing digits.
      return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!isNumber(majorText) || !isNumber(minorText)) continue;
    entries.push_back({unescapeMountPath(mountPoint), static_cast<unsigned>(std::stoul(majorText)),
                       static_cast<unsigned>(std::stoul(minorText))});
  }
  return entries;
}

// Splits the list at each separator, dropping empty pieces: "/a::/b:" gives /a and /b, in that
// order.
std::vector<fs::path> folderList(std::string_view list, char separator) {
  std::vector<fs::path> roots;
  std::size_t start = 0;
  // The test runs once more after the last separator so the final piece is taken.
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(separator, start), list.size());
    const std::string_view folder = list.substr(start, end - start);
    if (!folder.empty()) roots.push_back(pathFromUtf8(folder));
    start = end + 1;
  }
  return roots;
}

}  // namespace kad::platform
