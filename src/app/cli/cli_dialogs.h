#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli_terminal.h"
#include "ui/dialogs.h"

namespace kad::cli {

enum class DefaultAnswer { Ask, Yes, No };

struct AnswerRule {
  std::regex pattern;
  bool yes;
};

// Reads "yes REGEX" / "no REGEX" lines; blank lines and lines starting with '#' are skipped.
// Returns nothing and sets the message when a line is malformed.
std::optional<std::vector<AnswerRule>> readAnswerRules(const std::string& path, std::string& error);

// Message boxes on the console: OK boxes are printed as "[title] text"; Yes/No questions
// are answered by the first matching rule, else by the default answer, else by a prompt
// when standard input is a terminal, else No. File and folder choosers are asked on the
// terminal the same way, and cancelled without one.
class CliDialogs final : public ui::Dialogs {
 public:
  // Runs before an OK box is answered, with its text (the front end waits there for a unit).
  using BeforeOk = std::function<void(const std::string& text)>;

  CliDialogs(std::vector<AnswerRule> rules, DefaultAnswer defaultAnswer, Terminal& terminal);
  // Set before the engine starts.
  void setBeforeOk(BeforeOk beforeOk) { beforeOk_ = std::move(beforeOk); }

  std::optional<std::string> openFile(const ui::FileDialogOptions& options) override;
  std::optional<std::string> saveFile(const ui::FileDialogOptions& options) override;
  std::optional<std::string> selectFolder(const std::string& title) override;

 protected:
  ui::Answer showMessageBox(const std::string& title, const std::string& text, ui::Buttons buttons, ui::Icon icon) override;

 private:
  std::vector<AnswerRule> rules_;
  DefaultAnswer defaultAnswer_;
  Terminal& terminal_;
  BeforeOk beforeOk_;
  // One box at a time: boxes come from the main, serial connection, Ethernet and upload threads.
  std::mutex mutex_;
};

}  // namespace kad::cli
