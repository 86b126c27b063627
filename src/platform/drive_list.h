#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

namespace kad::platform {

// The folders of a list such as KAD_USB_DRIVES, in the order given; empty entries are skipped.
// The names are UTF-8.
std::vector<std::filesystem::path> folderList(std::string_view list, char separator);

}  // namespace kad::platform
