/*
 * Maps the shared socket calls onto POSIX. Waits go through poll(), and reads and sends pass
 * MSG_DONTWAIT so each call returns at once. The errno values that mean nothing can move now
 * (EAGAIN, EWOULDBLOCK, EINTR) become kWouldWait. Wakeup is a non-blocking pipe: wake() writes a
 * byte to the write end, and a thread polling the read end sees it readable until drain() empties
 * it.
 */
#include "platform/socket_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kad::platform::sockets {

// POSIX sockets need no start-up, so this always succeeds.
bool start() { return true; }

std::string lastErrorText() { return std::strerror(errno); }

int waitFor(std::span<Slot> slots, int timeoutMilliseconds) {
  std::vector<pollfd> polled;
  polled.reserve(slots.size());
  for (const Slot& slot : slots) polled.push_back(pollfd{slot.sock, static_cast<short>(slot.want == Want::Read ? POLLIN : POLLOUT), 0});
  const int ready = ::poll(polled.data(), polled.size(), timeoutMilliseconds);
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i].ready = polled[i].revents != 0;
  // An interrupted poll counts as a plain timeout (0), so callers need no EINTR check; other
  // failures stay -1.
  return ready < 0 && errno == EINTR ? 0 : ready;
}

void close(socket_t sock) { ::close(sock); }

void shutdownBoth(socket_t sock) { ::shutdown(sock, SHUT_RDWR); }

bool makeNonBlocking(socket_t sock) {
  // The current flags are read first so that only O_NONBLOCK is added and the others are kept.
  const int flags = ::fcntl(sock, F_GETFL);
  return flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Linux refuses a port another socket listens on whatever this says; it lets the port be had
// again while old connections on it wait out their time.
void makePortExclusive(socket_t sock) {
  const int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

long receiveNow(socket_t sock, char* buffer, std::size_t size) {
  const ssize_t got = ::recv(sock, buffer, size, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return kWouldWait;
  return static_cast<long>(got);
}

long sendNow(socket_t sock, const char* data, std::size_t size) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
  const ssize_t sent = ::send(sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return kWouldWait;
  return static_cast<long>(sent);
}

Wakeup::Wakeup() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
}

Wakeup::~Wakeup() {
  if (readEnd_ >= 0) ::close(readEnd_);
  if (writeEnd_ >= 0) ::close(writeEnd_);
}

void Wakeup::wake() {
  const char byte = 0;
  [[maybe_unused]] const auto ignored = ::write(writeEnd_, &byte, 1);  // a full pipe wakes it as well
}

void Wakeup::drain() {
  char drained[64];
  // The pipe is non-blocking, so the loop stops when read finds nothing left instead of waiting
  // for more.
  while (::read(readEnd_, drained, sizeof drained) > 0) {
  }
}

}  // namespace kad::platform::sockets
