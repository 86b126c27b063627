// A 20-page E1 update over the Ethernet link against kad-unitsim (a process of its own) on
// loopback, along the operator's road: "Estabelecer Conexão", the unit connects, is identified
// and written, each half read back. Beside it, in the same run, a baseline with no engine around
// it: a bare server that sends the very packets the program sent (recorded once through a relay)
// and waits for the same replies. Prints the median times, their ratio and the program's CPU
// time. A run that does not end in "Operation complete." with every bank programmed prints no
// figure and exits with status 1.
//
// The program talks to the unit from its upload thread while the main thread waits, as it must
// for the window to stay free. That thread starts with the program, and the program is started
// 200 ms before the unit connects (an operator's is open far longer), so it is as settled as the
// bare server's main thread, against which the goal is judged. The bare server also runs on a
// thread started as the unit connects, and that ratio is printed beside it: with two processors
// under a hypervisor the same bare exchanges take up to twice as long from a thread younger than
// about 100 ms as from an older one, whatever the thread does (the scheduler sends a young
// thread's wake-ups to the other processor until it has a load history; on one processor the two
// are alike). The program's upload thread once started with each upload, and paid for it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_operator.h"
#include "demo_data.h"
#include "shell/kad_main.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"

namespace {

using namespace kad;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kWordsPerPage = 32768;  // a real page's first half
constexpr int kBanks = 22;            // 20 pages, page25.tag into bank 25, page 0
// How long the program is open before the unit connects.
constexpr auto kProgramAge = std::chrono::milliseconds(200);

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ---- plain sockets for the relay and the baseline ------------------------------------------

class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

Socket listenOnLoopback(std::uint16_t& port) {
  Socket server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(server.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server.fd(), 1) != 0 ||
      ::getsockname(server.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw Failure("cannot listen on loopback");
  }
  port = ntohs(address.sin_port);
  return server;
}

void noDelay(const Socket& socket) {
  const int yes = 1;
  ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

Socket acceptOne(const Socket& server) {
  Socket client(::accept4(server.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  if (client.fd() < 0) throw Failure("the unit did not connect");
  noDelay(client);
  return client;
}

Socket connectTo(std::uint16_t port) {
  Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw Failure("cannot reach the program");
  }
  noDelay(client);
  return client;
}

void sendAll(const Socket& socket, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const auto sent = ::send(socket.fd(), bytes + done, count - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) throw Failure("the unit hung up");
    done += static_cast<std::size_t>(sent);
  }
}

void receiveExactly(const Socket& socket, std::vector<std::uint8_t>& buffer, std::size_t count) {
  buffer.resize(count);
  for (std::size_t done = 0; done < count;) {
    const auto got = ::recv(socket.fd(), buffer.data() + done, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw Failure("the unit hung up before its reply was whole");
    done += static_cast<std::size_t>(got);
  }
}

// ---- the conversation ------------------------------------------------------------------------

// What the program sends, then how many bytes the unit answers before the program sends again.
struct Exchange {
  std::vector<std::uint8_t> sent;
  std::size_t replyBytes = 0;
};
using Conversation = std::vector<Exchange>;

// Forwards both ways between the unit and the program until both have hung up, writing down the
// conversation. The two speak in turn: a reply always ends what was sent before it.
Conversation relay(const Socket& unit, const Socket& program) {
  Conversation conversation;
  std::vector<std::uint8_t> buffer(1 << 16);
  bool unitOpen = true, programOpen = true;
  while (unitOpen || programOpen) {
    pollfd entries[2] = {{unitOpen ? unit.fd() : -1, POLLIN, 0}, {programOpen ? program.fd() : -1, POLLIN, 0}};
    if (::poll(entries, 2, 30000) <= 0) throw Failure("the relayed run stalled");
    for (int side = 0; side < 2; ++side) {
      if (entries[side].revents == 0) continue;
      const Socket& from = side == 0 ? unit : program;
      const Socket& to = side == 0 ? program : unit;
      const auto got = ::recv(from.fd(), buffer.data(), buffer.size(), 0);
      if (got <= 0) {
        (side == 0 ? unitOpen : programOpen) = false;
        ::shutdown(to.fd(), SHUT_WR);
        continue;
      }
      const auto count = static_cast<std::size_t>(got);
      sendAll(to, buffer.data(), count);
      if (side == 1) {
        if (conversation.empty() || conversation.back().replyBytes > 0) conversation.emplace_back();
        conversation.back().sent.insert(conversation.back().sent.end(), buffer.begin(), buffer.begin() + got);
      } else {
        if (conversation.empty()) throw Failure("the unit spoke first");
        conversation.back().replyBytes += count;
      }
    }
  }
  return conversation;
}

// ---- the simulated unit ----------------------------------------------------------------------

struct UnitProcess {
  pid_t pid = -1;
  fs::path output;
};

UnitProcess startUnit(const fs::path& unitsim, std::uint16_t port, const fs::path& output) {
  const std::vector<std::string> arguments = {unitsim.string(), "ethernet", "--connect", "127.0.0.1:" + std::to_string(port),
                                              "--model", "E1", "--hard", "pc", "--connect-seconds", "10"};
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  UnitProcess unit{-1, output};
  const int error = posix_spawn(&unit.pid, unitsim.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw Failure("cannot start " + unitsim.string());
  return unit;
}

// Waits for the unit to end and checks it programmed every bank.
void awaitUnit(const UnitProcess& unit) {
  int status = 0;
  while (::waitpid(unit.pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::ifstream in(unit.output);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      said.find(std::to_string(kBanks) + " banks programmed") == std::string::npos) {
    throw Failure("the unit was not written whole: " + said);
  }
}

// ---- the program and the baseline ------------------------------------------------------------

struct Timing {
  double seconds = 0;     // from the unit's connection to its end
  double cpuSeconds = 0;  // of this process meanwhile
};

// The program on the Ethernet link, listening on a free port. `connectUnit` gets the port and
// makes the unit connect; the time runs from the unit's connection to the end of the unit.
template <typename ConnectUnit>
Timing runProgram(const fs::path& programDir, ConnectUnit connectUnit) {
  bench::OperatorDialogs dialogs;
  test::ManualLoop loop;
  platform::SystemClock clock;
  bench::NoProcesses processes;
  TKadMain main("Cliente", {ProgramFiles(programDir), dialogs, loop, clock, processes});
  main.FormCreate();
  main["RadioEthernet"].setChecked(true);
  main.ethernetLink().setPort(0);
  std::this_thread::sleep_for(kProgramAge);
  std::atomic<Clock::rep> connectedAt{0};
  main.form.addObserver([&](ui::Control& control, ui::Property property) {
    if (connectedAt != 0 || control.name() != "ListStatus" || property != ui::Property::Items) return;
    const auto lines = control.items();
    if (!lines.empty() && lines.back().find("has connected") != std::string::npos) {
      connectedAt = Clock::now().time_since_epoch().count();
    }
  });

  const double cpuBefore = cpuSeconds();
  main.connection().ButIniciarClick();
  connectUnit(main.ethernetLink().listeningPort());
  const auto ended = Clock::now();
  main.connection().joinUploadThread();
  main.ethernetLink().stopListeningThread();
  const double cpu = cpuSeconds() - cpuBefore;

  bool complete = false;
  for (const auto& box : dialogs.shown()) {
    if (box.question || box.title != "Information") throw Failure("[" + box.title + "] " + box.text);
    complete = complete || box.text == "Operation complete.";
  }
  if (!complete || connectedAt == 0) throw Failure("the program did not end with \"Operation complete.\"");
  const Clock::time_point connected{Clock::duration{connectedAt.load()}};
  return {std::chrono::duration<double>(ended - connected).count(), cpu};
}

enum class BareServer { OnTheMainThread, OnANewThread };

// The same packets from a bare server, each followed by a wait for the reply the program had.
// On a new thread, the main thread meanwhile waits for the unit to end, as the program's does.
Timing runBaseline(const fs::path& unitsim, const Conversation& conversation, const fs::path& output,
                   BareServer where) {
  std::uint16_t port = 0;
  const Socket server = listenOnLoopback(port);
  const double cpuBefore = cpuSeconds();
  const UnitProcess unit = startUnit(unitsim, port, output);
  const Socket client = acceptOne(server);
  const auto connected = Clock::now();
  std::optional<Failure> failed;
  const auto converse = [&] {
    try {
      std::vector<std::uint8_t> reply;
      for (const Exchange& exchange : conversation) {
        sendAll(client, exchange.sent.data(), exchange.sent.size());
        receiveExactly(client, reply, exchange.replyBytes);
      }
    } catch (const Failure& failure) {
      failed = failure;
    }
    ::shutdown(client.fd(), SHUT_RDWR);
  };
  if (where == BareServer::OnANewThread) {
    const std::jthread talking(converse);
    awaitUnit(unit);
  } else {
    converse();
    awaitUnit(unit);
  }
  if (failed) throw *failed;
  const double seconds = std::chrono::duration<double>(Clock::now() - connected).count();
  return {seconds, cpuSeconds() - cpuBefore};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  try {
    const fs::path unitsim = fs::canonical("/proc/self/exe").parent_path() / "kad-unitsim";
    if (!fs::exists(unitsim)) throw Failure("no " + unitsim.string() + " (build the kad-unitsim target)");
    test::TempDir dir;
    const fs::path programDir = dir.path() / "";
    unitsim::writeDemoProgramDirectory(programDir, kWordsPerPage);
    const fs::path unitOutput = dir.path() / "unit.txt";

    // Once through a relay, to write down what the program sends and what the unit answers.
    Conversation conversation;
    runProgram(programDir, [&](std::uint16_t programPort) {
      std::uint16_t relayPort = 0;
      const Socket relayServer = listenOnLoopback(relayPort);
      const UnitProcess unit = startUnit(unitsim, relayPort, unitOutput);
      const Socket unitSide = acceptOne(relayServer);
      const Socket programSide = connectTo(programPort);
      conversation = relay(unitSide, programSide);
      awaitUnit(unit);
    });

    std::vector<double> program, programCpu, bareOnMain, bareOnMainCpu, bareOnNew;
    for (int round = 0; round < kRounds; ++round) {
      const Timing withEngine = runProgram(programDir, [&](std::uint16_t port) {
        awaitUnit(startUnit(unitsim, port, unitOutput));
      });
      const Timing onMain = runBaseline(unitsim, conversation, unitOutput, BareServer::OnTheMainThread);
      const Timing onNew = runBaseline(unitsim, conversation, unitOutput, BareServer::OnANewThread);
      program.push_back(withEngine.seconds);
      programCpu.push_back(withEngine.cpuSeconds);
      bareOnMain.push_back(onMain.seconds);
      bareOnMainCpu.push_back(onMain.cpuSeconds);
      bareOnNew.push_back(onNew.seconds);
    }

    std::size_t sent = 0, replied = 0;
    for (const Exchange& exchange : conversation) {
      sent += exchange.sent.size();
      replied += exchange.replyBytes;
    }
    std::printf("conversation: %zu exchanges, %zu bytes sent, %zu bytes answered; %d banks programmed\n",
                conversation.size(), sent, replied, kBanks);
    std::printf("median of %d rounds, from the unit's connection to its end:\n", kRounds);
    std::printf("  program                         %.3f s, CPU time of the program %.3f s\n", median(program),
                median(programCpu));
    std::printf("  bare server on the main thread  %.3f s, CPU time of the bare server %.3f s\n", median(bareOnMain),
                median(bareOnMainCpu));
    std::printf("  bare server on a new thread     %.3f s\n", median(bareOnNew));
    std::printf("program / bare server on the main thread: %.3f (goal: at most 1.10)\n",
                median(program) / median(bareOnMain));
    std::printf("program / bare server on a new thread: %.3f\n", median(program) / median(bareOnNew));
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
    return 1;
  }
}
