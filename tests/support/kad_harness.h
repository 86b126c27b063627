#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "shell/kad_main.h"
#include "support/environment.h"
#include "support/manual_loop.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace kad::test {

// Records the programs the engine starts instead of starting them.
class RecordingProcesses final : public platform::Processes {
 public:
  struct Started {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;
  };
  bool start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& workingDirectory) override {
    started.push_back({program, arguments, workingDirectory});
    return true;
  }
  std::vector<Started> started;
};

// A main window in a temporary program directory with scripted dialogs and a manual loop.
// Write configuration files with writeFile() before calling create().
class KadHarness {
 public:
  // The window sees a PC without serial devices, whatever this one has: ports come from KAD_COMn.
  explicit KadHarness(std::string profileName = "Cliente") : profileName_(std::move(profileName)) {
    setEnvironment("KAD_DEVICE_ROOT", (dir.path() / "no-devices").string());
  }

  std::filesystem::path programDir() const { return dir.path() / ""; }
  void writeFile(const std::string& name, const std::string& content) const {
    std::ofstream(dir.path() / name, std::ios::binary) << content;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream in(dir.path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Builds the window; start() also runs the start-up sequence.
  TKadMain& create() {
    main = std::make_unique<TKadMain>(profileName_,
                                      KadMainEnvironment{files ? *files : ProgramFiles(programDir()), dialogs, loop, clock, processes, serialDevice, driveWriter});
    return *main;
  }
  TKadMain& start() {
    create().FormCreate();
    return *main;
  }
  // Starts without the first-start question, in the given language.
  TKadMain& startIdle(const std::string& language = "English") {
    const std::string brandFile = "[Config]\nLanguage=" + language + "\n[Atualiza]\nAutomatico=N?o\n";
    writeFile("DORN.ini", brandFile);
    writeFile("NEB.ini", brandFile);
    return start();
  }
  std::vector<std::string> log() const { return main->form["ListStatus"].items(); }
  // The log up to the summary the last connection ended with: the lines its flow wrote.
  std::vector<std::string> logBeforeSummary() const {
    auto lines = log();
    const auto summary = std::find(lines.rbegin(), lines.rend(), main->text(TextId::MsgSummaryTitle));
    if (summary != lines.rend()) lines.erase(summary.base() - 1, lines.end());
    return lines;
  }

  TempDir dir;
  // Where the window finds and keeps its files; unset: both in the program directory.
  std::optional<ProgramFiles> files;
  ScriptedDialogs dialogs;
  ManualLoop loop;
  ManualClock clock;
  RecordingProcesses processes;
  // The serial line the window gets; empty: a real port.
  std::function<std::unique_ptr<platform::SerialDevice>()> serialDevice;
  // The writes to the unit's drive; empty: the drive itself.
  std::function<std::unique_ptr<platform::DriveWriter>()> driveWriter;
  std::unique_ptr<TKadMain> main;

 private:
  std::string profileName_;
};

}  // namespace kad::test
