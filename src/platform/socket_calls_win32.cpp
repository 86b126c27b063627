/*
 * Maps the shared socket calls onto Winsock 2. start() runs WSAStartup once per process, and waits
 * go through WSAPoll. Sends and reads return kWouldWait for WSAEWOULDBLOCK, WSAEINTR or
 * WSAEINPROGRESS, so they come back at once only on sockets made non-blocking. Wakeup is one
 * loopback datagram socket connected to its own address that serves as both ends: wake() sends a
 * datagram to itself and drain() reads the datagrams back off.
 */
#include "platform/socket_calls.h"

#include <mutex>
#include <vector>

namespace kad::platform::sockets {

bool start() {
  static std::once_flag once;
  static bool started = false;
  // call_once keeps concurrent first callers from starting Winsock twice. The result is kept, so a
  // failed start is never tried again.
  std::call_once(once, [] {
    WSADATA data{};
    started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

std::string lastErrorText() {
  const int error = ::WSAGetLastError();
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // FormatMessage may fail for an unknown code, and the bare number is reported then.
  std::string message = length > 0 ? std::string(text, length) : "socket error " + std::to_string(error);
  if (text) ::LocalFree(text);
  // System messages end with a line break, which is trimmed off here so the text can sit inside a
  // sentence.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

int waitFor(std::span<Slot> slots, int timeoutMilliseconds) {
  std::vector<pollfd> polled;
  polled.reserve(slots.size());
  for (const Slot& slot : slots) polled.push_back(pollfd{slot.sock, static_cast<short>(slot.want == Want::Read ? POLLRDNORM : POLLWRNORM), 0});
  const int ready = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMilliseconds);
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i].ready = polled[i].revents != 0;
  return ready;
}

void close(socket_t sock) { ::closesocket(sock); }

void shutdownBoth(socket_t sock) { ::shutdown(sock, SD_BOTH); }

bool makeNonBlocking(socket_t sock) {
  u_long yes = 1;
  return ::ioctlsocket(sock, FIONBIO, &yes) == 0;
}

// Windows lets SO_REUSEADDR take a port that another program listens on; this refuses that.
void makePortExclusive(socket_t sock) {
  const BOOL yes = TRUE;
  ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

namespace {

bool wouldWait() {
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

}  // namespace

long receiveNow(socket_t sock, char* buffer, std::size_t size) {
  // recv takes an int length, so at most 1 MiB (1 << 20) is asked per call. The caller then sees a
  // short count and calls again.
  const int got = ::recv(sock, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
  if (got < 0 && wouldWait()) return kWouldWait;
  return got;
}

long sendNow(socket_t sock, const char* data, std::size_t size) {
  const int sent = ::send(sock, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
  if (sent < 0 && wouldWait()) return kWouldWait;
  return sent;
}

// A datagram socket on loopback connected to itself: wake() sends it a datagram, drain() reads
// what came.
Wakeup::Wakeup() {
  // A failed start leaves readEnd_ invalid, so ok() is false.
  if (!start()) return;
  SOCKET sock = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (sock == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // Binding to port 0 lets the system pick a free port. getsockname reads that port back so the
  // socket can connect to its own address.
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !makeNonBlocking(sock)) {
    ::closesocket(sock);
    return;
  }
  readEnd_ = writeEnd_ = sock;
}

Wakeup::~Wakeup() {
  if (readEnd_ != INVALID_SOCKET) ::closesocket(readEnd_);
}

void Wakeup::wake() {
  const char byte = 0;
  ::send(writeEnd_, &byte, 1, 0);
}

void Wakeup::drain() {
  char drained[64];
  // The socket is non-blocking, so recv fails once no datagram is left and the loop stops.
  while (::recv(readEnd_, drained, sizeof drained, 0) > 0) {
  }
}

}  // namespace kad::platform::sockets
