#pragma once
#include <filesystem>
#include <fstream>
#include <string>

namespace kad::platform {

// The first line of a small text file (a sysfs attribute, say), empty when it cannot be read.
inline std::string firstLineOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace kad::platform
