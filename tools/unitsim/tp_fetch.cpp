/*
 * Fetches over HTTP from host:port what a TP of protocol 2 or later reads: the package list, then
 * each package it names in list order, all through one client. The device file is fetched
 * separately. Any failed request or non-200 status gives an empty result.
 */
#include "tp_fetch.h"

#include <httplib.h>

namespace kad::unitsim {

std::optional<std::vector<FetchedPackage>> fetchTpPackages(
    const std::string& host, std::uint16_t port, const std::function<void(std::size_t done, std::size_t of)>& fetched) {
  httplib::Client client(host, port);
  const auto list = client.Get("/packages.repository");
  if (!list || list->status != 200) return std::nullopt;
  // One package a line, its name after the first comma.
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list->body.size()) {
    std::size_t end = list->body.find('\n', start);
    if (end == std::string::npos) end = list->body.size();
    std::string line = list->body.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto comma = line.find(',');
    // The name is what follows the first comma, plus ".package": "7,app_main" gives
    // "app_main.package". A line with no comma is taken whole, so "app_main" gives the same name.
    names.push_back((comma == std::string::npos ? line : line.substr(comma + 1)) + ".package");
  }
  std::vector<FetchedPackage> packages;
  for (const auto& name : names) {
    const auto answer = client.Get("/" + name);
    // One failed package drops those already fetched, so there is never a partial list.
    if (!answer || answer->status != 200) return std::nullopt;
    packages.push_back({name, std::vector<std::uint8_t>(answer->body.begin(), answer->body.end())});
    if (fetched) fetched(packages.size(), names.size());
  }
  return packages;
}

std::optional<std::string> fetchTpDeviceFile(const std::string& host, std::uint16_t port) {
  httplib::Client client(host, port);
  const auto answer = client.Get("/device.txt");
  if (!answer || answer->status != 200) return std::nullopt;
  return answer->body;
}

}  // namespace kad::unitsim
