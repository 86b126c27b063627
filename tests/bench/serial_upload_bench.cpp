// A whole serial upload of the 20-page E1 page set (demonstration pages) to the simulated unit
// over a pseudo-terminal, with the writer's real 400 ms pauses: the wall time from "Estabelecer
// Conexão" to "Operation complete.", the part of it spent in those pauses, and the processor
// time of the upload thread. On a real line the pauses and the bytes at 115,200 baud set the
// floor; a pseudo-terminal carries bytes far faster, so the pauses are reported apart. A run
// that does not complete, or leaves the unit's banks other than the page set's, prints no
// figure and exits with status 1.
//   kad_bench_serial_upload [WORDS_PER_PAGE]   (default 4096)
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "bench/bench_operator.h"
#include "demo_data.h"
#include "serial_line.h"
#include "shell/kad_main.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"

namespace {

using namespace kad;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

double threadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The system's clock, adding up every pause the program makes.
class PauseCountingClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return system_.now(); }
  void sleepFor(std::chrono::milliseconds duration) override {
    paused_ += duration.count();
    system_.sleepFor(duration);
  }
  platform::LocalDateTime localNow() const override { return system_.localNow(); }
  double pausedSeconds() const { return static_cast<double>(paused_) / 1000.0; }

 private:
  platform::SystemClock system_;
  std::atomic<long long> paused_{0};
};

int fail(const std::string& why) {
  std::fprintf(stderr, "serial upload benchmark failed: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int wordsPerPage = argc > 1 ? std::atoi(argv[1]) : 4096;
  if (wordsPerPage < 200 || wordsPerPage > 32768) return fail("words per page: 200 to 32768");
  test::TempDir folder;
  unitsim::writeDemoProgramDirectory(folder.path(), wordsPerPage);
  unitsim::SerialUnitOptions options;
  options.link = folder.path() / "unit-tty";
  unitsim::SerialLineUnit unit(options);
  std::string error;
  if (!unit.plugIn(error)) return fail(error);
  std::atomic<bool> stop{false};
  std::thread unitThread([&] { unit.run([&] { return stop.load(); }); });
  ::setenv("KAD_COM1", options.link.c_str(), 1);

  bench::OperatorDialogs dialogs;
  test::ManualLoop loop;
  PauseCountingClock clock;
  bench::NoProcesses processes;
  int result = 0;
  {
    TKadMain main("Cliente", {ProgramFiles(folder.path() / ""), dialogs, loop, clock, processes});
    main.FormCreate();
    main["RadioSerial"].setChecked(true);
    main.links().RadioCOMClick(1);
    std::mutex mutex;
    std::condition_variable ended;
    bool uploadEnded = false;
    double uploadCpu = 0;
    main.connection().setOnUploadThreadEnd([&] {
      const double cpu = threadCpuSeconds();  // on the upload thread: its own time
      std::lock_guard lock(mutex);
      uploadCpu = cpu;
      uploadEnded = true;
      ended.notify_all();
    });

    const auto started = std::chrono::steady_clock::now();
    main["ButIniciar"].click();
    {
      std::unique_lock lock(mutex);
      ended.wait_for(lock, 10min, [&] { return uploadEnded; });
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    main.serialConnection().joinConnectionThread();
    main.connection().joinUploadThread();

    std::vector<int> expected;
    for (int page = 1; page <= 20; ++page) {
      expected.push_back(2 * page);
      if (page == 12) expected.push_back(25);
    }
    expected.push_back(0);
    const auto& record = unit.unit().record();
    if (main.connection().lastOutcome() != UploadOutcome::Completed) {
      const auto shown = dialogs.shown();
      result = fail("the upload did not complete" + (shown.empty() ? std::string() : ": " + shown.back().text));
    } else if (record.banks != expected) {
      result = fail("the unit's banks are not pages 1 to 20, page25.tag and page 0");
    } else {
      const double pauses = clock.pausedSeconds();
      std::printf("serial E1 upload, 20 pages of %d words, over a pseudo-terminal\n", wordsPerPage);
      std::printf("wall time from F5 to \"Operation complete.\": %.2f s\n", wall);
      std::printf("writer pauses (%zu banks, 400 ms each): %.2f s; the rest: %.2f s\n", record.banks.size(), pauses,
                  wall - pauses);
      std::printf("upload thread CPU time: %.3f s (%.2f us a word)\n", uploadCpu,
                  uploadCpu / (20.0 * wordsPerPage) * 1e6);
    }
  }
  stop = true;
  unitThread.join();
  return result;
}
