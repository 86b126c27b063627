#pragma once
#include <filesystem>
#include <functional>

namespace kad {

// Where the program finds the files shipped with it (the program folder: the programs, the RAM
// programs, icons, help and the page sets installed beside them) and where it keeps the files
// it writes (the configuration files, downloaded page sets, the update history, the
// single-instance lock). Both are the program folder, unless the user names another folder in
// KAD_HOME or the program folder cannot be written (a system install): then the user's data
// folder takes the written files, starting from the program folder's copies.
class ProgramFiles {
 public:
  // Why the written files are where they are.
  enum class Reason {
    ProgramFolder,           // the program folder takes them
    ProgramFolderReadOnly,   // the program folder cannot be written; the user's data folder can
    NamedFolder,             // KAD_HOME names the folder
    NamedFolderNotWritable,  // KAD_HOME names a folder that cannot be written
    NothingWritable,         // neither the program folder nor the data folder can be written
  };
  struct Places {
    std::filesystem::path programFolder;
    std::filesystem::path namedFolder;     // KAD_HOME; empty when unset
    std::filesystem::path userDataFolder;  // empty when the system tells none
  };
  using WriteCheck = std::function<bool(const std::filesystem::path&)>;

  // Everything in the program folder, whether it can be written or not.
  explicit ProgramFiles(const std::filesystem::path& programFolder);
  // Chooses the folder for the written files by the rule above, makes it when missing and, on its
  // first use (none of the files it keeps there yet), copies the program folder's into it.
  // `takesFiles` tells whether a folder can be written.
  static ProgramFiles settle(const Places& places, const WriteCheck& takesFiles);
  // The same, for this program in this environment.
  static ProgramFiles ofThisProgram();

  // Both with a trailing separator.
  const std::filesystem::path& shipped() const { return shipped_; }
  const std::filesystem::path& written() const { return written_; }
  Reason reason() const { return reason_; }
  // Whether the files written this run will last.
  bool writable() const { return reason_ != Reason::NothingWritable && reason_ != Reason::NamedFolderNotWritable; }
  // A page-set folder by its path under the program folder (relative, or absolute inside it): the
  // copy among the written files (a download) when there is one, else the one shipped beside the
  // program. A folder elsewhere is itself. Asked again after a download, it finds the download.
  std::filesystem::path pageSetFolder(const std::filesystem::path& folder) const;

 private:
  ProgramFiles(std::filesystem::path shipped, std::filesystem::path written, Reason reason);
  std::filesystem::path shipped_;
  std::filesystem::path written_;
  Reason reason_;
};

}  // namespace kad
