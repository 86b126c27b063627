// A 20-page E1 update over the USB link against the simulated unit, in real time and along the
// operator's road: "Estabelecer Conexão", the instruction box, the write started by itself. Two
// units: one that takes each record 50 ms after it sees it, one that needs 700 ms. For each, the
// update's wall time against the unit's own time (the sum of its take times, from the program's
// write of a record to the unit's take, for the records the program waits on) and how much
// processor time the process used meanwhile. A run that does not
// end in "Operation complete." with the whole update taken by the unit, or that ends sooner
// than the unit could have, prints no figure and exits with status 1.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <numeric>
#include <optional>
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

double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The simulated unit looking at its drive on a thread of its own, as a real one does, keeping
// count of its own processor time so that the program's can be told apart.
class UnitThread {
 public:
  UnitThread(unitsim::UsbDriveUnit& unit, std::chrono::milliseconds interval)
      : thread_([this, &unit, interval] {
          while (!stop_) {
            unit.poll(std::chrono::steady_clock::now());
            cpu_ = threadCpuSeconds();
            std::this_thread::sleep_for(interval);
          }
        }) {}
  ~UnitThread() {
    stop_ = true;
    thread_.join();
  }
  double cpuSeconds() const { return cpu_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> cpu_{0};
  std::thread thread_;
};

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
struct Figures {
  double wall = 0;      // from "Estabelecer Conexão" to the end of the upload thread
  double unitOwn = 0;   // the unit's take times for the records the program waited on
  double cpu = 0;       // the program's, user and system (the simulated unit's left out)
  std::size_t records = 0;
};

// One update against a unit that takes a record `takeAfter` after it first sees it; no figures
// (and the reason on standard error) when the update did not complete.
std::optional<Figures> runUpdate(std::chrono::milliseconds takeAfter) {
  test::TempDir dir;
  const fs::path programDir = dir.path() / "";
  // The demo program directory (its brand file records the package as present) with page files
  // of a real page's size: 32,768 words, the first half of a FLASH page.
  unitsim::writeDemoProgramDirectory(programDir, 32768);

  unitsim::UsbUnitOptions options;
  options.drive = dir.path() / "unit";
  options.pollInterval = std::chrono::milliseconds(10);  // the unit sees a record within 10 ms
  options.takeAfter = takeAfter;
  unitsim::UsbDriveUnit unit(options);
  std::string error;
  if (!unit.plugIn(error)) {
    std::fprintf(stderr, "benchmark failed: simulated unit: %s\n", error.c_str());
    return std::nullopt;
  }
  ::setenv("KAD_USB_DRIVES", options.drive.c_str(), 1);
  std::optional<UnitThread> unitThread(std::in_place, unit, options.pollInterval);

  OperatorDialogs dialogs;
  test::ManualLoop loop;
  platform::SystemClock clock;
  NoProcesses processes;
  TKadMain main("Cliente", {ProgramFiles(programDir), dialogs, loop, clock, processes});
  main.FormCreate();

  const double cpuBefore = processCpuSeconds() - unitThread->cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  main.connection().ButIniciarClick();  // identifies the unit and starts the write
  main.connection().joinUploadThread();
  const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuAfter = processCpuSeconds() - unitThread->cpuSeconds();
  // The unit takes page 0 after the program has let go.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!unit.finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(options.pollInterval);
  }
  unitThread.reset();

  // user.tag, the 20 pages, the second half of page 12 and page 0.
  constexpr std::size_t kRecords = 23;
  const auto memory = unit.memory();
  if (const auto fault = runFault(dialogs.shown(), memory, kRecords); !fault.empty()) {
    std::fprintf(stderr, "benchmark failed: the update did not complete: %s\n", fault.c_str());
    for (const auto& line : main.form["ListStatus"].items()) std::fprintf(stderr, "  | %s\n", line.c_str());
    return std::nullopt;
  }
  const auto takes = unit.takeTimes();
  // The program waits on every record but the last, which the unit takes after it has let go.
  const auto waitedOn = std::accumulate(takes.begin(), takes.end() - 1, std::chrono::steady_clock::duration{});
  Figures figures;
  figures.wall = wall;
  figures.unitOwn = std::chrono::duration<double>(waitedOn).count();
  figures.cpu = cpuAfter - cpuBefore;
  figures.records = memory.events.size();
  return figures;
}

}  // namespace

int main() {
  for (const auto takeAfter : {std::chrono::milliseconds(50), std::chrono::milliseconds(700)}) {
    const auto figures = runUpdate(takeAfter);
    if (!figures) return 1;
    if (figures->wall < figures->unitOwn) {
      std::fprintf(stderr, "benchmark failed: the update took %.2f s, less than the unit's own %.2f s\n", figures->wall,
                   figures->unitOwn);
      return 1;
    }
    std::printf("unit takes a record in %lld ms: wall %.2f s, the unit's own time %.2f s, ratio %.2f\n",
                static_cast<long long>(takeAfter.count()), figures->wall, figures->unitOwn,
                figures->wall / figures->unitOwn);
    std::printf("  %zu records taken; CPU time of the program %.3f s, %.1f %% of wall\n", figures->records, figures->cpu,
                100.0 * figures->cpu / figures->wall);
  }
  return 0;
}
