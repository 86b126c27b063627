// TCP over POSIX sockets: one listening socket, one accepted connection, waits with poll().
#include "platform/tcp_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kad::platform {

// Examples: "8080" gives 8080, while "0", "70000", "80x", " 80" and "-1" all give fallback,
// because from_chars must read the whole text as an unsigned number in range.
std::uint16_t portFromEnvironment(const char* variable, std::uint16_t fallback) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return fallback;
  const std::string_view value(text);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (error != std::errc() || end != value.data() + value.size() || port < 1 || port > 65535) return fallback;
  return static_cast<std::uint16_t>(port);
}

// Walks the getifaddrs list and keeps only IPv4 entries on interfaces that are up and not
// loopback. The list is empty when getifaddrs fails.
std::vector<std::string> localNetworkAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses.emplace_back(text);
  }
  ::freeifaddrs(list);
  return addresses;
}

namespace {

// Milliseconds poll() may wait before the deadline; never negative.
int millisecondsUntil(Deadline deadline) {
  // The time is rounded up, so 0.3 ms left gives 1 ms instead of a 0 that would make poll return
  // at once and spin. It is also capped at 60 s: with 90 s left, poll waits 60 s and waitFor loops
  // for the rest.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

}  // namespace

// ---- WaitRelease ----------------------------------------------------------------------------

WaitRelease::WaitRelease() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WaitRelease::~WaitRelease() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
}

void WaitRelease::release() {
  // The flag is set before the wake and the shutdowns, so any worker they wake finds released()
  // true.
  released_.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  // The counter only grows, so the descriptor stays readable for every later wait.
  [[maybe_unused]] const auto written = ::write(static_cast<int>(fd_), &one, sizeof one);
  // Shutting down leaves the descriptors open, so a thread waiting on one is safe.
  std::lock_guard lock(socketsMutex_);
  // watch() adds and then checks the flag under this same lock, and the flag is already set before
  // the lock is taken here. A socket watched at the same moment is therefore shut down either here
  // or by watch().
  for (const std::intptr_t socket : sockets_) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void WaitRelease::watch(std::intptr_t socket) {
  std::lock_guard lock(socketsMutex_);
  sockets_.push_back(socket);
  // A connection taken after the release is over at once.
  if (released()) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void WaitRelease::unwatch(std::intptr_t socket) {
  std::lock_guard lock(socketsMutex_);
  std::erase(sockets_, socket);
}

// ---- TcpConnection --------------------------------------------------------------------------

TcpConnection::TcpConnection(std::intptr_t fd, std::string remoteAddress, std::shared_ptr<WaitRelease> release)
    : fd_(fd), remoteAddress_(std::move(remoteAddress)), release_(std::move(release)) {
  // The socket is watched from the start, so a release on another thread can shut it down while a
  // read waits on it.
  release_->watch(fd_);
}

TcpConnection::~TcpConnection() {
  // The socket is unwatched before it is closed, so a later release() never shuts down a
  // descriptor number the system may have given to another socket.
  release_->unwatch(fd_);
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
}

TransferStatus TcpConnection::waitFor(short events, Deadline deadline) {
  for (;;) {
    pollfd entries[2] = {{static_cast<int>(fd_), events, 0}, {static_cast<int>(release_->pollDescriptor()), POLLIN, 0}};
    const int ready = ::poll(entries, 2, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return TransferStatus::Closed;
    // Release is tested before the socket, so it wins when both are ready at once.
    if (entries[1].revents != 0) return TransferStatus::Released;
    if (entries[0].revents != 0) return TransferStatus::Complete;  // the call that follows tells an error
    // When nothing is ready and the deadline is still ahead (the 60 s cap), the wait goes round
    // again.
    if (std::chrono::steady_clock::now() >= deadline) return TransferStatus::TimedOut;
  }
}

TransferResult TcpConnection::send(std::span<const std::uint8_t> bytes, Deadline deadline) {
  TransferResult result{TransferStatus::Complete, 0};
  while (result.bytes < bytes.size()) {
    // This check runs before each send, so a released connection stops between pieces even when
    // the socket could still take bytes.
    if (release_->released()) return {TransferStatus::Released, result.bytes};
    // MSG_DONTWAIT makes this single send non-blocking even though the accepted socket blocks. A
    // full send buffer then reports EAGAIN, and waitFor, which also watches the release, takes
    // over.
    const auto sent = ::send(static_cast<int>(fd_), bytes.data() + result.bytes, bytes.size() - result.bytes,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      result.bytes += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto waited = waitFor(POLLOUT, deadline);
      if (waited != TransferStatus::Complete) return {waited, result.bytes};
      continue;
    }
    return {TransferStatus::Closed, result.bytes};
  }
  return result;
}

TransferResult TcpConnection::receive(std::span<std::uint8_t> buffer, Deadline deadline) {
  TransferResult result{TransferStatus::Complete, 0};
  nothingFollowed_ = false;
  // A byte held back by the last read comes first, which keeps the stream in order.
  if (heldByte_ && !buffer.empty()) {
    buffer[0] = *heldByte_;
    heldByte_.reset();
    result.bytes = 1;
  }
  while (result.bytes < buffer.size()) {
    if (release_->released()) return {TransferStatus::Released, result.bytes};
    // Sets the socket's receive limit from the deadline, so the blocking recvmsg below returns
    // EAGAIN once the limit runs out.
    if (!limitReadTo(deadline)) return {TransferStatus::TimedOut, result.bytes};
    const std::size_t wanted = buffer.size() - result.bytes;
    std::uint8_t beyond = 0;
    // The second part takes one byte beyond the buffer. Example: with 8 bytes wanted and 10
    // waiting, recvmsg returns 9. Bytes 0 to 7 fill the buffer, the ninth is held for the next
    // receive, and the tenth stays in the socket.
    iovec parts[2] = {{buffer.data() + result.bytes, wanted}, {&beyond, 1}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const auto got = ::recvmsg(static_cast<int>(fd_), &message, 0);
    if (got > 0) {
      const auto count = static_cast<std::size_t>(got);
      if (count > wanted) heldByte_ = beyond;
      // A read that returns exactly what was wanted found no extra byte, so moreWaiting() can
      // answer false without a system call.
      nothingFollowed_ = count == wanted;
      result.bytes += std::min(count, wanted);
      continue;
    }
    // A release shuts the socket down, which the read sees as the end of the stream.
    if (got == 0) return {release_->released() ? TransferStatus::Released : TransferStatus::Closed, result.bytes};
    // EAGAIN here means the receive limit ran out; on the next pass limitReadTo reports whether
    // the deadline has passed.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;  // the limit passed or a signal
    return {TransferStatus::Closed, result.bytes};
  }
  return result;
}

bool TcpConnection::limitReadTo(Deadline deadline) {
  using std::chrono::microseconds;
  // Example: with 200 ms left and readTimeout_ at 203 ms, the limit stays as it is; with
  // readTimeout_ at 190 ms, it is set to 200 ms.
  const auto left = std::chrono::duration_cast<microseconds>(deadline - std::chrono::steady_clock::now());
  if (left <= microseconds::zero()) return false;
  // Replies follow one another with the same limit: the socket's time limit is set again only
  // when it is 5 ms or more away from what is left, so a read may end up to 5 ms past its deadline.
  if (std::chrono::abs(left - readTimeout_) >= std::chrono::milliseconds(5)) {
    // Splits the microseconds into whole seconds and the remainder, as timeval wants: 1,250,000 µs
    // gives 1 s and 250,000 µs.
    const timeval limit{static_cast<time_t>(left.count() / 1'000'000), static_cast<suseconds_t>(left.count() % 1'000'000)};
    ::setsockopt(static_cast<int>(fd_), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    readTimeout_ = left;
  }
  return true;
}

bool TcpConnection::moreWaiting() {
  // A held byte, or a last read that found nothing beyond, settles the answer without a system
  // call; otherwise a non-blocking peek looks.
  if (heldByte_) return true;
  if (nothingFollowed_) return false;
  std::uint8_t byte = 0;
  // A peek leaves the byte in the socket. Both 0 (the peer's end) and an error count as nothing
  // waiting.
  return ::recv(static_cast<int>(fd_), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void TcpConnection::release() { release_->release(); }

// ---- TcpServer ------------------------------------------------------------------------------

TcpServer::TcpServer() : release_(std::make_shared<WaitRelease>()) {}

TcpServer::~TcpServer() { stopListening(); }

void TcpServer::stopListening() {
  if (listenFd_ >= 0) ::close(static_cast<int>(listenFd_));
  listenFd_ = -1;
}

bool TcpServer::listen(std::uint16_t port, std::string& error) {
  stopListening();
  portInUse_ = false;
  // The listening socket is non-blocking, so an accept after poll returns at once if the client
  // has already gone.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  const int yes = 1;
  ::setsockopt(static_cast<int>(listenFd_), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (::bind(static_cast<int>(listenFd_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(static_cast<int>(listenFd_), kBacklog) != 0 ||
      ::getsockname(static_cast<int>(listenFd_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is read before stopListening's close can change it.
    portInUse_ = errno == EADDRINUSE;
    error = std::strerror(errno);
    stopListening();
    return false;
  }
  // With port 0 the system chose the port, and getsockname gives it back so port() reports the
  // real one.
  port_ = ntohs(address.sin_port);
  return true;
}

std::unique_ptr<TcpConnection> TcpServer::acceptOne() {
  auto accepted = acceptNext();
  // The listening socket is closed even when nothing was accepted (a release), so the port is
  // never left listening.
  stopListening();
  return accepted;
}

std::unique_ptr<TcpConnection> TcpServer::acceptNext() {
  while (listenFd_ >= 0) {
    pollfd entries[2] = {{static_cast<int>(listenFd_), POLLIN, 0}, {static_cast<int>(release_->pollDescriptor()), POLLIN, 0}};
    const int ready = ::poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // A poll error or a release ends accepting, and acceptNext then returns nothing.
    if (ready < 0 || entries[1].revents != 0) break;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(static_cast<int>(listenFd_), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;  // the client gave up before it was taken
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    // The connection shares the server's WaitRelease, so TcpServer::release() also ends this
    // connection's waits.
    return std::make_unique<TcpConnection>(fd, text, release_);
  }
  return nullptr;
}

}  // namespace kad::platform
