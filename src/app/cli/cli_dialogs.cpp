/*
 * Answers the engine's dialogs on the console. readAnswerRules turns an answers file into an
 * ordered list of regex rules. CliDialogs prints every message box and answers OK boxes at once,
 * after the optional beforeOk hook. Yes/No boxes are answered by the first matching rule, then the
 * default answer, then a terminal prompt. File and folder choosers prompt for a path and treat an
 * empty or absent reply as cancel; every dialog holds the same mutex, so boxes from different
 * threads are printed and answered one at a time.
 */
#include "cli_dialogs.h"

#include <fstream>

namespace kad::cli {

std::optional<std::vector<AnswerRule>> readAnswerRules(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the answers file " + path;
    return std::nullopt;
  }
  std::vector<AnswerRule> rules;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Drops a trailing carriage return so files with CRLF endings parse the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto space = line.find_first_of(" \t", start);
    // The word runs from the first non-blank character to the next blank, and the pattern is the
    // rest of the line after further blanks: "yes   Update.*" gives the word yes and the pattern
    // "Update.*". A line holding only a word has no pattern and is rejected below.
    const std::string word = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    const auto patternStart = space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
    if ((word != "yes" && word != "no") || patternStart == std::string::npos) {
      error = path + ":" + std::to_string(number) + ": expected \"yes REGEX\" or \"no REGEX\"";
      return std::nullopt;
    }
    try {
      // Compiling here turns a bad pattern into an error naming the file and line; the whole file
      // is then rejected, not just that rule.
      rules.push_back({std::regex(line.substr(patternStart)), word == "yes"});
    } catch (const std::regex_error& failure) {
      error = path + ":" + std::to_string(number) + ": bad pattern: " + failure.what();
      return std::nullopt;
    }
  }
  return rules;
}

CliDialogs::CliDialogs(std::vector<AnswerRule> rules, DefaultAnswer defaultAnswer, Terminal& terminal)
    : rules_(std::move(rules)), defaultAnswer_(defaultAnswer), terminal_(terminal) {}

ui::Answer CliDialogs::showMessageBox(const std::string& title, const std::string& text, ui::Buttons buttons,
                                  ui::Icon icon) {
  std::lock_guard lock(mutex_);
  // The error flag is set only for the Error icon.
  terminal_.printMessage(title, text, icon == ui::Icon::Error);
  if (buttons == ui::Buttons::Ok) {
    // The hook runs while the mutex is held, so any other box waits until it returns.
    if (beforeOk_) beforeOk_(text);
    return ui::Answer::Ok;
  }
  std::optional<bool> yes;
  for (const auto& rule : rules_) {
    // regex_search matches anywhere in the text; rules are tried in file order and the first hit
    // decides.
    if (std::regex_search(text, rule.pattern)) {
      yes = rule.yes;
      break;
    }
  }
  if (!yes && defaultAnswer_ != DefaultAnswer::Ask) yes = defaultAnswer_ == DefaultAnswer::Yes;
  if (!yes) {
    const auto reply = terminal_.prompt("Yes or No? [y/N] ");
    // An absent or empty reply, or one starting with any other letter, is No; a reply starting
    // with y, Y, s or S is Yes.
    yes = reply && !reply->empty() && (reply->front() == 'y' || reply->front() == 'Y' || reply->front() == 's' ||
                                       reply->front() == 'S');
  }
  // Echoes the chosen answer, so the output shows how each question was decided.
  terminal_.printLine(std::string("  -> ") + (*yes ? "Yes" : "No"));
  return *yes ? ui::Answer::Yes : ui::Answer::No;
}

std::optional<std::string> CliDialogs::openFile(const ui::FileDialogOptions& options) {
  std::lock_guard lock(mutex_);
  terminal_.printLine("[" + options.title + "] (" + options.filter + ")");
  auto path = terminal_.prompt("File to open (empty cancels): ");
  return path && !path->empty() ? path : std::nullopt;
}

std::optional<std::string> CliDialogs::saveFile(const ui::FileDialogOptions& options) {
  std::lock_guard lock(mutex_);
  terminal_.printLine("[" + options.title + "]");
  auto path = terminal_.prompt("File to save (empty cancels): ");
  return path && !path->empty() ? path : std::nullopt;
}

std::optional<std::string> CliDialogs::selectFolder(const std::string& title) {
  std::lock_guard lock(mutex_);
  terminal_.printLine("[" + title + "]");
  auto path = terminal_.prompt("Folder (empty cancels): ");
  if (path && !path->empty()) return path;
  terminal_.printLine("  -> no folder chosen");
  return std::nullopt;
}

}  // namespace kad::cli
