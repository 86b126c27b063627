// The read-only web server that lets a unit fetch the files of one folder.
#include "platform/web_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/file_access.h"
#include "platform/socket_calls.h"
#include "platform/utf8_path.h"

namespace kad::platform {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// From the connection to the end of the request head: a unit sends its request at once.
constexpr auto kRequestTimeLimit = std::chrono::seconds(3);
constexpr std::size_t kRequestHeadLimit = 16 * 1024;
// Connections still sending their request head; beyond this the oldest are closed.
constexpr std::size_t kWaitingLimit = 256;
// Answers being sent at once; further requests wait for a free worker.
constexpr std::size_t kWorkers = 16;
// A client that takes no byte of its answer for this long is gone.
constexpr auto kWriteStallLimit = std::chrono::seconds(10);
constexpr std::size_t kFileBlock = 64 * 1024;

// Waits until the socket can take `events` (or has failed, which the next call finds), or the deadline.
bool waitFor(socket_t sock, sockets::Want want, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    sockets::Slot slot{sock, want};
    const int ready = sockets::waitFor({&slot, 1}, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
}

std::string addressText(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

// A connection whose request head has come whole: httplib reads the head from what came, anything
// further from the socket until the request's time is up, and writes the answer.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, std::string head, Clock::time_point deadline)
      : sock_(sock), head_(std::move(head)), deadline_(deadline) {}

  bool is_readable() const override { return unread_ < head_.size() || waitFor(sock_, sockets::Want::Read, deadline_); }
  bool is_writable() const override { return waitFor(sock_, sockets::Want::Write, Clock::now() + kWriteStallLimit); }

  ssize_t read(char* ptr, size_t size) override {
    if (unread_ < head_.size()) {
      const std::size_t count = std::min(size, head_.size() - unread_);
      std::memcpy(ptr, head_.data() + unread_, count);
      unread_ += count;
      return static_cast<ssize_t>(count);
    }
    for (;;) {
      if (!waitFor(sock_, sockets::Want::Read, deadline_)) return -1;
      const long got = sockets::receiveNow(sock_, ptr, size);
      if (got != sockets::kWouldWait) return got;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (!is_writable()) return -1;
      const long sent = sockets::sendNow(sock_, ptr, size);
      if (sent != sockets::kWouldWait) return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) ip = addressText(address, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) ip = addressText(address, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  std::string head_;
  std::size_t unread_ = 0;
  Clock::time_point deadline_;
};

// httplib hands each accepted connection to its task queue; this one passes it on at once, on
// the accepting thread, to the server's own waiting room.
class PassOnQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

// An open file sent a block at a time; the answer holds it until it is done.
struct FileSource {
  explicit FileSource(int descriptor) : fd(descriptor), block(kFileBlock) {}
  ~FileSource() { file_access::closeFile(fd); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  int fd;
  std::vector<char> block;
};

void answerWithFile(const fs::path& root, const httplib::Request& request, httplib::Response& response) {
  const auto file = servedFile(root, request.path);
  std::uint64_t size = 0;
  const int fd = file ? file_access::openRegularFileForReading(*file, size) : -1;
  if (fd < 0) {
    response.status = 404;
    return;
  }
  auto source = std::make_shared<FileSource>(fd);
  response.set_content_provider(
      static_cast<std::size_t>(size), "application/octet-stream",
      [source](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        const long got = file_access::readAt(source->fd, source->block.data(), std::min(length, source->block.size()), offset);
        // A file cut short while it is sent ends the connection early, which the client sees by
        // the announced length.
        return got > 0 && sink.write(source->block.data(), static_cast<std::size_t>(got));
      });
}

}  // namespace

// httplib parses requests and writes answers; the connections are this class's own. Threads:
// the accepting thread (httplib's loop) passes new connections to the waiting room, whose thread
// reads their request heads and gives the whole ones to the workers; stop() meets them all.
class FolderWebServer::Service final : public httplib::Server {
 public:
  explicit Service(fs::path root) : root_(std::move(root)) {
    new_task_queue = [] { return new PassOnQueue; };
    set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      // Refused before any request body is read.
      if (request.method == "GET" || request.method == "HEAD") return HandlerResponse::Unhandled;
      response.status = 405;
      return HandlerResponse::Handled;
    });
    Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      answerWithFile(root_, request, response);
    });
  }
  ~Service() override { finish(); }

  // The port bound, or 0.
  std::uint16_t bind(std::uint16_t port) {
    if (!sockets::start() || !wake_.ok()) return 0;
    // The port is this server's alone: another program already on it makes the start fail.
    set_socket_options([](socket_t sock) { sockets::makePortExclusive(sock); });
    const int bound = port == 0 ? bind_to_any_port("0.0.0.0") : (bind_to_port("0.0.0.0", port) ? port : -1);
    if (bound <= 0) return 0;
    // Many clients may connect at the same moment: let the system hold them until accepted.
    ::listen(svr_sock_, SOMAXCONN);
    return static_cast<std::uint16_t>(bound);
  }

  void run() {
    waitingRoom_ = std::thread([this] { readRequestHeads(); });
    listener_ = std::thread([this] {
      listen_after_bind();
      listenEnded_ = true;
    });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (listener_.joinable()) {
      // A stop before the accepting loop has begun would go unheard: wait the moment it takes to begin.
      while (!listenEnded_ && !is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stop();
      listener_.join();
    }
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Answers being sent end at once.
      for (socket_t sock : answering_) sockets::shutdownBoth(sock);
    }
    wakeWaitingRoom();
    if (waitingRoom_.joinable()) waitingRoom_.join();
    workers_.shutdown();
  }

 private:
  struct Waiting {
    socket_t sock;
    std::string head;
    Clock::time_point deadline;
  };
  enum class Head { Partial, Whole, Refused };

  bool process_and_close_socket(socket_t sock) override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        sockets::close(sock);
        return false;
      }
      // Every wait on it is a poll with a time limit; no call may block beyond that.
      sockets::makeNonBlocking(sock);
      arrived_.push_back({sock, {}, Clock::now() + kRequestTimeLimit});
    }
    wakeWaitingRoom();
    return true;
  }

  void wakeWaitingRoom() { wake_.wake(); }

  void readRequestHeads() {
    std::deque<Waiting> waiting;  // oldest first, so also by deadline
    std::vector<sockets::Slot> slots;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        std::move(arrived_.begin(), arrived_.end(), std::back_inserter(waiting));
        arrived_.clear();
      }
      // The oldest give way when too many wait, so that a flood of connections cannot keep a
      // new one out; and none waits past its time.
      const auto now = Clock::now();
      while (!waiting.empty() && (waiting.size() > kWaitingLimit || waiting.front().deadline <= now)) {
        sockets::close(waiting.front().sock);
        waiting.pop_front();
      }
      slots.assign(1, sockets::Slot{wake_.pollable(), sockets::Want::Read});
      for (const auto& connection : waiting) slots.push_back(sockets::Slot{connection.sock, sockets::Want::Read});
      const int timeout =
          waiting.empty() ? -1
                          : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(waiting.front().deadline - now).count());
      if (sockets::waitFor(slots, timeout) <= 0) continue;
      if (slots[0].ready) wake_.drain();
      for (std::size_t i = waiting.size(); i-- > 0;) {
        if (!slots[i + 1].ready) continue;
        const Head head = readMore(waiting[i]);
        if (head == Head::Partial) continue;
        if (head == Head::Whole) {
          workers_.enqueue([this, connection = std::move(waiting[i])] { answer(connection); });
        } else {
          sockets::close(waiting[i].sock);
        }
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    for (const auto& connection : waiting) sockets::close(connection.sock);
    std::lock_guard lock(mutex_);
    for (const auto& connection : arrived_) sockets::close(connection.sock);
    arrived_.clear();
  }

  static Head readMore(Waiting& connection) {
    char buffer[4096];
    const std::size_t room = kRequestHeadLimit - connection.head.size();
    const long got = sockets::receiveNow(connection.sock, buffer, std::min(sizeof buffer, room));
    if (got == sockets::kWouldWait) return Head::Partial;
    if (got <= 0) return Head::Refused;
    const std::size_t searchFrom = connection.head.size() < 3 ? 0 : connection.head.size() - 3;
    connection.head.append(buffer, static_cast<std::size_t>(got));
    if (connection.head.find("\r\n\r\n", searchFrom) != std::string::npos) return Head::Whole;
    return connection.head.size() < kRequestHeadLimit ? Head::Partial : Head::Refused;
  }

  void answer(const Waiting& connection) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        sockets::close(connection.sock);
        return;
      }
      answering_.insert(connection.sock);
    }
    ConnectionStream stream(connection.sock, connection.head, connection.deadline);
    bool closed = false;
    process_request(stream, true, closed, nullptr);  // one request per connection
    std::lock_guard lock(mutex_);
    answering_.erase(connection.sock);
    sockets::shutdownBoth(connection.sock);
    sockets::close(connection.sock);
  }

  const fs::path root_;  // canonical
  sockets::Wakeup wake_;  // wakes the waiting room
  std::mutex mutex_;  // guards arrived_, answering_ and stopping_: the accepting thread, the waiting room, the workers and finish() meet here
  std::vector<Waiting> arrived_;
  std::set<socket_t> answering_;
  bool stopping_ = false;
  std::atomic<bool> listenEnded_{false};
  bool finished_ = false;
  std::thread listener_;
  std::thread waitingRoom_;
  httplib::ThreadPool workers_{kWorkers};
};

std::optional<fs::path> servedFile(const fs::path& root, const std::string& requestPath) {
  // The path arrives decoded, so "%2e%2e" is ".." here.
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  const fs::path relative = pathFromUtf8(std::string_view(requestPath).substr(1)).lexically_normal();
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
  fs::path canonicalRoot = fs::canonical(root, failure);
  if (failure || !fs::is_directory(canonicalRoot, failure)) {
    error = "not a folder: " + utf8Of(root);
    return false;
  }
  auto service = std::make_unique<Service>(std::move(canonicalRoot));
  const std::uint16_t bound = service->bind(port);
  if (bound == 0) {
    error = "port " + std::to_string(port) + " cannot be had";
    return false;
  }
  port_ = bound;
  service->run();
  service_ = std::move(service);
  return true;
}

void FolderWebServer::stop() {
  if (!service_) return;
  service_->finish();
  service_.reset();
}

}  // namespace kad::platform
