/*
 * HttpClient runs one libcurl easy transfer per call through perform. perform sets up the handle
 * and sends the body into a Sink, which either writes a file or fills a string. The Sink waits for
 * the first byte: it checks the status and the announced length, runs the caller's
 * beforeFirstWrite, and only then opens the file, so a refused answer creates nothing on disk.
 * download streams into "<destination>.part" and renames that over the destination only after a
 * sync and a close. fetchText moves the text into the caller's string only on Ok. The flags the
 * Sink sets during the transfer tell perform why libcurl stopped.
 */
#include "platform/http_client.h"

#include <algorithm>

#include "platform/curl_library.h"
#include "platform/file_access.h"

namespace kad::platform {

namespace {

// Passed as CURLOPT_BUFFERSIZE, so each data callback gets at most this many bytes.
constexpr long kBlockSize = 1024;

bool isSuccessStatus(long status) { return status >= 200 && status < 300; }

}  // namespace

// Where the body of a transfer goes: a file (created on the first byte of a good answer)
// or a string.
struct HttpClient::Sink {
  const CurlLibrary* library = nullptr;
  CURL* curl = nullptr;
  const HttpTransfer* transfer = nullptr;
  std::filesystem::path file;  // empty: the body goes to text
  std::string* text = nullptr;
  // Limit on the body's bytes; download takes the client limit, fetchText the smaller of the
  // caller's and the client's.
  std::uint64_t maxBytes = 0;
  int fd = -1;
  bool started = false;        // a success status was seen and the sink is open
  bool badStatus = false;
  // The caller's beforeFirstWrite refused, or the file could not be opened or written.
  bool localFailed = false;
  bool tooLarge = false;
  std::uint64_t received = 0;
  // The last count handed to progress, so the same count is never reported twice.
  std::uint64_t reported = 0;

  bool start() {
    if (started) return true;
    long status = 0;
    // The body is not accepted unless the answer it belongs to has a 2xx status.
    library->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccessStatus(status)) {
      badStatus = true;
      return false;
    }
    started = true;
    // An answer announced as too long is refused before anything is stored.
    curl_off_t announced = 0;
    library->easyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // An unknown length (-1) or 0 passes here and is caught by the running count. A stated length
    // over maxBytes is refused, e.g. 150 against a limit of 100.
    if (announced > 0 && static_cast<std::uint64_t>(announced) > maxBytes) {
      tooLarge = true;
      return false;
    }
    if (transfer->beforeFirstWrite && !transfer->beforeFirstWrite()) {
      localFailed = true;
      return false;
    }
    if (!file.empty()) {
      // Truncate means a .part file left by an earlier attempt starts over from empty.
      fd = file_access::openForWriting(file, file_access::Create::Truncate, 0644);
      if (fd < 0) {
        localFailed = true;
        return false;
      }
    }
    return true;
  }

  bool write(const char* data, std::size_t size) {
    if (!start()) return false;
    received += size;
    // For example, with a limit of 2048 and 1024-byte blocks, two blocks are accepted and the
    // third makes 3072, which is refused.
    if (received > maxBytes) {  // counted as it streams: a length announced or not
      tooLarge = true;
      return false;
    }
    if (file.empty()) {
      text->append(data, size);
      return true;
    }
    if (!file_access::writeAll(fd, data, size)) {
      localFailed = true;
      return false;
    }
    return true;
  }

  // Returns false when the file could not be completed.
  bool finish() {
    // A text sink, or a file never opened, has nothing to finish.
    if (fd < 0) return true;
    // Both steps always run, so the descriptor is released even when the sync fails.
    const bool synced = file_access::syncToDisk(fd);
    const bool closed = file_access::closeFile(fd);
    fd = -1;
    return synced && closed;
  }

  // Removes the .part file whether or not it was ever created; a failed removal is ignored.
  void discard() {
    if (fd >= 0) file_access::closeFile(fd);
    fd = -1;
    if (!file.empty()) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  }
};

HttpClient::HttpClient(std::string agent) : agent_(std::move(agent)) {}

HttpResult HttpClient::perform(const std::string& url, Sink& sink, const HttpTransfer& transfer) {
  const CurlLibrary* library = curlLibrary();
  CURL* curl = library ? library->easyInit() : nullptr;
  if (curl == nullptr) return HttpResult::NoHandle;
  sink.library = library;
  sink.curl = curl;
  sink.transfer = &transfer;

  // The leading + turns the lambda into the plain function pointer libcurl expects. Returning less
  // than the full count makes libcurl stop with a write error.
  const auto onData = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* target = static_cast<Sink*>(user);
    return target->write(data, size * count) ? size * count : 0;
  };
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Progress is reported only
  // after the Sink has started, and only when the received count has changed.
  const auto onProgress = +[](void* user, curl_off_t announced, curl_off_t, curl_off_t, curl_off_t) -> int {
    auto* target = static_cast<Sink*>(user);
    const HttpTransfer& job = *target->transfer;
    if (job.cancel != nullptr && job.cancel->load()) return 1;
    if (job.progress && target->started && target->received != target->reported) {
      target->reported = target->received;
      job.progress(target->received, announced > 0 ? static_cast<std::uint64_t>(announced) : 0);
    }
    return 0;
  };

  library->easySetopt(curl, CURLOPT_URL, url.c_str());
  library->easySetopt(curl, CURLOPT_USERAGENT, agent_.c_str());
  // Both the first request and any redirect are limited to http and https.
  library->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  library->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  library->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  library->easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which matters because transfers run off the
  // main thread.
  library->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  library->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
  library->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
  library->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
  library->easySetopt(curl, CURLOPT_TIMEOUT, limits_.overallSeconds);
  library->easySetopt(curl, CURLOPT_BUFFERSIZE, kBlockSize);
  library->easySetopt(curl, CURLOPT_WRITEFUNCTION, onData);
  library->easySetopt(curl, CURLOPT_WRITEDATA, &sink);
  library->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
  library->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  library->easySetopt(curl, CURLOPT_XFERINFODATA, &sink);

  const CURLcode code = library->easyPerform(curl);
  HttpResult result = HttpResult::Ok;
  if (code == CURLE_OK) {
    // An empty answer never reaches the data callback: judge its status here.
    if (!sink.start()) result = sink.badStatus ? HttpResult::NoServer : HttpResult::LocalFileFailed;
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    result = HttpResult::Cancelled;
  } else if (sink.badStatus) {
    result = HttpResult::NoServer;
  } else if (sink.localFailed) {
    result = HttpResult::LocalFileFailed;
  } else if (sink.tooLarge) {
    result = HttpResult::TooLarge;
  } else {
    // No flag was set, so the network failed or a limit ran out. A success status means the body
    // broke off partway; anything else, including 0 when nothing connected, is NoServer.
    long status = 0;
    library->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result = isSuccessStatus(status) ? HttpResult::Interrupted : HttpResult::NoServer;
  }
  if (result == HttpResult::Ok && transfer.progress) {
    curl_off_t announced = 0;
    library->easyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // A last report, so the caller sees the final count even if no progress callback came after
    // the last block.
    if (sink.received != sink.reported) transfer.progress(sink.received, announced > 0 ? announced : 0);
  }
  library->easyCleanup(curl);
  return result;
}

HttpResult HttpClient::download(const std::string& url, const std::filesystem::path& destination,
                                const HttpTransfer& transfer) {
  Sink sink;
  sink.file = destination;
  // ".part" is appended to the whole name, e.g. "a.zip" becomes "a.zip.part", in the destination's
  // own folder.
  sink.file += ".part";
  sink.maxBytes = limits_.maxResponseBytes;
  HttpResult result = perform(url, sink, transfer);
  // The data is synced and closed before the rename, so the destination name never points at a
  // file still missing bytes on disk.
  if (result == HttpResult::Ok && !sink.finish()) result = HttpResult::LocalFileFailed;
  if (result == HttpResult::Ok && !file_access::replaceFile(sink.file, destination)) {
    result = HttpResult::LocalFileFailed;
  }
  // Every failure, Cancelled included, removes the partial file and leaves the destination as it
  // was.
  if (result != HttpResult::Ok) sink.discard();
  return result;
}

HttpResult HttpClient::fetchText(const std::string& url, std::string& body, std::size_t maxBytes,
                                 const HttpTransfer& transfer) {
  std::string received;
  Sink sink;
  sink.text = &received;
  // The smaller limit wins, so a caller can only tighten the client's limit, never raise it.
  sink.maxBytes = std::min<std::uint64_t>(maxBytes, limits_.maxResponseBytes);
  const HttpResult result = perform(url, sink, transfer);
  if (result == HttpResult::Ok) body = std::move(received);
  return result;
}

std::string joinUrl(const std::string& base, const std::string& path) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (path.empty() || path.front() != '/') url += '/';
  return url + path;
}

}  // namespace kad::platform
