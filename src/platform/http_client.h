#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kad::platform {

// How a transfer ended. Only Ok means the caller got the whole answer of a 2xx reply.
enum class HttpResult {
  Ok,
  NoHandle,         // the client could not be set up at all
  NoServer,         // no connection, or the server answered with anything but success
  Interrupted,      // the answer started but did not arrive whole, or came too slowly
  LocalFileFailed,  // the local file (or its folder) could not be created or written
  TooLarge,         // an answer longer than the caller or the response limit allows
  Cancelled,
};

struct HttpTransfer {
  // Bytes received so far against the announced length (0 when none was announced).
  // Called on the thread running the transfer.
  std::function<void(std::uint64_t received, std::uint64_t announced)> progress;
  // Checked now and then while the transfer runs; true ends it with Cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Called once the server has answered with success, just before the local file is
  // created; false ends the transfer with LocalFileFailed. Lets a caller create folders
  // only when there is something to put in them.
  std::function<bool()> beforeFirstWrite;
};

// No package of this program comes near this size; a larger answer is refused as it
// streams, before it fills the disk.
inline constexpr std::uint64_t kMaxResponseBytes = 512ull * 1024 * 1024;

// What a transfer may take before it fails. No server, however slow or hostile, keeps a
// transfer running beyond these.
struct HttpLimits {
  long connectSeconds = 15;
  // Slower than this many bytes a second for lowSpeedSeconds in a row fails the transfer.
  long lowSpeedBytesPerSecond = 1024;
  long lowSpeedSeconds = 30;
  // The whole transfer, however it goes: a package of the largest size at a modest speed.
  long overallSeconds = 30 * 60;
  std::uint64_t maxResponseBytes = kMaxResponseBytes;
};

// HTTP GET over libcurl with the given agent name and the proxy from the usual environment
// variables. Redirects are followed. One client may be used by one thread at a time.
class HttpClient {
 public:
  explicit HttpClient(std::string agent);

  // Streams the answer to disk in 1024-byte blocks under a temporary name next to the
  // destination and renames it over the destination only when the whole answer arrived.
  // On any failure the destination is untouched and the temporary file is gone.
  HttpResult download(const std::string& url, const std::filesystem::path& destination,
                      const HttpTransfer& transfer = {});

  // The answer in memory, for small texts; longer than maxBytes is TooLarge.
  HttpResult fetchText(const std::string& url, std::string& body, std::size_t maxBytes,
                       const HttpTransfer& transfer = {});

  void setLimits(const HttpLimits& limits) { limits_ = limits; }

 private:
  struct Sink;
  HttpResult perform(const std::string& url, Sink& sink, const HttpTransfer& transfer);

  std::string agent_;
  HttpLimits limits_;
};

// A server's base address ("http://host:port", with or without a final "/") joined to an
// absolute path.
std::string joinUrl(const std::string& base, const std::string& path);

}  // namespace kad::platform
