#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "demo_data.h"
#include "ethernet_unit.h"
#include "support/kad_harness.h"

namespace kad::test {

using namespace std::chrono_literals;

// Wakes a test whenever a control of the window changes, so it can wait for a state of the
// window (a log line, a button back) without a fixed pause.
class WindowWatch {
 public:
  explicit WindowWatch(ui::Form& form) : state_(std::make_shared<State>()) {
    form.addObserver([state = state_](ui::Control&, ui::Property) {
      std::lock_guard lock(state->mutex);
      ++state->changes;
      state->changed.notify_all();
    });
  }
  // Wakes the waits as a change of the window does (for what the window does not show).
  void poke() const {
    std::lock_guard lock(state_->mutex);
    ++state_->changes;
    state_->changed.notify_all();
  }
  // True once `condition` holds; false when it still does not after `limit`.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) const {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::unique_lock lock(state_->mutex);
      const auto seen = state_->changes;
      lock.unlock();
      if (condition()) return true;
      lock.lock();
      if (!state_->changed.wait_until(lock, giveUp, [&] { return state_->changes != seen; })) return condition();
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    long changes = 0;
  };
  std::shared_ptr<State> state_;
};

// A peer that is no unit: a plain connection to the window's port on loopback, which sends
// nothing. Closed when it goes.
class StrayPeer {
 public:
  explicit StrayPeer(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  StrayPeer(const StrayPeer&) = delete;
  StrayPeer& operator=(const StrayPeer&) = delete;
  ~StrayPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

// A main window on the Ethernet link listening on a free loopback port, with a short reply
// time limit, and a simulated unit that connects to it.
struct EthernetFixture {
  explicit EthernetFixture(std::string profile = "Cliente") : h(std::move(profile)) {}

  TKadMain& start(EquipmentModel model = EquipmentModel::E1) {
    auto& m = h.startIdle();
    return prepare(m, model);
  }
  // The program directory filled with the demonstration page set of an E1 unit of the
  // 20-page line (RQV527E1/HARD_PF/) and its RAM programs, recorded as present.
  TKadMain& startOnDemoFolder(EquipmentModel model = EquipmentModel::E1, int wordsPerPage = 512) {
    unitsim::writeDemoProgramDirectory(h.programDir(), wordsPerPage);
    return prepare(h.start(), model);
  }
  TKadMain& prepare(TKadMain& m, EquipmentModel model) {
    watch.emplace(m.form);
    m.connection().setOnUploadThreadEnd([this] { watch->poke(); });
    m.selectModel(model);
    m["RadioEthernet"].setChecked(true);
    m.ethernetLink().setPort(0);
    m.ethernetLink().setReplyTimeLimit(2s);
    return m;
  }
  // Presses "Estabelecer Conexão" and lets the unit connect.
  void connect(unitsim::EthernetUnitOptions options) {
    h.main->connection().ButIniciarClick();
    options.port = h.main->ethernetLink().listeningPort();
    unit.emplace(std::move(options));
    unit->start();
  }
  bool logHas(const std::string& part) const {
    for (const auto& line : h.log()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  bool waitForLog(const std::string& part) const {
    return watch->waitUntil([&] { return logHas(part); });
  }
  int logCount(const std::string& part) const {
    int count = 0;
    for (const auto& line : h.log()) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  // The connection has ended and the connect button is back.
  bool waitForConnectionEnd() const {
    return watch->waitUntil([&] { return h.main->form["ButIniciar"].enabled() && !h.main->connection().uploadRunning(); });
  }

  KadHarness h;
  std::optional<WindowWatch> watch;
  std::optional<unitsim::EthernetUnit> unit;  // goes first: the window still answers while it hangs up
};

}  // namespace kad::test
