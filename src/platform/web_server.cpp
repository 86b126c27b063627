// The read-only web server that lets a unit fetch the files of one folder.
#include "platform/web_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>

namespace kad::platform {

namespace fs = std::filesystem;

std::optional<fs::path> servedFile(const fs::path& root, const std::string& requestPath) {
  // The path arrives decoded, so "%2e%2e" is ".." here.
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  const fs::path relative = fs::path(requestPath.substr(1)).lexically_normal();
  if (relative.empty() || relative.is_absolute() || requestPath.find('\0') != std::string::npos ||
      requestPath.find('\\') != std::string::npos) {
    return std::nullopt;
  }
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  std::error_code error;
  // Symbolic links are followed, and the file they reach must still be inside the folder.
  const fs::path file = fs::canonical(root / relative, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

FolderWebServer::FolderWebServer() = default;

FolderWebServer::~FolderWebServer() { stop(); }

bool FolderWebServer::start(const fs::path& root, std::uint16_t port, std::string& error) {
  stop();
  std::error_code failure;
  root_ = fs::canonical(root, failure);
  if (failure || !fs::is_directory(root_, failure)) {
    error = "not a folder: " + root.string();
    return false;
  }
  server_ = std::make_unique<httplib::Server>();
  // The port is this server's alone: another program already on it makes the start fail.
  server_->set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->Get(".*", [root = root_](const httplib::Request& request, httplib::Response& response) {
    const auto file = servedFile(root, request.path);
    std::ifstream in;
    if (file) in.open(*file, std::ios::binary);
    if (!file || !in) {
      response.status = 404;
      return;
    }
    response.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "application/octet-stream");
  });
  const int bound = port == 0 ? server_->bind_to_any_port("0.0.0.0") : (server_->bind_to_port("0.0.0.0", port) ? port : -1);
  if (bound <= 0) {
    error = "port " + std::to_string(port) + " cannot be had";
    server_.reset();
    return false;
  }
  port_ = static_cast<std::uint16_t>(bound);
  listenEnded_ = false;
  thread_ = std::thread([this, server = server_.get()] {
    server->listen_after_bind();
    listenEnded_ = true;
  });
  return true;
}

void FolderWebServer::stop() {
  if (!server_) return;
  // A stop before the server loop has begun would go unheard: wait the moment it takes to begin.
  while (!listenEnded_ && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace kad::platform
