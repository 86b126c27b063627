#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "window/small_windows.h"
#include "window/window_services.h"

namespace kad {

// A folder holds firmware when one of the files a page set, a loader, a program image or a
// TP package list is made of stands in it; folders of those names do not count.
bool isFirmwareFolder(const std::filesystem::path& folder);

// The folder tree's lines for a folder: its ancestors from the root down to it, then its
// subfolders (hidden ones left out, sorted), each line indented by its depth.
struct FolderTree {
  std::vector<std::string> lines;
  std::vector<std::filesystem::path> folders;  // the folder of each line
  int current = 0;                             // the line of the folder itself
};
FolderTree folderTreeOf(const std::filesystem::path& folder);

// Whether an entry name can name its section of "KAD.ini": no brackets or line breaks, no
// blanks at its ends or comment mark first (the file would read back another name), and none
// of the sections the program keeps its own settings in.
bool isValidEntryName(const std::string& name);

// The engineering build's named list of firmware folders: the combo box of the main window
// with its add and remove buttons, and the add-folder dialog. Entries live in "KAD.ini", one
// section per name with its "Diretorio" key; the combo box is a view of them. Main thread.
class FirmwareFolders {
 public:
  FirmwareFolders(WindowServices& services, AddFolderView& dialog);

  // The main window.
  void ButAdicionarClick();
  void ButRemoverClick();
  void ComboDirChange();
  void ComboDirExit();
  void ComboDirKeyDown(ui::Key key);

  // The add-folder dialog.
  void FormActivate();
  void FormShow();
  void DirectoryListBox1Change();
  void DirectoryListBox1DblClick();
  void DirectoryListBox1KeyDown(ui::Key key);
  void EditDirClick();
  void EditDirKeyDown(ui::Key key);
  void EditNomeKeyDown(ui::Key key);
  void ButOKClick();
  void ButCancelarClick();

  const std::filesystem::path& treeFolder() const { return treeFolder_; }
  // The folder of the entry chosen in the list; nothing, with the box that says why, when no
  // entry is chosen or the entry names no folder.
  std::optional<std::filesystem::path> chosenFolder();

 private:
  bool moveTree(const std::filesystem::path& folder);
  void closeDialog();

  WindowServices& s_;
  MainWindowView& v_;
  AddFolderView& d_;
  std::filesystem::path treeFolder_;
  std::vector<std::filesystem::path> treeLines_;
  bool typedPathMoving_ = false;  // the tree follows a typed path: the folder field keeps it
  bool clearingText_ = false;     // the program empties the combo box: no choice to store
};

}  // namespace kad
