#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kad::platform {

using Deadline = std::chrono::steady_clock::time_point;

// The TCP port named by an environment variable (1 to 65535), or `fallback` when the variable
// is unset or holds anything else.
std::uint16_t portFromEnvironment(const char* variable, std::uint16_t fallback);

// The PC's IPv4 addresses on its networks, loopback left out, in the system's order: where a
// unit on the same network can be set to connect.
std::vector<std::string> localNetworkAddresses();

// Wakes every wait of one connection at once, from any thread, and keeps them from waiting
// again: the connection end sets it while a worker may be blocked in a receive.
class WaitRelease {
 public:
  WaitRelease();
  ~WaitRelease();
  WaitRelease(const WaitRelease&) = delete;
  WaitRelease& operator=(const WaitRelease&) = delete;

  void release();
  // A flag rather than a look at the descriptor: every send and receive asks, and a system call
  // per ask was a good part of a block's cost.
  bool released() const { return released_.load(std::memory_order_acquire); }
  // What a wait polls beside its socket: readable once released. An eventfd on Linux, on
  // Windows a loopback datagram socket that release() sends itself a datagram on.
  std::intptr_t pollDescriptor() const { return fd_; }
  // The connections' sockets, which release() shuts down: on Linux a receive waits in the read
  // itself, and only a shut-down socket ends that read at once. A socket is watched from its
  // connection's start until just before it is closed.
  void watch(std::intptr_t socket);
  void unwatch(std::intptr_t socket);

 private:
  std::intptr_t fd_ = -1;
  std::atomic<bool> released_{false};  // set by release() on any thread, read by the waiting workers
  // Guards sockets_: the listening thread adds, a connection's last holder removes, release()
  // on any thread shuts them down.
  std::mutex socketsMutex_;
  std::vector<std::intptr_t> sockets_;
};

// How a transfer ended.
enum class TransferStatus {
  Complete,  // every byte asked for
  TimedOut,  // the deadline passed first
  Released,  // the connection end released the wait
  Closed,    // the peer closed the connection, or it failed
};

struct TransferResult {
  TransferStatus status = TransferStatus::Closed;
  std::size_t bytes = 0;  // how many arrived (or left) before it ended
};

// One accepted TCP connection. Sends and receives wait until their deadline or the release: on
// Linux a receive waits in the read itself (one system call per reply), a send with poll(); on
// Windows both with WSAPoll. The socket is closed only when the object goes, never under a
// waiting thread.
class TcpConnection {
 public:
  TcpConnection(std::intptr_t socket, std::string remoteAddress, std::shared_ptr<WaitRelease> release);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  const std::string& remoteAddress() const { return remoteAddress_; }
  TransferResult send(std::span<const std::uint8_t> bytes, Deadline deadline);
  // Reads until `buffer` is full: a reply that arrives in pieces is put together.
  TransferResult receive(std::span<std::uint8_t> buffer, Deadline deadline);
  // Whether bytes are waiting to be read right now (a reply longer than asked for).
  bool moreWaiting();
  // Releases every wait and tells the peer the connection is over (it sees the end of the
  // stream at once). Any thread.
  void release();

 private:
  // Waits for `events` on the socket; Complete when they came.
  TransferStatus waitFor(short events, Deadline deadline);
  // Linux: lets the next read wait until about the deadline; false once it has passed.
  bool limitReadTo(Deadline deadline);

  std::intptr_t fd_ = -1;  // a descriptor on Linux, a SOCKET on Windows
  // Linux reads one byte beyond what was asked in the same call, to know without a further call
  // whether more has come: the byte is kept for the next read. The receiving thread's alone.
  std::optional<std::uint8_t> heldByte_;
  bool nothingFollowed_ = false;  // the last read found nothing beyond the buffer it filled
  // How long a read may wait now (SO_RCVTIMEO on Linux); the receiving thread's alone.
  std::chrono::microseconds readTimeout_{0};
  std::string remoteAddress_;
  std::shared_ptr<WaitRelease> release_;
};

// A listening socket on all interfaces that takes one client: once it has one it stops
// listening, so a second client is refused at once instead of waiting in a queue.
class TcpServer {
 public:
  TcpServer();
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Port 0 takes any free port (tests). False with the reason when the port cannot be had.
  bool listen(std::uint16_t port, std::string& error);
  // Whether the last listen failed because another program holds the port.
  bool portInUse() const { return portInUse_; }
  // The port listened on.
  std::uint16_t port() const { return port_; }
  // Waits for the next client and keeps listening. Nothing when released first (or when not
  // listening).
  std::unique_ptr<TcpConnection> acceptNext();
  // Waits for the first client and closes the listening socket.
  std::unique_ptr<TcpConnection> acceptOne();
  // Closes the listening socket: later clients are refused. On the accepting thread.
  void stopListening();
  // Releases the accept wait and every wait of the connection it accepted. Any thread.
  void release() { release_->release(); }

 private:
  // Peers that are no unit may queue before it; the unit waits among them rather than being
  // turned away while one of them is looked at.
  static constexpr int kBacklog = 16;

  std::intptr_t listenFd_ = -1;
  std::uint16_t port_ = 0;
  bool portInUse_ = false;
  std::shared_ptr<WaitRelease> release_;
};

}  // namespace kad::platform
