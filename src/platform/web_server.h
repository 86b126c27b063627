#pragma once
#include <cstdint>
#include <filesystem>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kad::platform {

// A read-only web server for the files of one folder: GET and HEAD of a regular file inside the
// folder, nothing else. No listing, and no path leads outside the folder ("..", encoded or not,
// absolute paths, symbolic links that point out): those answer 404 like a missing file.
class FolderWebServer {
 public:
  FolderWebServer();
  ~FolderWebServer();
  FolderWebServer(const FolderWebServer&) = delete;
  FolderWebServer& operator=(const FolderWebServer&) = delete;

  // Listens on all interfaces (port 0: any free port) and serves from a thread of its own.
  // False with the reason when the folder or the port cannot be had.
  bool start(const std::filesystem::path& root, std::uint16_t port, std::string& error);
  std::uint16_t port() const { return port_; }
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::filesystem::path root_;  // canonical
  std::uint16_t port_ = 0;
  std::atomic<bool> listenEnded_{false};
  std::thread thread_;
};

// The file a request path names inside `root` (canonical), or nothing when it names no regular
// file there.
std::optional<std::filesystem::path> servedFile(const std::filesystem::path& root, const std::string& requestPath);

}  // namespace kad::platform
