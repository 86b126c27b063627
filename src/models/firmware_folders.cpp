// The firmware-folder list of the engineering build and its add-folder dialog.
#include "models/firmware_folders.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/config_keys.h"
#include "platform/utf8_path.h"

namespace kad {
namespace fs = std::filesystem;

namespace {

// A folder as it is shown and stored: absolute, without a trailing separator.
fs::path cleanFolder(const fs::path& folder) {
  // The error_code overload of fs::absolute returns an empty path on failure instead of throwing,
  // so an unresolvable folder comes back empty.
  std::error_code error;
  fs::path clean = fs::absolute(folder, error).lexically_normal();
  // lexically_normal keeps a trailing separator as an empty last element, so "/opt/fw/" becomes
  // "/opt/fw"; a bare root has no relative part and keeps its separator.
  if (clean.has_relative_path() && clean.filename().empty()) clean = clean.parent_path();
  return clean;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first so std::equal never reads past b; the unsigned char casts keep bytes
  // above 0x7F out of undefined std::tolower behaviour.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool isFirmwareFolder(const fs::path& folder) {
  static constexpr std::array<const char*, 6> kFirmwareFiles = {
      "page0.tag", "UP5v6TP1A", "v14tp1A", "loader.tag", "programa_principal.bin", "packages.repository"};
  if (folder.empty()) return false;
  std::error_code error;
  // One error_code serves every probe and is never read, so a probe that fails counts as the file
  // not being there.
  return std::any_of(kFirmwareFiles.begin(), kFirmwareFiles.end(),
                     [&](const char* name) { return fs::is_regular_file(folder / name, error); });
}

FolderTree folderTreeOf(const fs::path& folder) {
  FolderTree tree;
  std::string indent;
  const fs::path clean = cleanFolder(folder);
  // The root is one line however the system spells it: "/", or "C:\" on Windows.
  fs::path walked = clean.root_path();
  if (!walked.empty()) {
    tree.lines.push_back(platform::utf8Of(walked));
    tree.folders.push_back(walked);
    indent += "  ";
  }
  // For "/opt/fw" the lines are "/", "  opt" and "    fw", with folders "/", "/opt" and "/opt/fw";
  // lines and folders grow together, so index i of one belongs to index i of the other.
  for (const fs::path& part : clean.relative_path()) {
    walked /= part;
    tree.lines.push_back(indent + platform::utf8Of(part));
    tree.folders.push_back(walked);
    indent += "  ";
  }
  // Taken before subfolders are added, so current is the folder's own line: 2 in the example
  // above.
  tree.current = static_cast<int>(tree.lines.size()) - 1;
  std::vector<fs::path> children;
  std::error_code error;
  // walked now equals clean; a folder that cannot be opened sets the error and yields no subfolder
  // lines, and an error while stepping ends the listing early.
  for (fs::directory_iterator it(walked, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = platform::utf8Of(it->path().filename());
    std::error_code kindError;
    // Each entry's kind gets its own error_code, so an unreadable entry is skipped without ending
    // the listing; names starting with a dot count as hidden.
    if (!name.empty() && name[0] != '.' && it->is_directory(kindError)) children.push_back(it->path());
  }
  std::sort(children.begin(), children.end());
  for (const fs::path& child : children) {
    tree.lines.push_back(indent + platform::utf8Of(child.filename()));
    tree.folders.push_back(child);
  }
  return tree;
}

bool isValidEntryName(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == ';' || name.front() == '#') {
    return false;
  }
  const bool plainCharacters = std::none_of(name.begin(), name.end(), [](char c) {
    // The unsigned char cast lets UTF-8 bytes of 0x80 and up through while control characters and
    // DEL are refused.
    return c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  static constexpr std::array<const char*, 5> kOwnSections = {config::kConfig, config::kDiretorioSection,
                                                             config::kDiretorios, config::kErroSerial,
                                                             config::kPortasCom};
  // A name that differs from one of these sections only in letter case is refused as well.
  const bool ownSection = std::any_of(kOwnSections.begin(), kOwnSections.end(),
                                      [&](const char* section) { return equalsIgnoringCase(name, section); });
  return plainCharacters && !ownSection;
}

FirmwareFolders::FirmwareFolders(WindowServices& services, AddFolderView& dialog)
    : s_(services), v_(services.view), d_(dialog), treeFolder_(cleanFolder(services.programDir)) {}

// ---- the main window ----

void FirmwareFolders::ButAdicionarClick() {
  // Captions and tree are set before the dialog is shown; disabling the main window keeps the
  // operator in the dialog until closeDialog enables it again.
  FormActivate();
  d_.form.root().setVisible(true);
  FormShow();
  v_.form.root().setEnabled(false);
}

void FirmwareFolders::ButRemoverClick() {
  auto& combo = v_.ComboDir;
  // The text may be typed rather than chosen; then no item is selected and only the ini section of
  // that name is erased.
  const std::string name = combo.text();
  if (name.empty()) return;
  s_.programIni().eraseSection(name);
  const int selected = combo.itemIndex();
  if (selected >= 0) combo.removeItem(selected);
  // The removed entry is no longer chosen; the stored choice stays as it was.
  clearingText_ = true;
  combo.setItemIndex(-1);
  combo.setText("");
  clearingText_ = false;
}

void FirmwareFolders::ComboDirChange() {
  if (clearingText_) return;
  // The list position is stored, not the entry name.
  s_.programIni().writeInteger(config::kConfig, config::kDiretorio, v_.ComboDir.itemIndex());
}

void FirmwareFolders::ComboDirExit() {
  const std::string name = v_.ComboDir.text();
  if (name.empty()) return;
  const std::string missing = s_.text(TextId::TitleError);
  // The error title is the default, so an entry without the key reads back as exactly that text
  // and is caught below.
  const std::string folder = s_.programIni().readString(name, config::kDiretorio, missing);
  if (folder == missing) {
    v_.ComboDir.setFocus();
    s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(TextId::MsgFolderOpenError), ui::Icon::Error);
    return;
  }
  s_.log.append(s_.text(TextId::MsgSelectedFolder) + name + ": " + folder);
  s_.log.scroll();
}

std::optional<fs::path> FirmwareFolders::chosenFolder() {
  const std::string name = v_.ComboDir.text();
  if (name.empty()) {
    s_.connection.result.fail(FailureReason::InvalidChoice, s_.text(TextId::MsgSelectFolder));
    s_.dialogs.showOk(s_.text(TextId::TitleWarning), s_.text(TextId::MsgSelectFolder), ui::Icon::Warning);
    v_.ButAdicionar.setFocus();
    return std::nullopt;
  }
  // Checking the key first means the empty default read below is never taken for a folder.
  if (!s_.programIni().keyExists(name, config::kDiretorio)) {
    s_.showError(FailureReason::InvalidChoice, TextId::MsgInvalidFolder);
    s_.log.append(s_.text(TextId::MsgInvalidFolder));
    return std::nullopt;
  }
  // A folder written relative to the program folder is one shipped beside the program.
  return s_.programDir / platform::pathFromUtf8(s_.programIni().readString(name, config::kDiretorio, ""));
}

void FirmwareFolders::ComboDirKeyDown(ui::Key key) {
  if (key == ui::Key::Enter) ComboDirExit();
}

// ---- the add-folder dialog ----

void FirmwareFolders::FormActivate() {
  d_.form.root().setCaption(s_.text(TextId::CapAddFolder));
  d_.Label2.setCaption(s_.text(TextId::CapName));
  d_.Label1.setCaption(s_.text(TextId::CapFolder));
  d_.ButOK.setCaption(s_.text(TextId::CapOk));
  d_.ButCancelar.setCaption(s_.text(TextId::CapCancel));
  // The tree stays where the operator left it, unless that folder has gone since.
  if (!moveTree(treeFolder_) && !moveTree(s_.programDir)) moveTree(treeFolder_.root_path());
}

void FirmwareFolders::FormShow() { d_.EditNome.setFocus(); }

void FirmwareFolders::DirectoryListBox1Change() {
  // While a typed path moves the tree the field keeps the operator's text; otherwise it shows the
  // cleaned tree folder, and OK opens only for a firmware folder.
  if (!typedPathMoving_) d_.EditDir.setText(platform::utf8Of(treeFolder_));
  d_.ButOK.setEnabled(isFirmwareFolder(treeFolder_));
}

void FirmwareFolders::DirectoryListBox1DblClick() {
  const int line = d_.DirectoryListBox1.itemIndex();
  // treeLines_ holds the folder of each list line; the range check covers no selection (-1).
  if (line >= 0 && line < static_cast<int>(treeLines_.size())) moveTree(treeLines_[static_cast<std::size_t>(line)]);
}

void FirmwareFolders::DirectoryListBox1KeyDown(ui::Key key) {
  if (key == ui::Key::Enter) DirectoryListBox1DblClick();
}

void FirmwareFolders::EditDirClick() { d_.EditDir.setHint(d_.EditDir.text()); }

void FirmwareFolders::EditDirKeyDown(ui::Key key) {
  if (key != ui::Key::Enter) return;
  // Set around moveTree because moveTree calls DirectoryListBox1Change, which must leave the typed
  // text in place; cleared after success and failure alike.
  typedPathMoving_ = true;
  const std::string typed = d_.EditDir.text();
  if (typed.empty() || !moveTree(platform::pathFromUtf8(typed))) {
    s_.dialogs.showOk(s_.text(TextId::TitleError), s_.text(TextId::MsgInvalidFolder), ui::Icon::Error);
  }
  typedPathMoving_ = false;
}

void FirmwareFolders::EditNomeKeyDown(ui::Key key) {
  if (key == ui::Key::Enter) ButOKClick();
}

// Moves the tree to a folder; false, with the tree where it was, when there is no such folder.
bool FirmwareFolders::moveTree(const fs::path& folder) {
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return false;
  // treeFolder_ comes from the cleaned tree rather than the argument and is set before
  // DirectoryListBox1Change reads it; tree.current is read before tree.folders is moved out.
  FolderTree tree = folderTreeOf(folder);
  treeFolder_ = tree.folders[static_cast<std::size_t>(tree.current)];
  treeLines_ = std::move(tree.folders);
  auto& list = d_.DirectoryListBox1;
  list.clearItems();
  for (const auto& line : tree.lines) list.addItem(line);
  list.setItemIndex(tree.current);
  list.setTopIndex(std::max(0, tree.current - 2));
  DirectoryListBox1Change();
  return true;
}

void FirmwareFolders::ButOKClick() {
  const std::string name = d_.EditNome.text();
  if (name.empty() || !isValidEntryName(name)) {
    s_.dialogs.showOk(s_.text(TextId::TitleWarning), s_.text(name.empty() ? TextId::MsgNeedName : TextId::MsgInvalidName),
                      ui::Icon::Warning);
    d_.EditNome.setFocus();
    return;
  }
  auto& ini = s_.programIni();
  // An existing section is overwritten only after the operator agrees; a No leaves the dialog open
  // with its fields as typed.
  const bool replacing = ini.sectionExists(name);
  if (replacing && !s_.dialogs.askYesNo(s_.text(TextId::TitleConfirm),
                                        s_.text(TextId::MsgTheName) + name + s_.text(TextId::MsgAlreadyExists))) {
    return;
  }
  // An entry that could not be stored (the log says why) is not listed either.
  if (!ini.writeString(name, config::kDiretorio, d_.EditDir.text())) return;
  if (!replacing) {
    v_.ComboDir.addItem(name);
    v_.ComboDir.setItemIndex(v_.ComboDir.itemCount() - 1);
  }
  d_.EditDir.setText("");
  d_.EditNome.setText("");
  closeDialog();
}

void FirmwareFolders::ButCancelarClick() {
  d_.EditDir.setText("");
  d_.EditNome.setText("");
  closeDialog();
}

void FirmwareFolders::closeDialog() {
  d_.form.root().setVisible(false);
  v_.form.root().setEnabled(true);
  v_.form.root().setVisible(true);
  v_.ComboDir.setFocus();
}

}  // namespace kad
