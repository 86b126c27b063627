#pragma once
#include <span>
#include <string>
#include <string_view>

#include "core/link_mode.h"

namespace kad {

// One row per link the program ships: every name a link goes by, read by the window, kad-cli,
// the Qt start-up. What each model offers is the model table's LinkSet of these modes. A new link adds a row here and its connection object
// (connection/unit_link.h).
struct LinkRow {
  LinkMode mode;
  std::string_view persistedName;  // [Config] "Mode" of "KAD.ini" and the connection header
  std::string_view radioName;      // the main window's radio button
  std::string_view cliName;        // kad-cli --link and KAD_LINK
  std::string_view title;          // as a sentence names it: "on the serial link"
};

std::span<const LinkRow> linkTable();
// The row of a shipped link; nullptr for a mode no row names.
const LinkRow* linkRow(LinkMode mode);
const LinkRow* linkRowByCliName(std::string_view name);
// The kad-cli names in the table's order ("ethernet, serial or usb"), for usage messages.
std::string linkCliNames();

}  // namespace kad
