/*
 * Gathers the places a unit could be reached from this PC into one JSON value and prints it either
 * as indented JSON or as a readable listing. placesJson collects the serial devices through a port
 * map built from the KAD.ini in the kept folder. It adds the removable drives holding an exchange
 * or line-up file, the local network addresses, and whether the Ethernet and web ports can be
 * listened on right now. The text printer reads only the JSON fields, so both outputs come from
 * the same data.
 */
#include "cli_list.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/config_keys.h"
#include "link/ethernet_link.h"
#include "pagesets/usb_exchange.h"
#include "platform/ini_file.h"
#include "platform/removable_drives.h"
#include "platform/serial_port.h"
#include "platform/tcp_server.h"
#include "upload/tp_package_update.h"
#include "window/port_map.h"

namespace kad::cli {
namespace {

using nlohmann::json;

const char* causeName(platform::SerialOpenCause cause) {
  switch (cause) {
    case platform::SerialOpenCause::NoPermission: return "no-permission";
    case platform::SerialOpenCause::InUse: return "in-use";
    case platform::SerialOpenCause::Absent: return "absent";
    // Other breaks out to the shared return below, which also covers any value outside the listed
    // cases.
    case platform::SerialOpenCause::Other: break;
  }
  return "other";
}

// One serial device with its COM number, present or kept for an adapter that is out.
json serialPortJson(int port, const std::filesystem::path& device, const platform::SerialPortInfo* present) {
  // A port of 0 marks a device that has no COM number, and it becomes JSON null.
  json entry = {{"com", port == 0 ? json() : json("COM" + std::to_string(port))}, {"device", device.string()}};
  entry["present"] = present != nullptr;
  if (present) {
    entry["kernelName"] = present->kernelName;
    entry["byId"] = present->byId;
    entry["usbId"] = present->usbId;
    entry["product"] = present->product;
  }
  // The access check runs for every device, present or not. A nonzero error is turned into a cause
  // and the system's message, and only a permission failure adds the device's group.
  const int error = platform::serialAccessError(device);
  entry["canOpen"] = error == 0;
  if (error != 0) {
    const auto failure = platform::serialOpenFailure(error);
    entry["cause"] = causeName(failure.cause);
    entry["reason"] = failure.systemText;
    if (failure.cause == platform::SerialOpenCause::NoPermission) entry["group"] = platform::serialDeviceGroup(device);
  }
  return entry;
}

json serialPortsJson(const std::filesystem::path& keptFolder) {
  PortMap map;
  platform::IniFile ini(keptFolder / config::kProgramIniName);
  map.refresh(ini, false);  // the numbers kad-main would give, written only when it gives them
  json ports = json::array();
  for (int port = 1; port <= PortMap::kPorts; ++port) {
    const auto device = map.device(port);
    if (device.empty()) continue;
    const platform::SerialPortInfo* present = nullptr;
    // The scan keeps the last present device mapped to this number; with none, the entry describes
    // a kept device that is not plugged in.
    for (const auto& candidate : map.present()) {
      if (map.portOf(candidate) == port) present = &candidate;
    }
    ports.push_back(serialPortJson(port, device, present));
  }
  // Present devices that got no number (portOf returns 0) are listed after all the numbered ones.
  for (const auto& device : map.present()) {
    if (map.portOf(device) == 0) ports.push_back(serialPortJson(0, device.device, &device));
  }
  return ports;
}

json drivesJson() {
  json drives = json::array();
  for (const auto& root : platform::removableDriveRoots()) {
    // Each drive is listed once, with the first of the two files found on it; is_regular_file
    // reports errors through the error code, and they count as not found.
    for (const std::string_view file : {kExchangeFile, kLineupFile}) {
      std::error_code error;
      if (std::filesystem::is_regular_file(root / file, error)) {
        drives.push_back({{"root", root.string()}, {"exchangeFile", std::string(file)}});
        break;
      }
    }
  }
  return drives;
}

// Whether this program could listen on the port now: another program may hold it.
json listeningPortJson(std::uint16_t port) {
  platform::TcpServer server;
  std::string error;
  // The server is a local object, so this listen serves only as a check of the port.
  const bool free = server.listen(port, error);
  json entry = {{"port", port}, {"free", free}};
  // A port held by another program gets a fixed reason; any other failure keeps the text that
  // listen returned.
  if (!free) entry["reason"] = server.portInUse() ? std::string("in use by another program") : error;
  return entry;
}

json placesJson(const std::filesystem::path& keptFolder) {
  // Each port number comes from its environment variable, else from the built-in default.
  return {{"serialPorts", serialPortsJson(keptFolder)},
          {"drives", drivesJson()},
          {"addresses", platform::localNetworkAddresses()},
          {"ethernetPort", listeningPortJson(platform::portFromEnvironment("KAD_ETHERNET_PORT", eth::kPort))},
          {"webPort", listeningPortJson(platform::portFromEnvironment("KAD_WEB_PORT", kTpWebServerPort))}};
}

// Non-string values, null included, read as empty text, so the printers need no type checks.
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

void printSerialPort(const json& port, std::FILE* out) {
  // A null com comes from a present device that got no number.
  const std::string com = port["com"].is_null() ? "(no COM number free)" : text(port["com"]);
  std::fprintf(out, "  %-5s %s\n", com.c_str(), text(port["device"]).c_str());
  std::string about;
  if (!port["present"].get<bool>()) {
    about = "not connected; the number is kept for it";
  } else {
    about = text(port["kernelName"]);
    if (!text(port["usbId"]).empty()) about += ", USB " + text(port["usbId"]);
    if (!text(port["product"]).empty()) about += " \"" + text(port["product"]) + "\"";
    if (port["canOpen"].get<bool>()) {
      about += "; this user may open it";
    } else {
      about += "; this user may not open it: " + text(port["reason"]);
      // value() is used because group is only present after a permission failure.
      if (!text(port.value("group", json())).empty()) {
        about += " (join the group \"" + text(port["group"]) + "\" and log in again)";
      }
    }
  }
  std::fprintf(out, "        %s\n", about.c_str());
}

void printListeningPort(const char* what, const json& port, std::FILE* out) {
  const std::string state = port["free"].get<bool>() ? std::string("free") : text(port["reason"]);
  std::fprintf(out, "%s port %d: %s\n", what, port["port"].get<int>(), state.c_str());
}

void printText(const json& places, std::FILE* out) {
  std::fprintf(out, "Serial ports:\n");
  if (places["serialPorts"].empty()) std::fprintf(out, "  none\n");
  for (const auto& port : places["serialPorts"]) printSerialPort(port, out);
  std::fprintf(out, "Drives holding a unit's exchange file:\n");
  if (places["drives"].empty()) std::fprintf(out, "  none\n");
  for (const auto& drive : places["drives"]) {
    std::fprintf(out, "  %s (%s)\n", text(drive["root"]).c_str(), text(drive["exchangeFile"]).c_str());
  }
  std::fprintf(out, "This PC's addresses, for a unit on the Ethernet link:\n");
  if (places["addresses"].empty()) std::fprintf(out, "  none\n");
  for (const auto& address : places["addresses"]) std::fprintf(out, "  %s\n", text(address).c_str());
  printListeningPort("Ethernet listening", places["ethernetPort"], out);
  printListeningPort("Web server", places["webPort"], out);
}

}  // namespace

int printConnectionPlaces(const std::filesystem::path& keptFolder, bool asJson, std::FILE* out) {
  const json places = placesJson(keptFolder);
  if (asJson) {
    // The replace handler swaps invalid UTF-8 in device names or system texts for a replacement
    // character instead of throwing.
    std::fprintf(out, "%s\n", places.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  } else {
    printText(places, out);
  }
  std::fflush(out);
  // Always 0: a listing succeeds even when it finds nothing.
  return 0;
}

}  // namespace kad::cli
