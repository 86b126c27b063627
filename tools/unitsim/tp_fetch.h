#pragma once
// What a TP of protocol 2 or later does with the uploader's web server: it reads the package list
// and fetches each package it names.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kad::unitsim {

struct FetchedPackage {
  std::string name;  // "app_main.package"
  std::vector<std::uint8_t> bytes;
};

// Fetches "packages.repository" and every "name.package" it lists from http://host:port/; calls
// `fetched` after each package (for the progress reports). Empty when any request fails.
std::optional<std::vector<FetchedPackage>> fetchTpPackages(const std::string& host, std::uint16_t port,
                                                           const std::function<void(std::size_t done, std::size_t of)>& fetched);
// "device.txt", the client data the uploader leaves in the same folder; empty when not served.
std::optional<std::string> fetchTpDeviceFile(const std::string& host, std::uint16_t port);

}  // namespace kad::unitsim
