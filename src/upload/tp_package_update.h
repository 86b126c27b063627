#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "link/ethernet_link.h"
#include "platform/tcp_server.h"
#include "platform/web_server.h"
#include "upload/tp_packages.h"
#include "upload/upload_plan.h"
#include "window/window_services.h"

namespace kad {

inline constexpr std::uint16_t kTpWebServerPort = 49998;
inline constexpr std::string_view kDeviceFile = "device.txt";
inline constexpr std::string_view kWebServerConfigFile = "mongoose.conf";
// How long a TP may work on its own (fetching its packages) between two reports.
inline constexpr std::chrono::minutes kTpWorkTimeLimit{10};

// The client data a TP of protocol 0 or 1 receives before its package: the fields zero-padded,
// then the package length with its bytes in the order 8-15, 0-7, 24-31, 16-23.
std::vector<std::uint8_t> tpClientData(const OperatorFields& fields);
std::array<std::uint8_t, 4> tpPackageLength(std::uint32_t length);
// The bytes that open the update of a TP of protocol 2 or later, up to the web server's byte;
// the zero word is left out when the date-and-time packet came before them.
std::vector<std::uint8_t> tpHttpHeader(int protocol, ProfileKind profile, bool dateTimeSent);
// "device.txt": the client data as text lines.
std::string deviceFileText(const OperatorFields& fields, char hardwareGeneration);

// The RQV183TP's update with application packages: over the connection for protocol 0 and 1,
// from the program's own web server for later ones. Runs on the upload thread; the web server
// lives until the connection end.
class TpPackageUpdate {
 public:
  TpPackageUpdate(WindowServices& services, EthernetLink& link, TpPackages& tp) : s_(services), link_(link), tp_(tp) {}

  // Tests serve on another port and give the unit less time.
  void setWebServerPort(std::uint16_t port) { webPort_ = port; }
  void setUnitWorkTimeLimit(std::chrono::milliseconds limit) { workLimit_ = limit; }

  bool RunPackageUpdate(const UploadPlan& plan);
  bool StartWebServer(const std::filesystem::path& pageSetDir);
  bool WriteDeviceFile(const UploadPlan& plan);
  // The connection end: the web server stops and its files go.
  void stopWebServer();

 private:
  bool directTransfer(const UploadPlan& plan);
  bool httpUpdate(const UploadPlan& plan);

  WindowServices& s_;
  EthernetLink& link_;
  TpPackages& tp_;
  std::uint16_t webPort_ = platform::portFromEnvironment("KAD_WEB_PORT", kTpWebServerPort);
  std::chrono::milliseconds workLimit_ = kTpWorkTimeLimit;
  std::mutex mutex_;  // guards the server and the folder of its files: the connection end may come from any thread
  std::unique_ptr<platform::FolderWebServer> server_;
  std::filesystem::path deviceFileDir_;
};

}  // namespace kad
