/*
 * Keeps the fixed table of the three shipped links and finds rows by mode or by kad-cli name,
 * returning a pointer into the static array or nullptr when no row matches; linkCliNames joins
 * those names for usage text.
 */
#include "core/link_table.h"

#include <algorithm>
#include <array>

namespace kad {
namespace {

constexpr std::array<LinkRow, 3> kLinks{{
    {LinkMode::Ethernet, "Ethernet", "RadioEthernet", "ethernet", "Ethernet"},
    {LinkMode::Serial, "Serial", "RadioSerial", "serial", "serial"},
    {LinkMode::USB, "USB", "RadioUSB", "usb", "USB"},
}};

}  // namespace

std::span<const LinkRow> linkTable() { return kLinks; }

const LinkRow* linkRow(LinkMode mode) {
  const auto* row = std::ranges::find(kLinks, mode, &LinkRow::mode);
  return row == kLinks.end() ? nullptr : row;
}

const LinkRow* linkRowByCliName(std::string_view name) {
  const auto* row = std::ranges::find(kLinks, name, &LinkRow::cliName);
  return row == kLinks.end() ? nullptr : row;
}

std::string linkCliNames() {
  std::string names;
  for (std::size_t i = 0; i < kLinks.size(); ++i) {
    // Nothing goes before the first name, " or " before the last and ", " between the others, so
    // three rows give "ethernet, serial or usb".
    names += i == 0 ? "" : i + 1 == kLinks.size() ? " or " : ", ";
    names += kLinks[i].cliName;
  }
  return names;
}

}  // namespace kad
