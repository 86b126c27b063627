// One 32,768-word WriteBlock (a page half) to the simulated unit over a pseudo-terminal: words
// per second, and the processor time the uploader's own thread spends per word. A real line at
// 115,200 baud carries a word (3 bytes) in 260 µs; the program must stay under 5 % of that
// (13 µs a word) so that the line, not the program, sets the pace. A block that does not reach
// the unit's FLASH bank whole prints no figure and exits with status 1.
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "serial_line.h"
#include "shell/kad_main.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"

namespace {

using namespace kad;
namespace fs = std::filesystem;

constexpr std::size_t kWords = 32768;
constexpr double kBudgetMicroseconds = 13.0;

double threadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class NoProcesses final : public platform::Processes {
 public:
  bool start(const fs::path&, const std::vector<std::string>&, const fs::path&) override { return true; }
};

class NoDialogs final : public ui::Dialogs {
 public:
  ui::Answer showMessageBox(const std::string&, const std::string& text, ui::Buttons, ui::Icon) override {
    std::fprintf(stderr, "unexpected box: %s\n", text.c_str());
    return ui::Answer::No;
  }
  std::optional<std::string> openFile(const ui::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const ui::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> selectFolder(const std::string&) override { return std::nullopt; }
};

int fail(const char* why) {
  std::fprintf(stderr, "serial WriteBlock benchmark failed: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  test::TempDir folder;
  unitsim::SerialUnitOptions options;
  options.link = folder.path() / "unit-tty";
  unitsim::SerialLineUnit unit(options);
  std::string error;
  if (!unit.plugIn(error)) return fail(error.c_str());
  std::atomic<bool> stop{false};
  std::thread unitThread([&] { unit.run([&] { return stop.load(); }); });
  ::setenv("KAD_COM1", options.link.c_str(), 1);

  NoDialogs dialogs;
  test::ManualLoop loop;
  platform::SystemClock clock;
  NoProcesses processes;
  std::ofstream(folder.path() / "DORN.ini") << "[Config]\nLanguage=English\n[Atualiza]\nAutomatico=N?o\n";
  int result = 0;
  {
    TKadMain main("Cliente", {ProgramFiles(folder.path() / ""), dialogs, loop, clock, processes});
    main.FormCreate();
    main["RadioSerial"].setChecked(true);
    main.links().RadioCOMClick(1);
    main.connectionFlags().connectionClosed = false;
    auto& link = main.serial();
    std::vector<std::uint16_t> words(kWords);
    for (std::size_t i = 0; i < kWords; ++i) words[i] = static_cast<std::uint16_t>(i * 7919 + 13);

    if (!link.OpenSerialPort(main.links().serialDevice(), "COM1", false) || !link.Handshake()) {
      result = fail("no connection to the simulated unit");
    } else {
      const double cpuBefore = threadCpuSeconds();
      const auto started = std::chrono::steady_clock::now();
      const bool sent = link.WriteBlock(words, 0x8000, 0, 4, kWords, {});
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double cpu = threadCpuSeconds() - cpuBefore;
      link.CallRoutine(0x8002);  // the unit programs bank 8 from its RAM buffer
      // The unit records the bank before it could answer anything more; give it up to 10 s.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (unit.unit().record().banks.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const auto* bank = unit.unit().bank(8);
      if (!sent) {
        result = fail("WriteBlock returned false");
      } else if (!bank || !std::equal(words.begin(), words.end(), bank->begin())) {
        result = fail("the unit's bank 8 does not hold the block");
      } else {
        const double perWord = cpu / kWords * 1e6;
        std::printf("WriteBlock of %zu words over a pseudo-terminal: %.3f s, %.0f words/s\n", kWords, wall,
                    kWords / wall);
        std::printf("uploader CPU time: %.3f s, %.2f us a word (budget %.0f us, 5 %% of a word at 115,200 baud)\n",
                    cpu, perWord, kBudgetMicroseconds);
        if (perWord >= kBudgetMicroseconds) result = fail("over the CPU budget");
      }
    }
  }
  stop = true;
  unitThread.join();
  return result;
}
