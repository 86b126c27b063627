// TCP over Winsock 2: one listening socket, one accepted connection, waits with WSAPoll.
#include "platform/tcp_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/socket_calls.h"

namespace kad::platform {

// The whole text must parse as an unsigned number from 1 to 65535. So "443" gives 443, while "0",
// "80x" and "-5" give fallback.
std::uint16_t portFromEnvironment(const char* variable, std::uint16_t fallback) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return fallback;
  const std::string_view value(text);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (error != std::errc() || end != value.data() + value.size() || port < 1 || port > 65535) return fallback;
  return static_cast<std::uint16_t>(port);
}

std::vector<std::string> localNetworkAddresses() {
  std::vector<std::string> addresses;
  char host[256] = {};
  // Winsock must be started before gethostname can be called, and a failure of either gives an
  // empty list.
  if (!sockets::start() || ::gethostname(host, sizeof host) != 0) return addresses;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    if (address->sin_addr.s_addr == htonl(INADDR_LOOPBACK)) continue;
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  ::freeaddrinfo(found);
  return addresses;
}

namespace {

SOCKET socketOf(std::intptr_t value) { return static_cast<SOCKET>(value); }

// Milliseconds WSAPoll may wait before the deadline; never negative.
int millisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // The time is rounded up and capped at 60 s for WSAPoll: 0.2 ms left gives 1 ms, and a longer
  // deadline takes several waits in waitFor's loop.
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

bool setNonBlocking(SOCKET sock) {
  u_long yes = 1;
  return ::ioctlsocket(sock, FIONBIO, &yes) == 0;
}

bool wouldBlock() {
  const int error = ::WSAGetLastError();
  // These errors mean nothing could move right now, so send and receive wait with WSAPoll instead
  // of giving up.
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

}  // namespace

// ---- WaitRelease ----------------------------------------------------------------------------

// A datagram socket on loopback bound to itself: release() sends it one datagram, which nobody
// reads, so it stays readable for every later wait, as an eventfd does.
WaitRelease::WaitRelease() {
  // On any failure fd_ stays -1, and listen() checks for that and refuses to start.
  if (!sockets::start()) return;
  SOCKET sock = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (sock == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // Port 0 lets the system pick a port. getsockname reads it back so the socket can connect to its
  // own address.
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !setNonBlocking(sock)) {
    ::closesocket(sock);
    return;
  }
  fd_ = static_cast<std::intptr_t>(sock);
}

WaitRelease::~WaitRelease() {
  if (fd_ != -1) ::closesocket(socketOf(fd_));
}

void WaitRelease::release() {
  // The flag is set before the datagram and the shutdowns, so any waiter they wake sees released()
  // true.
  released_.store(true, std::memory_order_release);
  const char one = 1;
  ::send(socketOf(fd_), &one, 1, 0);
  // Shutting down leaves the sockets open, so a thread waiting on one is safe.
  std::lock_guard lock(socketsMutex_);
  // This takes the same lock as watch(), which checks the flag after adding a socket. A socket
  // watched during a release is therefore shut down by one side or the other.
  for (const std::intptr_t socket : sockets_) ::shutdown(socketOf(socket), SD_BOTH);
}

void WaitRelease::watch(std::intptr_t socket) {
  std::lock_guard lock(socketsMutex_);
  sockets_.push_back(socket);
  // A connection taken after the release is over at once.
  if (released()) ::shutdown(socketOf(socket), SD_BOTH);
}

void WaitRelease::unwatch(std::intptr_t socket) {
  std::lock_guard lock(socketsMutex_);
  std::erase(sockets_, socket);
}

// ---- TcpConnection --------------------------------------------------------------------------

TcpConnection::TcpConnection(std::intptr_t socket, std::string remoteAddress, std::shared_ptr<WaitRelease> release)
    : fd_(socket), remoteAddress_(std::move(remoteAddress)), release_(std::move(release)) {
  // The socket is watched from the start, so a release on any thread shuts it down.
  release_->watch(fd_);
}

TcpConnection::~TcpConnection() {
  // The socket is unwatched before closesocket, so release() never shuts down a handle value the
  // system may have reused.
  release_->unwatch(fd_);
  if (fd_ != -1) ::closesocket(socketOf(fd_));
}

TransferStatus TcpConnection::waitFor(short events, Deadline deadline) {
  for (;;) {
    WSAPOLLFD entries[2] = {{socketOf(fd_), events, 0}, {socketOf(release_->pollDescriptor()), POLLRDNORM, 0}};
    const int ready = ::WSAPoll(entries, 2, millisecondsUntil(deadline));
    // A failed WSAPoll is not retried; the transfer ends as Closed.
    if (ready < 0) return TransferStatus::Closed;
    // Release is tested first, so it wins when both are ready at once.
    if (entries[1].revents != 0) return TransferStatus::Released;
    if (entries[0].revents != 0) return TransferStatus::Complete;  // the call that follows tells an error
    // When nothing is ready and time is left (the 60 s cap), the wait goes round again.
    if (std::chrono::steady_clock::now() >= deadline) return TransferStatus::TimedOut;
  }
}

TransferResult TcpConnection::send(std::span<const std::uint8_t> bytes, Deadline deadline) {
  TransferResult result{TransferStatus::Complete, 0};
  while (result.bytes < bytes.size()) {
    if (release_->released()) return {TransferStatus::Released, result.bytes};
    // send takes an int length, so at most 1 MiB is passed per call; a 3 MiB block takes at least
    // three sends.
    const int asked = static_cast<int>(std::min<std::size_t>(bytes.size() - result.bytes, 1 << 20));
    const int sent = ::send(socketOf(fd_), reinterpret_cast<const char*>(bytes.data() + result.bytes), asked, 0);
    if (sent > 0) {
      result.bytes += static_cast<std::size_t>(sent);
      continue;
    }
    // The socket is non-blocking, so a full send buffer gives WSAEWOULDBLOCK, and the wait then
    // watches both the socket and the release.
    if (sent < 0 && wouldBlock()) {
      const auto waited = waitFor(POLLWRNORM, deadline);
      if (waited != TransferStatus::Complete) return {waited, result.bytes};
      continue;
    }
    // Any other error, or a send that moved nothing, ends the transfer as Closed with the count so
    // far.
    return {TransferStatus::Closed, result.bytes};
  }
  return result;
}

TransferResult TcpConnection::receive(std::span<std::uint8_t> buffer, Deadline deadline) {
  TransferResult result{TransferStatus::Complete, 0};
  while (result.bytes < buffer.size()) {
    // This check runs before each read, so a released connection stops even while bytes keep
    // arriving.
    if (release_->released()) return {TransferStatus::Released, result.bytes};
    const int asked = static_cast<int>(std::min<std::size_t>(buffer.size() - result.bytes, 1 << 20));
    // Reads whatever has come, up to what is still missing, so a reply that arrives in pieces
    // fills the buffer over several passes.
    const int got = ::recv(socketOf(fd_), reinterpret_cast<char*>(buffer.data() + result.bytes), asked, 0);
    if (got > 0) {
      result.bytes += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return {TransferStatus::Closed, result.bytes};
    if (!wouldBlock()) return {TransferStatus::Closed, result.bytes};
    // When nothing can be read yet, this waits for readability, the release or the deadline, and
    // then reads again.
    const auto waited = waitFor(POLLRDNORM, deadline);
    if (waited != TransferStatus::Complete) return {waited, result.bytes};
  }
  return result;
}

bool TcpConnection::moreWaiting() {
  // The socket never blocks, so a peek without bytes returns at once.
  char byte = 0;
  return ::recv(socketOf(fd_), &byte, 1, MSG_PEEK) > 0;
}

void TcpConnection::release() { release_->release(); }

// ---- TcpServer ------------------------------------------------------------------------------

TcpServer::TcpServer() : release_(std::make_shared<WaitRelease>()) {}

TcpServer::~TcpServer() { stopListening(); }

void TcpServer::stopListening() {
  if (listenFd_ != -1) ::closesocket(socketOf(listenFd_));
  listenFd_ = -1;
}

bool TcpServer::listen(std::uint16_t port, std::string& error) {
  // Any earlier listening socket is closed first, so a second listen replaces it.
  stopListening();
  portInUse_ = false;
  // Without the release socket, no accept or transfer wait could be released, so listening is
  // refused.
  if (!sockets::start() || release_->pollDescriptor() == -1) {
    error = sockets::lastErrorText();
    return false;
  }
  const SOCKET sock = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (sock == INVALID_SOCKET) {
    error = sockets::lastErrorText();
    return false;
  }
  // The socket is stored before the options and the bind, so the failure path's stopListening
  // closes it.
  listenFd_ = static_cast<std::intptr_t>(sock);
  // The port is this program's alone (Windows lets SO_REUSEADDR take a port another program holds).
  const BOOL yes = TRUE;
  ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  int length = sizeof address;
  // Non-blocking, so an accept after WSAPoll cannot hang if the client has left. Port 0 lets the
  // system pick, and getsockname reads back the port it chose.
  if (!setNonBlocking(sock) || ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(sock, kBacklog) != 0 || ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The error is read before stopListening's closesocket can replace it.
    portInUse_ = ::WSAGetLastError() == WSAEADDRINUSE;
    error = sockets::lastErrorText();
    stopListening();
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

std::unique_ptr<TcpConnection> TcpServer::acceptOne() {
  // The listening socket closes whether or not a client came, so later clients are refused.
  auto accepted = acceptNext();
  stopListening();
  return accepted;
}

std::unique_ptr<TcpConnection> TcpServer::acceptNext() {
  while (listenFd_ != -1) {
    WSAPOLLFD entries[2] = {{socketOf(listenFd_), POLLRDNORM, 0}, {socketOf(release_->pollDescriptor()), POLLRDNORM, 0}};
    const int ready = ::WSAPoll(entries, 2, -1);
    // A WSAPoll failure or the release ends accepting with nothing returned.
    if (ready < 0 || entries[1].revents != 0) break;
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET sock = ::accept(socketOf(listenFd_), reinterpret_cast<sockaddr*>(&peer), &length);
    if (sock == INVALID_SOCKET) continue;  // the client gave up before it was taken
    ::SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
    // Non-blocking, so sends and receives return WSAEWOULDBLOCK and go through waitFor, where the
    // release can reach them.
    setNonBlocking(sock);
    const BOOL yes = TRUE;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    // The connection shares the server's WaitRelease, so TcpServer::release() ends this
    // connection's waits too.
    return std::make_unique<TcpConnection>(static_cast<std::intptr_t>(sock), text, release_);
  }
  return nullptr;
}

}  // namespace kad::platform
