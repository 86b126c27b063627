#pragma once
#include <QIcon>
#include <string>

namespace kad::qt {

// The brand's icon file from the program directory, or a drawn icon when it is missing or
// cannot be read, so the window always has one.
QIcon applicationIcon(const std::string& iconFile, const std::string& brandName);

}  // namespace kad::qt
