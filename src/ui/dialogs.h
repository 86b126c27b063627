#pragma once
#include <functional>
#include <optional>
#include <string>

namespace kad::ui {

enum class Buttons { Ok, YesNo };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Yes, No, Cancel };

struct FileDialogOptions {
  std::string title;
  std::string filter;  // "Bin files (*.bin)|*.bin|All files (*.*)|*.*"
  std::string defaultExtension;
  std::string initialDir;
};

// Message boxes and file choosers. Callable from any thread; the call blocks until the
// operator has answered. Anything but Yes counts as No.
class Dialogs {
 public:
  // Told of a box asked without a text (the title names it) and gives the text shown instead.
  using MissingText = std::function<std::string(const std::string& title)>;

  virtual ~Dialogs() = default;

  // Every box passes here. A box with no text to read is a fault of the program (a text the
  // catalog lacks): it is reported and shown with its title and a text that says so, never
  // blank, so that the operator is not left guessing what a blank box wanted.
  Answer messageBox(const std::string& title, const std::string& text, Buttons buttons, Icon icon);
  virtual std::optional<std::string> openFile(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> saveFile(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> selectFolder(const std::string& title) = 0;

  bool askYesNo(const std::string& title, const std::string& text, Icon icon = Icon::Question) {
    return messageBox(title, text, Buttons::YesNo, icon) == Answer::Yes;
  }
  void showOk(const std::string& title, const std::string& text, Icon icon = Icon::None) {
    messageBox(title, text, Buttons::Ok, icon);
  }

  // Replaces the standard report (a line on standard error, an English text); set once by the
  // owner of the texts and the log, before any box can be shown.
  void setMissingText(MissingText missingText) { missingText_ = std::move(missingText); }

  static constexpr const char* kMissingTextFallback = "This message has no text: please report it to support.";

 protected:
  // Shows the box; `text` is never blank here.
  virtual Answer showMessageBox(const std::string& title, const std::string& text, Buttons buttons, Icon icon) = 0;

 private:
  MissingText missingText_;
};

}  // namespace kad::ui
