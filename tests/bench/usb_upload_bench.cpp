// A 20-page E1 update over the USB link against the simulated unit, in real time and along the
// operator's road: "Estabelecer Conexão", the instruction box, the write started by itself. How
// long it takes against the floor the 500 ms polls set, and how much processor time the program
// used while it waited for the unit. A run that does not end in "Operation complete." with the
// whole update taken by the unit prints no figure and exits with status 1.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_operator.h"
#include "demo_data.h"
#include "shell/kad_main.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"
#include "usb_drive.h"

namespace {

using namespace kad;
using bench::NoProcesses;
using bench::OperatorDialogs;
namespace fs = std::filesystem;

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Why the run did not complete, or empty when it did.
std::string runFault(const std::vector<OperatorDialogs::Shown>& shown, const unitsim::UnitMemory& memory,
                     std::size_t expectedRecords) {
  bool complete = false;
  for (const auto& box : shown) {
    if (box.question || box.title != "Information") return "[" + box.title + "] " + box.text;
    complete = complete || box.text == "Operation complete.";
  }
  if (!complete) return "no \"Operation complete.\"";
  if (!memory.finished || memory.events.size() != expectedRecords) {
    return "the unit took " + std::to_string(memory.events.size()) + " of " + std::to_string(expectedRecords) +
           " records" + (memory.finished ? "" : " and did not finish");
  }
  return {};
}

}  // namespace

int main() {
  test::TempDir dir;
  const fs::path programDir = dir.path() / "";
  // The demo program directory (its brand file records the package as present) with page files
  // of a real page's size: 32,768 words, the first half of a FLASH page.
  unitsim::writeDemoProgramDirectory(programDir, 32768);

  unitsim::UsbUnitOptions options;
  options.drive = dir.path() / "unit";
  options.pollInterval = std::chrono::milliseconds(50);
  unitsim::UsbDriveUnit unit(options);
  std::string error;
  if (!unit.plugIn(error)) {
    std::fprintf(stderr, "benchmark failed: simulated unit: %s\n", error.c_str());
    return 1;
  }
  ::setenv("KAD_USB_DRIVES", options.drive.c_str(), 1);
  unit.start();  // the unit looks at its drive on its own thread, as a real one does

  OperatorDialogs dialogs;
  test::ManualLoop loop;
  platform::SystemClock clock;
  NoProcesses processes;
  TKadMain main("Cliente", {programDir, dialogs, loop, clock, processes});
  main.FormCreate();

  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  main.connection().ButIniciarClick();  // identifies the unit and starts the write
  main.connection().joinUploadThread();
  const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::getrusage(RUSAGE_SELF, &after);
  // The unit takes page 0 after the program has let go.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!unit.finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(options.pollInterval);
  }
  unit.stop();

  // user.tag, the 20 pages, the second half of page 12 and page 0.
  constexpr std::size_t kRecords = 23;
  const auto memory = unit.memory();
  if (const auto fault = runFault(dialogs.shown(), memory, kRecords); !fault.empty()) {
    std::fprintf(stderr, "benchmark failed: the update did not complete: %s\n", fault.c_str());
    for (const auto& line : main.form["ListStatus"].items()) std::fprintf(stderr, "  | %s\n", line.c_str());
    return 1;
  }
  // A wait of at least one poll before each of the 20 pages, the second half of page 12 and
  // page 0.
  constexpr int kWaits = 22;
  const double floor = 0.5 * kWaits;
  const double user = seconds(after.ru_utime) - seconds(before.ru_utime);
  const double system = seconds(after.ru_stime) - seconds(before.ru_stime);
  std::printf("records taken by the unit: %zu, the last after the program let go\n", memory.events.size());
  std::printf("wall time: %.2f s; floor of the 500 ms polls: %.2f s (%d waits)\n", wall, floor, kWaits);
  std::printf("CPU time of the whole process (program and simulated unit): user %.2f s, system %.2f s, %.1f %% of wall\n",
              user, system, 100.0 * (user + system) / wall);
  std::printf("log lines: %zu\n", main.form["ListStatus"].items().size());
  if (wall < floor) {
    std::fprintf(stderr, "benchmark failed: %.2f s is below the floor of %.2f s\n", wall, floor);
    return 1;
  }
  return 0;
}
