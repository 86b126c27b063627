/*
 * Tests FolderWebServer, which serves the files of one folder over HTTP, together with its path
 * check servedFile. Folders builds a page folder with one link out of it and one within it; the
 * HTTP tests start a server on port 0 and talk to it through httplib or raw sockets. ServerProcess
 * runs the server in a forked child so its resident memory can be read from /proc apart from the
 * test's hundred client threads. SlowClients keeps hundreds of unfinished requests open, with a
 * thread that adds one byte to each every half second.
 */
#include "platform/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace kad::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A page-set folder with a package, a subfolder, and beside it a file that must stay private.
struct Folders {
  // secret.txt lies in dir, next to pages rather than in it. out.package links from inside pages
  // to it and alias.package to a file within pages, so the tests can tell a link that leaves the
  // folder from one that stays inside.
  Folders() {
    fs::create_directories(root() / "sub");
    std::ofstream(root() / "app.package") << "PACKAGE";
    std::ofstream(root() / "sub" / "inner.package") << "INNER";
    std::ofstream(dir.path() / "secret.txt") << "SECRET";
    fs::create_symlink(dir.path() / "secret.txt", root() / "out.package");
    fs::create_symlink(root() / "app.package", root() / "alias.package");
  }
  fs::path root() const { return dir.path() / "pages"; }
  test::TempDir dir;
};

TEST(FolderWebServer, ServesOnlyRegularFilesInsideTheFolder) {
  Folders folders;
  const fs::path root = fs::canonical(folders.root());
  struct Case {
    const char* path;
    bool served;
  };
  // Only regular files whose resolved place is inside pages are served. '/sub/../app.package' and
  // the alias resolve inside; '..' escapes, the outward link, a doubled leading slash,
  // directories, a missing file, the empty path and a backslash-dotdot name are refused.
  const Case cases[] = {
      {"/app.package", true},     {"/sub/inner.package", true}, {"/sub/../app.package", true},
      {"/alias.package", true},   {"/../secret.txt", false},    {"/sub/../../secret.txt", false},
      {"/out.package", false},    {"//etc/passwd", false},      {"/", false},
      {"/sub", false},            {"/missing.package", false},  {"", false},
      {"/app.package\\..", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(servedFile(root, c.path).has_value(), c.served) << c.path;
  }
}

TEST(FolderWebServer, AnswersGetAndHeadAndRefusesTheRest) {
  Folders folders;
  FolderWebServer server;
  std::string error;
  ASSERT_TRUE(server.start(folders.root(), 0, error)) << error;
  // The client connects to whatever port the server bound when it was asked for port 0.
  httplib::Client client("127.0.0.1", server.port());

  auto got = client.Get("/app.package");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "PACKAGE");
  // HEAD must get the same status as GET, with an empty body.
  auto head = client.Head("/app.package");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());

  // Each refused path, percent-encoded dot-dots included, must get a 404 whose body does not
  // contain the private file's text.
  for (const char* refused : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/%2e%2e/secret.txt", "/out.package",
                              "//etc/passwd", "/sub", "/"}) {
    auto answer = client.Get(refused);
    ASSERT_TRUE(answer) << refused;
    EXPECT_EQ(answer->status, 404) << refused;
    EXPECT_EQ(answer->body.find("SECRET"), std::string::npos) << refused;
  }
  // Other methods must not succeed, and the file must still exist afterwards, so the DELETE did
  // not act on it.
  auto posted = client.Post("/app.package", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_NE(posted->status, 200);
  auto deleted = client.Delete("/app.package");
  ASSERT_TRUE(deleted);
  EXPECT_NE(deleted->status, 200);
  EXPECT_TRUE(fs::exists(folders.root() / "app.package")) << "read-only";

  // After stop nothing answers on the port, so the client call returns no result.
  server.stop();
  EXPECT_FALSE(client.Get("/app.package")) << "stopped";
}

TEST(FolderWebServer, APortInUseOrAMissingFolderIsSaid) {
  Folders folders;
  FolderWebServer first, second;
  std::string error;
  ASSERT_TRUE(first.start(folders.root(), 0, error));
  // Asks for the port first already holds.
  EXPECT_FALSE(second.start(folders.root(), first.port(), error));
  EXPECT_FALSE(error.empty());
  // Clearing error ensures the next non-empty message comes from the missing folder and not from
  // the earlier failure.
  error.clear();
  EXPECT_FALSE(second.start(folders.root() / "missing", 0, error));
  EXPECT_FALSE(error.empty());
}

// A file whose every byte depends on where it lies, so that a block sent twice or out of place shows.
std::string patternedBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Each byte is bits 24 to 31 of the index times a fixed constant, so neighbouring bytes differ
  // and a chunk that is shifted, repeated or dropped fails the comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
  return bytes;
}

// The server in a process of its own, so that its memory is measured apart from its clients'.
// It serves until the test lets it go.
class ServerProcess {
 public:
  explicit ServerProcess(const fs::path& root) {
    // Two pipes. The child writes its port into one; the other carries no data, and the child
    // blocks reading it until the parent closes its write end, which read sees as end of file.
    int portPipe[2], holdPipe[2];
    // If either pipe fails no child is started and port_ stays 0, which the test asserts against.
    if (::pipe(portPipe) != 0 || ::pipe(holdPipe) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(portPipe[0]);
      ::close(holdPipe[1]);
      FolderWebServer server;
      std::string error;
      // Port 0 is written when start fails, so the parent sees that failure the same way as a
      // broken pipe.
      const std::uint16_t port = server.start(root, 0, error) ? server.port() : 0;
      if (::write(portPipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
      char byte = 0;
      // The loop ends when read returns 0, because the parent closed hold_, or -1.
      while (::read(holdPipe[0], &byte, 1) > 0) {
      }
      // Stops the server, then leaves with _exit so the forked copy of the test program runs none
      // of its exit handlers.
      server.stop();
      ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(holdPipe[0]);
    // The parent keeps only the write end of the hold pipe; closing it in the destructor is what
    // lets the child finish.
    hold_ = holdPipe[1];
    // Blocks until the child has started its server or failed to.
    if (::read(portPipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(portPipe[0]);
  }
  // hold_ is closed before waitpid because the child waits on that pipe; the other order would
  // hang.
  ~ServerProcess() {
    if (hold_ >= 0) ::close(hold_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t port() const { return port_; }
  // A field of the process's status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
  long kilobytes(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      // Matches a line starting with the field name and a colon, such as 'VmRSS:     5120 kB';
      // stol skips the spaces and stops at ' kB', giving 5120.
      if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  std::uint16_t port_ = 0;
};

TEST(FolderWebServer, ManyParallelDownloadsOfABigPackageTakeLittleMemory) {
  Folders folders;
  // 20 << 20 is 20 MiB.
  const std::string package = patternedBytes(20 << 20);
  std::ofstream(folders.root() / "big.package", std::ios::binary) << package;
  ServerProcess server(folders.root());
  ASSERT_NE(server.port(), 0);
  {
    httplib::Client first("127.0.0.1", server.port());
    auto answer = first.Get("/app.package");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->body, "PACKAGE");
  }
  const long before = server.kilobytes("VmRSS");
  ASSERT_GT(before, 0);

  constexpr int kClients = 100;
  std::atomic<int> exact{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_read_timeout(60s);  // the server answers some clients only when others are done
      std::size_t received = 0;
      bool same = true;
      // Each chunk is compared with the same bytes at its offset in package; once one differs the
      // callback returns false, which makes httplib cancel that download.
      auto answer = client.Get("/big.package", [&](const char* data, std::size_t length) {
        same = same && received + length <= package.size() && package.compare(received, length, data, length) == 0;
        received += length;
        return same;
      });
      // A client counts only with status 200, every chunk matching, and exactly the package's
      // length received.
      if (answer && answer->status == 200 && same && received == package.size()) ++exact;
    });
  }
  for (auto& client : clients) client.join();
  // VmHWM is the highest resident size the child reached, so it catches a peak during the
  // downloads even if that memory was released afterwards.
  const long peak = server.kilobytes("VmHWM");

  EXPECT_EQ(exact, kClients) << "every client gets the package exactly";
  // 40 * 1024 kB is 40 MiB, twice the package; a hundred full copies held at once would be about
  // 2000 MiB.
  EXPECT_LT(peak - before, 40 * 1024) << "the server grew from " << before << " kB to " << peak << " kB";
}

// A plain connection to the server; -1 when refused.
int connectTo(std::uint16_t port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  const timeval patience{10, 0};  // no test waits for ever on a server that keeps silent
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connect closes the socket and gives -1.
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

bool sendAll(int sock, const std::string& bytes) {
  // A single send call, where a short write counts as failure; MSG_NOSIGNAL turns a write to a
  // closed peer into an error instead of SIGPIPE.
  return ::send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A connection that has sent the start of a request and no more.
int slowRequest(std::uint16_t port) {
  const int sock = connectTo(port);
  // Sends the request line and the start of a header with no line end, so the server's request
  // head stays incomplete.
  if (sock >= 0 && !sendAll(sock, "GET /app.package HTTP/1.1\r\nX-Slow: ")) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Whether the server has closed the connection, waiting until the deadline.
bool closedByServer(int sock, Clock::time_point deadline) {
  char buffer[256];
  for (;;) {
    // The time left, in ms, is recomputed on each pass so repeated wake-ups cannot stretch the
    // wait past the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd slot{sock, POLLIN, 0};
    // A poll timeout or a poll error just goes back to the deadline check.
    if (::poll(&slot, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t got = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
    // 0 from recv is the server's orderly close, and an error other than EAGAIN or EINTR, a reset
    // for example, also counts as closed; data that arrives keeps the loop waiting.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

// Connections that each send the start of a request and then a byte of its head every half
// second, never ending it, as long as they live.
class SlowClients {
 public:
  SlowClients(std::uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
      const int sock = slowRequest(port);
      // Stops opening connections at the first one that fails, so sockets() may hold fewer than
      // count; the test checks the number.
      if (sock < 0) break;
      sockets_.push_back(sock);
    }
    dribble_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      // wait_for with a predicate returns true only once over_ is set, so each 500 ms timeout
      // sends another byte and the loop ends only at destruction.
      while (!wake_.wait_for(lock, 500ms, [this] { return over_; })) {
        // MSG_DONTWAIT keeps a full send buffer from blocking this thread while it holds the
        // mutex; a failed send is ignored.
        for (int sock : sockets_) ::send(sock, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    });
  }
  ~SlowClients() {
    {
      std::lock_guard lock(mutex_);
      // over_ is set under the mutex so the waiting thread cannot miss it between its check and
      // its wait.
      over_ = true;
    }
    wake_.notify_one();
    dribble_.join();
    // The sockets close only after the join, so the thread never sends on a closed or reused
    // descriptor.
    for (int sock : sockets_) ::close(sock);
  }
  const std::vector<int>& sockets() const { return sockets_; }

 private:
  std::vector<int> sockets_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool over_ = false;
  std::thread dribble_;
};

TEST(FolderWebServer, SlowRequestsNeitherHoldBackADownloadNorStayOpen) {
  Folders folders;
  FolderWebServer server;
  std::string error;
  ASSERT_TRUE(server.start(folders.root(), 0, error)) << error;

  // Far more slow connections than answers are sent at once, and than the server keeps waiting.
  const auto attackBegan = Clock::now();
  SlowClients slow(server.port(), 300);
  ASSERT_EQ(slow.sockets().size(), 300u);

  httplib::Client unit("127.0.0.1", server.port());
  unit.set_connection_timeout(1s);
  unit.set_read_timeout(1s);
  // The unit's GET, made while all 300 slow heads are open, must be answered within the one-second
  // timeouts.
  const auto asked = Clock::now();
  auto answer = unit.Get("/app.package");
  const auto waited = Clock::now() - asked;
  ASSERT_TRUE(answer) << "no answer within a second";
  EXPECT_EQ(answer->body, "PACKAGE");
  EXPECT_LT(waited, 1s);

  // The head of a request must come whole within a few seconds, however it trickles in.
  int closed = 0;
  // Every slow connection must be closed by the server within six seconds of when they were
  // opened, though each keeps adding bytes.
  for (int sock : slow.sockets()) closed += closedByServer(sock, attackBegan + 6s) ? 1 : 0;
  EXPECT_EQ(closed, 300);
}

TEST(FolderWebServer, ARequestSentByteByByteIsAnswered) {
  Folders folders;
  FolderWebServer server;
  std::string error;
  ASSERT_TRUE(server.start(folders.root(), 0, error)) << error;
  // slowRequest has already sent 'GET /app.package HTTP/1.1\r\nX-Slow: '; the bytes that follow
  // finish that header with '1', add Host and Connection: close, and end the head.
  const int sock = slowRequest(server.port());
  ASSERT_GE(sock, 0);
  for (char byte : std::string("1\r\nHost: unit\r\nConnection: close\r\n\r\n")) ASSERT_TRUE(sendAll(sock, {byte}));
  std::string reply;
  char buffer[4096];
  // Connection: close makes the server end the stream after its answer, which ends this loop;
  // otherwise the 10 s receive timeout from connectTo caps the wait.
  for (ssize_t got; (got = ::recv(sock, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
  ::close(sock);
  // The reply must start with a 200 status line, and the body must follow the blank line after the
  // headers.
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  EXPECT_NE(reply.find("\r\n\r\nPACKAGE"), std::string::npos) << reply;
}

TEST(FolderWebServer, StopEndsAnAnswerItsClientNoLongerTakes) {
  Folders folders;
  std::ofstream(folders.root() / "big.package", std::ios::binary) << patternedBytes(20 << 20);
  FolderWebServer server;
  std::string error;
  ASSERT_TRUE(server.start(folders.root(), 0, error)) << error;
  const int sock = connectTo(server.port());
  ASSERT_GE(sock, 0);
  // The client asks for 20 MiB and never reads, so the server's answer soon blocks on a full
  // socket.
  ASSERT_TRUE(sendAll(sock, "GET /big.package HTTP/1.1\r\nHost: unit\r\n\r\n"));
  pollfd slot{sock, POLLIN, 0};
  // Waits up to 10 s for the first bytes, so stop is called while the answer is under way.
  ASSERT_EQ(::poll(&slot, 1, 10000), 1) << "the answer has begun";

  const auto asked = Clock::now();
  server.stop();
  // stop must return within a second even though the answer is stuck on a client that takes
  // nothing.
  EXPECT_LT(Clock::now() - asked, 1s);
  ::close(sock);
}

}  // namespace
}  // namespace kad::platform
