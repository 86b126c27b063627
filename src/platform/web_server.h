#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kad::platform {

// A read-only web server for the files of one folder: GET and HEAD of a regular file inside the
// folder, nothing else. No listing, and no path leads outside the folder ("..", encoded or not,
// absolute paths, symbolic links that point out): those answer 404 like a missing file.
// Files are sent from disk a block at a time, whatever their size and however many clients fetch
// them. A connection takes a worker only once the head of its request has come whole, and it has a
// few seconds for that: clients that send their request slowly or not at all hold nobody up.
class FolderWebServer {
 public:
  FolderWebServer();
  ~FolderWebServer();
  FolderWebServer(const FolderWebServer&) = delete;
  FolderWebServer& operator=(const FolderWebServer&) = delete;

  // Listens on all interfaces (port 0: any free port) and serves from threads of its own.
  // False with the reason when the folder or the port cannot be had.
  bool start(const std::filesystem::path& root, std::uint16_t port, std::string& error);
  std::uint16_t port() const { return port_; }
  void stop();

 private:
  class Service;
  std::unique_ptr<Service> service_;
  std::uint16_t port_ = 0;
};

// The file a request path names inside `root` (canonical), or nothing when it names no regular
// file there.
std::optional<std::filesystem::path> servedFile(const std::filesystem::path& root, const std::string& requestPath);

}  // namespace kad::platform
