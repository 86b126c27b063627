// How soon kad-main shows its window, against a bare Qt window of the same size: from the start
// of the process to the X server's first map of its top-level window, ten times each, taking
// turns, in one run. Run it in an X server (xvfb-run -a kad_bench_first_window). A program
// that does not map a window within its time, or maps kad-main's without its title, makes the
// benchmark fail with no figure.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_data.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Mapped {
  double milliseconds = 0;  // from the start of the process
  std::string title;
  int width = 0, height = 0;
};

// Watches the root window for the top-level windows the programs map.
class XWatch {
 public:
  XWatch() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) throw Failure("no X display (run it under xvfb-run -a)");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
  }
  ~XWatch() { xcb_disconnect(connection_); }

  // Starts the program and waits for the first top-level window it maps.
  Mapped startAndWaitForMap(const std::vector<std::string>& arguments, pid_t& pid) {
    drain();
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto started = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw Failure("cannot start " + arguments[0]);
    }
    const auto deadline = started + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (!event) {
        if (xcb_connection_has_error(connection_)) throw Failure("the X connection broke");
        usleep(200);
        continue;
      }
      const bool map = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
      const xcb_window_t window = map ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
      std::free(event);
      if (!map) continue;
      Mapped mapped;
      mapped.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      mapped.title = titleOf(window);
      sizeOf(window, mapped.width, mapped.height);
      return mapped;
    }
    throw Failure(arguments[0] + " mapped no window within 30 s");
  }

 private:
  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }
  std::string titleOf(xcb_window_t window) {
    const auto cookie = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    if (!reply) return {};
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return title;
  }
  void sizeOf(xcb_window_t window, int& width, int& height) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!reply) return;
    width = reply->width;
    height = reply->height;
    std::free(reply);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

}  // namespace

int main() {
  try {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    for (const char* program : {"kad-main", "kad_bench_bare_window"}) {
      if (!fs::exists(bin / program)) throw Failure(std::string("no ") + program + " beside the benchmark");
    }
    kad::test::TempDir dir;
    const fs::path programDir = dir.path() / "program";
    kad::unitsim::writeDemoProgramDirectory(programDir, 512);
    fs::copy_file(bin / "kad-main", programDir / "kad-main");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    XWatch x;

    // Once to learn the window's size and title (and to have the files in the cache for both).
    pid_t pid = -1;
    const Mapped first = x.startAndWaitForMap({(programDir / "kad-main").string()}, pid);
    stop(pid);
    if (first.title.rfind("KAD - ", 0) != 0) throw Failure("kad-main mapped its window titled \"" + first.title + "\"");
    const std::string size = std::to_string(first.width) + "x" + std::to_string(first.height);

    std::vector<double> kadMain, bare;
    for (int round = 0; round < kRounds; ++round) {
      const Mapped window = x.startAndWaitForMap({(programDir / "kad-main").string()}, pid);
      stop(pid);
      if (window.title != first.title) throw Failure("kad-main mapped its window titled \"" + window.title + "\"");
      kadMain.push_back(window.milliseconds);
      bare.push_back(x.startAndWaitForMap({(bin / "kad_bench_bare_window").string(), size, first.title}, pid).milliseconds);
      stop(pid);
    }
    std::printf("window %s, titled \"%s\" when mapped; %d rounds each\n", size.c_str(), first.title.c_str(), kRounds);
    std::printf("kad-main median %.1f ms, bare Qt window median %.1f ms, ratio %.2f\n", median(kadMain), median(bare),
                median(kadMain) / median(bare));
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
    return 1;
  }
}
