/*
 * Decides where the shipped files are read from and where written files are kept, and resolves
 * page-set folders between the two. settle tries the named folder first, then the program folder,
 * then the user data folder, creating each candidate folder and asking the supplied write check.
 * When the written folder is a different folder, seed copies the program folder's ".ini" and
 * history files into it, but only while it holds none of them yet. Both paths are made absolute
 * and normal with a trailing separator, so comparing written_ with shipped_ compares like with
 * like.
 */
#include "window/program_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config_keys.h"
#include "platform/atomic_write.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"

namespace kad {
namespace fs = std::filesystem;

namespace {

fs::path withSeparator(const fs::path& folder) {
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  // If absolute fails, the path is used as given; appending the empty element adds the trailing
  // separator, so "/opt/kad" becomes "/opt/kad/".
  return (error ? folder : absolute).lexically_normal() / "";
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // Equal paths short-circuit; otherwise equivalent compares the files on disk, and an error such
  // as a missing folder gives false.
  return a == b || fs::equivalent(a, b, error);
}

// The files the program writes beside its programs, that a new folder for them starts from: the
// configuration files (any ".ini") and the update history.
bool keptFile(const fs::path& name) {
  std::string text = platform::utf8Of(name);
  // Lower-cased first, so "KAD.INI" counts as an ".ini" file.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.ends_with(".ini") || text == config::kHistoryFileName || text == config::kOldHistoryFileName;
}

std::vector<fs::path> keptFilesIn(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code error;
  // Iteration stops quietly at the first error, so a missing or unreadable folder gives an empty
  // list.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kindError;
    // Only bare names are kept, so seed can join each one to either folder.
    if (it->is_regular_file(kindError) && keptFile(it->path().filename())) names.push_back(it->path().filename());
  }
  return names;
}

// The first use of a folder for the written files: it holds none of them yet. Each is copied
// whole or not at all, and nothing there is replaced.
void seed(const fs::path& from, const fs::path& to) {
  // Nothing is copied when both are the same folder or the target already holds any kept file, so
  // a later run never overwrites files the user already has there.
  if (sameFolder(from, to) || !keptFilesIn(to).empty()) return;
  for (const fs::path& name : keptFilesIn(from)) {
    std::ifstream in(from / name, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    // A file that could not be read is skipped rather than written in part.
    if (in.bad()) continue;
    std::error_code error;
    // If the existence check itself fails, nothing is written for that file.
    if (!fs::exists(to / name, error) && !error) platform::writeFileAtomically(to / name, content);
  }
}

bool holdsAFile(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kindError;
    // Any regular file counts; a folder holding only subfolders is treated as empty.
    if (it->is_regular_file(kindError)) return true;
  }
  return false;
}

bool usableFolder(const fs::path& folder, const ProgramFiles::WriteCheck& takesFiles) {
  std::error_code error;
  // Creation errors are ignored; is_directory then decides, so an existing folder passes as well.
  fs::create_directories(folder, error);
  return fs::is_directory(folder, error) && takesFiles(folder);
}

}  // namespace

ProgramFiles::ProgramFiles(fs::path shipped, fs::path written, Reason reason)
    : shipped_(std::move(shipped)), written_(std::move(written)), reason_(reason) {}

// No settling: both paths are the program folder, and the reason only records whether that folder
// can be written.
ProgramFiles::ProgramFiles(const fs::path& programFolder)
    : ProgramFiles(withSeparator(programFolder), withSeparator(programFolder),
                   platform::folderTakesNewFiles(programFolder) ? Reason::ProgramFolder : Reason::NothingWritable) {}

ProgramFiles ProgramFiles::settle(const Places& places, const WriteCheck& takesFiles) {
  const fs::path program = withSeparator(places.programFolder);
  if (!places.namedFolder.empty()) {
    const fs::path named = withSeparator(places.namedFolder);
    // A named folder that cannot be used stays the written folder instead of falling back, and
    // writable() then reports false.
    if (!usableFolder(named, takesFiles)) return {program, named, Reason::NamedFolderNotWritable};
    seed(program, named);
    return {program, named, Reason::NamedFolder};
  }
  if (takesFiles(program)) return {program, program, Reason::ProgramFolder};
  if (!places.userDataFolder.empty()) {
    const fs::path data = withSeparator(places.userDataFolder);
    if (usableFolder(data, takesFiles)) {
      seed(program, data);
      return {program, data, Reason::ProgramFolderReadOnly};
    }
  }
  return {program, program, Reason::NothingWritable};
}

ProgramFiles ProgramFiles::ofThisProgram() {
  return settle({platform::programDirectory(), platform::namedHomeFolder(), platform::userDataFolder()},
                platform::folderTakesNewFiles);
}

// A folder a download made but did not fill (it failed) does not hide the one shipped.
fs::path ProgramFiles::pageSetFolder(const fs::path& folder) const {
  // An absolute path is made relative to shipped_; under "/opt/kad/", "/opt/kad/pages/x" gives
  // "pages/x", while a folder outside gives a path starting with "..".
  const fs::path under = folder.is_relative() ? folder : folder.lexically_relative(shipped_);
  const bool inProgramFolder = !under.empty() && under != "." && *under.begin() != "..";
  // The written copy wins only when it is a separate folder and holds at least one file.
  if (inProgramFolder && written_ != shipped_ && holdsAFile(written_ / under)) return written_ / under;
  // Appending an absolute folder replaces shipped_ entirely, so a folder elsewhere comes back as
  // itself.
  return shipped_ / folder;
}

}  // namespace kad
