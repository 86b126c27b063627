#pragma once
// What the benchmarks put around the engine: an operator who expects no question, and no
// outside programs.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "ui/dialogs.h"

namespace kad::bench {

class NoProcesses final : public platform::Processes {
 public:
  bool start(const std::filesystem::path&, const std::vector<std::string>&, const std::filesystem::path&) override {
    return true;
  }
};

// Answers as an operator who expects no question: OK to every box, No to every question; keeps
// what was shown so that a run that went wrong can say why.
class OperatorDialogs final : public ui::Dialogs {
 public:
  struct Shown {
    std::string title, text;
    bool question;
  };
  ui::Answer showMessageBox(const std::string& title, const std::string& text, ui::Buttons buttons, ui::Icon) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({title, text, buttons == ui::Buttons::YesNo});
    return buttons == ui::Buttons::YesNo ? ui::Answer::No : ui::Answer::Ok;
  }
  std::optional<std::string> openFile(const ui::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const ui::FileDialogOptions&) override { return std::nullopt; }
  std::optional<std::string> selectFolder(const std::string&) override { return std::nullopt; }
  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
};

}  // namespace kad::bench
