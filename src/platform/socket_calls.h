#pragma once
#include <httplib.h>  // socket_t, as each system has it

#include <cstddef>
#include <span>
#include <string>

// The few socket calls whose spelling differs between POSIX sockets and Winsock 2, for the files
// of this layer that work on sockets httplib hands them.
namespace kad::platform::sockets {

// Starts the system's sockets once for the process (Winsock 2); false when they cannot start.
bool start();
// The text of the last socket error on this thread.
std::string lastErrorText();

enum class Want { Read, Write };
struct Slot {
  socket_t sock;
  Want want;
  bool ready = false;  // set when the socket can be read or written, or has failed (the next call tells)
};
// Waits until a slot is ready, or the timeout (milliseconds, -1: none): the number of ready slots,
// 0 on the timeout or an interruption, -1 on an error.
int waitFor(std::span<Slot> slots, int timeoutMilliseconds);
void close(socket_t sock);
void shutdownBoth(socket_t sock);
bool makeNonBlocking(socket_t sock);
// No second program may listen on the port while this one does.
void makePortExclusive(socket_t sock);

// Reads or sends what can go at once: the byte count, 0 at the peer's end (reads), -1 on an
// error, kWouldWait when nothing can go now.
constexpr long kWouldWait = -2;
long receiveNow(socket_t sock, char* buffer, std::size_t size);
long sendNow(socket_t sock, const char* data, std::size_t size);

// Something a waiting thread polls beside its sockets and another thread makes readable, until
// drained: a pipe on Linux, a loopback datagram socket on Windows.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  bool ok() const { return readEnd_ != INVALID_SOCKET; }
  socket_t pollable() const { return readEnd_; }
  void wake();
  void drain();

 private:
  socket_t readEnd_ = INVALID_SOCKET;
  socket_t writeEnd_ = INVALID_SOCKET;
};

}  // namespace kad::platform::sockets
