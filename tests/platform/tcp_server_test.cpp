/*
 * Exercises TcpServer and the TcpConnection it hands out against real loopback sockets. The Client
 * class plays the unit's side, Listening gives each test a server on a port the kernel chooses,
 * and awaitAsleep lets a test wait until a receiving thread is blocked in the kernel. Each test
 * builds its own server, so the only state shared between tests is the KAD_TEST_PORT variable,
 * which the port test removes again. The release tests depend on an order: the receive must
 * already be asleep in its read before release is called, or they would not show that a blocked
 * read is woken.
 */
#include "support/environment.h"
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <fstream>
#include <string>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace kad::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A unit's end of the link: a plain blocking client socket on loopback.
class Client {
 public:
  // The socket is opened in the member initializer so connect can use it at once; if socket()
  // fails, fd_ is -1, connect then fails and connected_ stays false.
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // errno is read straight after connect, before setsockopt can overwrite it; tests compare it
    // with ECONNREFUSED.
    error_ = connected_ ? 0 : errno;
    // TCP_NODELAY sends small writes without waiting to merge them with later ones, so the split
    // sends in the tests are not held back.
    const int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  int error() const { return error_; }
  // A failing ASSERT_EQ returns only from this void member, not from the calling test, though the
  // test is still marked failed.
  void send(const std::vector<std::uint8_t>& bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until the server ends the stream; what arrived before.
  std::vector<std::uint8_t> readToEnd() const {
    std::vector<std::uint8_t> all;
    std::uint8_t chunk[4096];
    // recv returns 0 at the end of the stream and -1 on error; either stops the loop, so an error
    // looks like an early end with whatever arrived so far.
    for (ssize_t got; (got = ::recv(fd_, chunk, sizeof chunk, 0)) > 0;) all.insert(all.end(), chunk, chunk + got);
    return all;
  }
  // A fresh, unconnected socket replaces the closed one, so the destructor still has a descriptor
  // of its own to close and never closes a number reused elsewhere.
  void close() {
    ::close(fd_);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  }

 private:
  int fd_;
  bool connected_ = false;
  int error_ = 0;
};

// Waits until the thread `tid` of this process sleeps in the kernel (a blocked read).
void awaitAsleep(pid_t tid) {
  // There is no sleep here; yield only gives up the processor, so this spins until the thread's
  // state changes.
  for (;;) {
    // The stat line starts with the thread id, then its name in parentheses, then a one-letter
    // state; 'S' is an interruptible sleep, which a thread blocked in a read shows.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    if (state == "S") return;
    std::this_thread::yield();
  }
}

// Gives each test a listening server. listen is asked for port 0 and the tests connect to whatever
// port() reports afterwards; a failed listen is only an EXPECT, so the test goes on and fails
// later at the connect.
struct Listening {
  Listening() {
    std::string error;
    EXPECT_TRUE(server.listen(0, error)) << error;
  }
  TcpServer server;
};

// A port a user names in the environment; anything that is not one leaves the program's own.
TEST(TcpServer, APortFromTheEnvironmentOrTheProgramsOwn) {
  struct Case {
    const char* value;  // null: unset
    std::uint16_t port;
  };
  // Only plain digits from 1 to 65535 are taken. '65536' overflows the 16-bit port, '12x' has
  // trailing text and ' 5000' a leading space; each of these, like unset, empty, '0' and '-1',
  // yields the fallback 49999.
  const Case cases[] = {{"50001", 50001}, {"65535", 65535}, {nullptr, 49999}, {"", 49999},  {"0", 49999},
                        {"65536", 49999}, {"-1", 49999},    {"12x", 49999},   {" 5000", 49999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      test::setEnvironment("KAD_TEST_PORT", c.value);
    } else {
      test::unsetEnvironment("KAD_TEST_PORT");
    }
    EXPECT_EQ(portFromEnvironment("KAD_TEST_PORT", 49999), c.port);
  }
  // The last case leaves the variable set, so it is removed here so that no later test in this
  // process sees it.
  test::unsetEnvironment("KAD_TEST_PORT");
}

// After acceptOne the server takes no one else: a second connect is refused outright rather than
// queued, and the five-second bound tells a refusal from a connect left hanging.
TEST(TcpServer, TakesOneClientAndRefusesTheNextAtOnce) {
  Listening listening;
  Client unit(listening.server.port());
  ASSERT_TRUE(unit.connected());
  auto connection = listening.server.acceptOne();
  ASSERT_TRUE(connection);
  // The peer address comes back as dotted text, here the loopback address the Client connects
  // from.
  EXPECT_EQ(connection->remoteAddress(), "127.0.0.1");

  const auto before = Clock::now();
  Client second(listening.server.port());
  EXPECT_FALSE(second.connected());
  EXPECT_EQ(second.error(), ECONNREFUSED);
  EXPECT_LT(Clock::now() - before, 5s) << "refused, not left waiting";
}

TEST(TcpServer, APortInUseIsRefusedWithItsReason) {
  Listening first;
  TcpServer second;
  std::string error;
  EXPECT_FALSE(second.listen(first.server.port(), error));
  EXPECT_FALSE(error.empty());
}

TEST(TcpConnection, PutsTogetherAReplyThatArrivesInPieces) {
  Listening listening;
  Client unit(listening.server.port());
  auto connection = listening.server.acceptOne();
  ASSERT_TRUE(connection);

  std::vector<std::uint8_t> reply(8);
  // receive runs on its own thread and starts before any byte is sent, so it must keep reading
  // across the two sends (3 bytes, then 5) until all 8 bytes of reply are filled.
  auto received = std::async(std::launch::async, [&] { return connection->receive(reply, Clock::now() + 30s); });
  unit.send({1, 2, 3});
  unit.send({4, 5, 6, 7, 8});
  const auto result = received.get();
  EXPECT_EQ(result.status, TransferStatus::Complete);
  EXPECT_EQ(result.bytes, 8u);
  EXPECT_EQ(reply, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Nothing beyond the 8 bytes was sent, so moreWaiting is false; the ninth byte, sent next, must
  // then arrive through a one-byte span.
  EXPECT_FALSE(connection->moreWaiting());
  unit.send({9});
  std::uint8_t extra = 0;
  ASSERT_EQ(connection->receive({&extra, 1}, Clock::now() + 30s).status, TransferStatus::Complete);
  EXPECT_EQ(extra, 9);
}

TEST(TcpConnection, AShortReplyAtTheDeadlineSaysHowMuchCame) {
  Listening listening;
  Client unit(listening.server.port());
  auto connection = listening.server.acceptOne();
  ASSERT_TRUE(connection);
  unit.send({1, 2, 3, 4, 5});
  std::vector<std::uint8_t> reply(8);
  // Only 5 of the 8 requested bytes ever come, so the 100 ms deadline ends the receive with
  // TimedOut and a count of 5, the part already in reply.
  auto result = connection->receive(reply, Clock::now() + 100ms);
  EXPECT_EQ(result.status, TransferStatus::TimedOut);
  EXPECT_EQ(result.bytes, 5u);

  // Nine bytes against an 8-byte request: receive stops at 8 and leaves the ninth, which
  // moreWaiting then reports.
  unit.send({1, 2, 3, 4, 5, 6, 7, 8, 9});
  result = connection->receive({reply.data(), 8}, Clock::now() + 30s);
  EXPECT_EQ(result.status, TransferStatus::Complete);
  EXPECT_TRUE(connection->moreWaiting()) << "a reply longer than asked for";

  // The client's close ends the stream after the one byte still buffered (the 9), so the next
  // receive takes that byte and returns Closed with bytes 1 instead of waiting out its 30 s.
  unit.close();
  result = connection->receive(reply, Clock::now() + 30s);
  EXPECT_EQ(result.status, TransferStatus::Closed) << "the byte left, then the end of the stream";
  EXPECT_EQ(result.bytes, 1u);
}

// The connection end releases through the connection, or through the server when the listening
// thread has taken a peer it has not yet handed over; either way a receive waiting in its read ends.
TEST(TcpConnection, TheConnectionEndReleasesAWaitingReceiveAtOnceAndTellsThePeer) {
  // The same scenario runs twice, releasing once through the connection and once through the
  // server.
  for (const bool throughServer : {false, true}) {
    SCOPED_TRACE(throughServer ? "released through the server" : "released through the connection");
    Listening listening;
    Client unit(listening.server.port());
    auto connection = listening.server.acceptNext();
    ASSERT_TRUE(connection);
    std::vector<std::uint8_t> reply(8);
    const auto before = Clock::now();
    // The receiving thread publishes its kernel thread id so the main thread can watch that exact
    // thread's state in /proc.
    std::atomic<pid_t> receiver{0};
    auto received = std::async(std::launch::async, [&] {
      receiver = ::gettid();
      return connection->receive(reply, Clock::now() + 60s);
    });
    while (receiver == 0) std::this_thread::yield();
    awaitAsleep(receiver);
    if (throughServer) {
      listening.server.release();
    } else {
      connection->release();
    }
    // The receive must end as Released, not TimedOut, and well before its 60 s deadline, which the
    // 30 s bound checks.
    EXPECT_EQ(received.get().status, TransferStatus::Released);
    EXPECT_LT(Clock::now() - before, 30s);
    // readToEnd returns once the server's side ends the stream; an empty result means the peer saw
    // the end with no data before it.
    EXPECT_TRUE(unit.readToEnd().empty()) << "the unit sees the end of the stream";
    // A send after release must come back Released at once, even with a 60 s deadline.
    EXPECT_EQ(connection->send(std::vector<std::uint8_t>{1}, Clock::now() + 60s).status, TransferStatus::Released)
        << "and nothing waits again";
  }
}

TEST(TcpServer, TheConnectionEndReleasesAWaitingAccept) {
  Listening listening;
  // acceptOne blocks on its own thread; release makes it return nullptr, and a later connect to
  // the same port fails because the server no longer listens.
  auto accepted = std::async(std::launch::async, [&] { return listening.server.acceptOne(); });
  listening.server.release();
  EXPECT_EQ(accepted.get(), nullptr);
  Client late(listening.server.port());
  EXPECT_FALSE(late.connected()) << "the server no longer listens";
}

TEST(TcpConnection, SendsABlockLargerThanTheSocketTakesAtOnce) {
  Listening listening;
  Client unit(listening.server.port());
  auto connection = listening.server.acceptOne();
  ASSERT_TRUE(connection);
  // 4 MiB, with each byte set to i*7 cut to 8 bits so that a chunk out of order or repeated
  // changes the content; send must keep going over partial writes while the reader drains the
  // socket on its own thread.
  std::vector<std::uint8_t> block(4 * 1024 * 1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  auto read = std::async(std::launch::async, [&] { return unit.readToEnd(); });
  const auto sent = connection->send(block, Clock::now() + 60s);
  EXPECT_EQ(sent.status, TransferStatus::Complete);
  EXPECT_EQ(sent.bytes, block.size());
  // Releasing ends the stream, and that is what lets readToEnd on the other thread return.
  connection->release();
  EXPECT_EQ(read.get(), block);
}

}  // namespace
}  // namespace kad::platform
