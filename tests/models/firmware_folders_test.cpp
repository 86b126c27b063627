/*
 * Tests the helpers that recognise firmware folders, check entry names and list the folder tree,
 * then the add-folder dialog and the folder list of the main window. The free tests call
 * isFirmwareFolder, isValidEntryName and folderTreeOf directly on folders built inside a temporary
 * directory. The FolderList fixture starts an engineering-profile window over a prepared KAD.ini
 * and drives its controls by name. Each dialog test clicks ButAdicionar before touching the
 * dialog. Results are read back from the program's ini, the combo box and the harness dialogs,
 * whose expected messages are always queued before the action that shows them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "models/firmware_folders.h"
#include "support/kad_harness.h"

namespace kad {
namespace {

namespace fs = std::filesystem;
using test::KadHarness;
using ui::Answer;
using ui::Key;

// Creates any missing parent folders and writes a one-line file, so a test can put a non-empty
// file at any depth with one call.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "k\n";
}

// After the empty, missing and empty-path cases, each of the six names is tried alone in the same
// "with" folder: first as a file, then as a folder of that name. Each one is removed before the
// next, so every name is shown to be enough by itself.
TEST(FirmwareFolder, OneOfTheSixFilesMakesAFolderAFirmwareFolder) {
  test::TempDir dir;
  const fs::path empty = dir.path() / "empty";
  fs::create_directories(empty);
  EXPECT_FALSE(isFirmwareFolder(empty));
  EXPECT_FALSE(isFirmwareFolder(dir.path() / "missing"));
  EXPECT_FALSE(isFirmwareFolder(""));
  for (const char* name : {"page0.tag", "UP5v6TP1A", "v14tp1A", "loader.tag", "programa_principal.bin",
                           "packages.repository"}) {
    const fs::path file = dir.path() / "with" / name;
    touch(file);
    EXPECT_TRUE(isFirmwareFolder(file.parent_path())) << name;
    // The file goes first so the same path can then be made into a folder.
    fs::remove(file);
    fs::create_directories(file);  // a folder of that name is not the file
    EXPECT_FALSE(isFirmwareFolder(file.parent_path())) << name;
    // The folder goes too, so the next name finds "with" holding nothing.
    fs::remove(file);
  }
}

TEST(FirmwareFolder, NamesThatCannotNameTheirSectionAreRefused) {
  // Accepted names may hold inner blanks, a dash and non-ASCII letters.
  for (const char* good : {"Lab E1", "pf-2024", "Página 0"}) EXPECT_TRUE(isValidEntryName(good)) << good;
  // Refused: the empty name, square brackets, a line break, a leading or trailing blank, a leading
  // ';' or '#', and the listed reserved words, with Config refused in upper case too.
  for (const char* bad : {"", "a]b", "[x", "two\nlines", " lead", "trail ", ";note", "#note", "Config", "CONFIG",
                          "diretorio", "Diretorios", "ErroSerial", "portascom"}) {
    EXPECT_FALSE(isValidEntryName(bad)) << bad;
  }
}

TEST(FirmwareFolder, TheTreeListsTheAncestorsThenTheSubfolders) {
  test::TempDir dir;
  for (const char* sub : {"b", "a", ".hidden"}) fs::create_directories(dir.path() / "top" / sub);
  touch(dir.path() / "top" / "file.tag");
  // The trailing empty element adds a separator; folders[current] below still equals the path
  // without it.
  const FolderTree tree = folderTreeOf(dir.path() / "top" / "");
  // Index 0 is the root line, so a folder inside the temporary directory has current of at least
  // 1.
  ASSERT_GE(tree.current, 1);
  EXPECT_EQ(tree.lines.front(), dir.path().root_path().string());
  EXPECT_EQ(tree.folders[static_cast<std::size_t>(tree.current)], dir.path() / "top");
  // Subfolders sit one level deeper than the current folder, at two spaces per level: with current
  // 2 the indent is six spaces.
  const std::string indent(2 * static_cast<std::size_t>(tree.current + 1), ' ');
  // Only "a" and "b" follow the current line: the plain file and ".hidden" are not listed, and "a"
  // comes first although "b" was created first.
  ASSERT_EQ(tree.lines.size(), static_cast<std::size_t>(tree.current) + 3);
  EXPECT_EQ(tree.lines[static_cast<std::size_t>(tree.current) + 1], indent + "a");
  EXPECT_EQ(tree.lines[static_cast<std::size_t>(tree.current) + 2], indent + "b");
}

// An engineering window with the add-folder dialog at hand.
struct FolderList {
  // The ini is written before the window starts so that it is read at start: Config's Diretorio
  // index 0, an Old entry with a folder, and ErroSerial with no Diretorio key. Afterwards a
  // firmware folder marked by loader.tag and an empty folder are added next to it.
  FolderList() : h("Engenharia") {
    h.writeFile("KAD.ini", "[Config]\nDiretorio=0\n[Old]\nDiretorio=/old\n[ErroSerial]\nPagina=3\n");
    m = &h.startIdle("English");
    firmware = h.dir.path() / "firmware";
    touch(firmware / "loader.tag");
    fs::create_directories(h.dir.path() / "empty");
  }
  // Looks a control up by name in the add-folder dialog, while main looks it up in the main form.
  ui::Control& dialog(const char* name) const { return m->addFolderForm[name]; }
  ui::Control& main(const char* name) const { return (*m)[name]; }
  // Typing alone does not move the tree; Enter in EditDir is what asks the dialog to go to the
  // typed folder.
  void typeFolder(const fs::path& folder) {
    dialog("EditDir").userSetText(folder.string());
    dialog("EditDir").keyDown(Key::Enter, ui::NoModifier);
  }
  // Returns "?" when the section has no Diretorio key.
  std::string stored(const std::string& name) const { return m->programIni().readString(name, "Diretorio", "?"); }

  KadHarness h;
  TKadMain* m = nullptr;
  fs::path firmware;
};

TEST(AddFolderDialog, OkFollowsTheFolderTestAndEnterInTheNameStoresTheEntry) {
  FolderList f;
  // The list holds the entry sections in ini order and leaves Config out.
  EXPECT_EQ(f.main("ComboDir").items(), (std::vector<std::string>{"Old", "ErroSerial"}));
  f.main("ButAdicionar").click();
  EXPECT_TRUE(f.m->addFolderForm.root().visible());
  // The main form is disabled while the dialog is shown, and enabled again once it closes.
  EXPECT_FALSE(f.m->form.root().enabled());
  EXPECT_EQ(f.m->addFolderForm.root().caption(), "Add folder");
  EXPECT_EQ(f.dialog("Label2").caption(), "Name:");
  EXPECT_TRUE(f.dialog("EditNome").focused());
  // The tree opens at the program folder, which holds no firmware.
  EXPECT_EQ(fs::path(f.dialog("EditDir").text()), f.h.dir.path());
  // OK is enabled only while the tree folder passes the firmware-folder test.
  EXPECT_FALSE(f.dialog("ButOK").enabled());

  f.typeFolder(f.firmware);
  EXPECT_TRUE(f.dialog("ButOK").enabled());
  EXPECT_EQ(f.m->folders().treeFolder(), f.firmware);
  f.typeFolder(f.h.dir.path() / "empty");
  EXPECT_FALSE(f.dialog("ButOK").enabled());
  // A folder that is not there leaves the tree where it was.
  f.h.dialogs.expectMessage("Invalid folder!");
  // The tree stays on the empty folder, but EditDir keeps the typed text, which is what the name's
  // Enter stores below.
  f.typeFolder(f.h.dir.path() / "nowhere");
  EXPECT_EQ(f.m->folders().treeFolder(), f.h.dir.path() / "empty");
  EXPECT_FALSE(f.dialog("ButOK").enabled());

  // Enter in the name stores the typed folder even while OK is disabled.
  f.dialog("EditNome").userSetText("Lab");
  // Enter stores EditDir's text under the name, appends the name to the list and chooses it, hides
  // the dialog and clears both edits.
  f.dialog("EditNome").keyDown(Key::Enter, ui::NoModifier);
  EXPECT_EQ(f.stored("Lab"), (f.h.dir.path() / "nowhere").string());
  EXPECT_EQ(f.main("ComboDir").items(), (std::vector<std::string>{"Old", "ErroSerial", "Lab"}));
  EXPECT_EQ(f.main("ComboDir").itemIndex(), 2);
  EXPECT_FALSE(f.m->addFolderForm.root().visible());
  EXPECT_TRUE(f.m->form.root().enabled());
  EXPECT_EQ(f.dialog("EditNome").text(), "");
  EXPECT_EQ(f.dialog("EditDir").text(), "");
}

TEST(AddFolderDialog, TheTreeMovesByDoubleClickAndCopiesItsFolder) {
  FolderList f;
  f.main("ButAdicionar").click();
  auto& tree = f.dialog("DirectoryListBox1");
  const auto lines = tree.items();
  // The firmware line is found by text, one level deeper than the tree's current line, whose index
  // is itemIndex.
  const auto firmwareLine = std::find(lines.begin(), lines.end(), std::string(2 * static_cast<std::size_t>(tree.itemIndex() + 1), ' ') + "firmware");
  ASSERT_NE(firmwareLine, lines.end());
  tree.setItemIndex(static_cast<int>(firmwareLine - lines.begin()));
  // A double-click moves the tree to the chosen line's folder and copies that folder into EditDir.
  tree.doubleClick();
  EXPECT_EQ(fs::path(f.dialog("EditDir").text()), f.firmware);
  EXPECT_TRUE(f.dialog("ButOK").enabled());
  // The line above the folder is its parent.
  tree.setItemIndex(tree.itemIndex() - 1);
  // Enter on a tree line acts as the double-click does.
  tree.keyDown(Key::Enter, ui::NoModifier);
  EXPECT_EQ(fs::path(f.dialog("EditDir").text()), f.h.dir.path());
  EXPECT_FALSE(f.dialog("ButOK").enabled());
}

TEST(AddFolderDialog, NamesThatAreMissingTakenOrUnfitKeepTheDialogOpen) {
  FolderList f;
  f.main("ButAdicionar").click();
  f.typeFolder(f.firmware);

  f.h.dialogs.expectMessage("You must enter a name.");
  // The empty name is refused first, and the dialog stays open.
  f.dialog("ButOK").click();
  f.dialog("EditNome").userSetText("Config");
  f.h.dialogs.expectMessage("This name cannot be used.");
  f.dialog("ButOK").click();
  // Config's index is still 0, so the refused name wrote nothing; -5 would show a missing key.
  EXPECT_EQ(f.m->programIni().readInteger("Config", "Diretorio", -5), 0);

  f.dialog("EditNome").userSetText("Old");
  // Answering No leaves the dialog open and Old's folder unchanged.
  f.h.dialogs.expectMessage("The name Old already exists. Do you wish to replace it?", Answer::No);
  f.dialog("ButOK").click();
  EXPECT_TRUE(f.m->addFolderForm.root().visible());
  EXPECT_EQ(f.stored("Old"), "/old");

  // Yes changes the stored folder; the list and its choice stay as they were.
  f.main("ComboDir").setItemIndex(1);
  // The message is matched here by part of its text; the same question is asked again and answered
  // Yes.
  f.h.dialogs.expectMessage("already exists", Answer::Yes);
  f.dialog("ButOK").click();
  EXPECT_EQ(f.stored("Old"), f.firmware.string());
  EXPECT_EQ(f.main("ComboDir").items(), (std::vector<std::string>{"Old", "ErroSerial"}));
  EXPECT_EQ(f.main("ComboDir").itemIndex(), 1);
  EXPECT_FALSE(f.m->addFolderForm.root().visible());

  // Cancel writes nothing.
  f.main("ButAdicionar").click();
  f.dialog("EditNome").userSetText("Other");
  // Cancel hides the dialog and re-enables the main form without writing the typed name.
  f.dialog("ButCancelar").click();
  EXPECT_FALSE(f.m->programIni().sectionExists("Other"));
  EXPECT_TRUE(f.m->form.root().enabled());
}

// Config's Diretorio holds the index of the chosen line, or -1 when the text matches no line.
TEST(FolderList, ChoosingCheckingAndRemovingEntries) {
  FolderList f;
  auto& combo = f.main("ComboDir");
  EXPECT_EQ(combo.itemIndex(), 0);  // [Config] Diretorio

  // A chosen line is stored; a typed name that matches none stores -1.
  combo.userSetText("ErroSerial");
  EXPECT_EQ(combo.itemIndex(), 1);
  EXPECT_EQ(f.m->programIni().readInteger("Config", "Diretorio", -5), 1);
  // That section holds no folder: leaving the box says so.
  f.h.dialogs.expectMessage("Error opening folder! Check your folder settings.");
  // Leaving the box checks the chosen section; the message keeps the focus in the box.
  combo.userExit();
  EXPECT_TRUE(combo.focused());

  combo.userSetText("Old");
  const auto lines = f.h.log().size();
  // Enter on a section with a folder adds exactly one log line, giving the name and its folder.
  combo.keyDown(Key::Enter, ui::NoModifier);
  ASSERT_EQ(f.h.log().size(), lines + 1);
  EXPECT_EQ(f.h.log().back(), "Selected folder: Old: /old");

  // A typed name that matches no line erases its section only.
  f.m->programIni().writeString("Ghost", "Diretorio", "/ghost");
  combo.userSetText("Ghost");
  EXPECT_EQ(combo.itemIndex(), -1);
  EXPECT_EQ(f.m->programIni().readInteger("Config", "Diretorio", -5), -1);
  // The index is set by hand so the removal below can be seen to leave it alone.
  f.m->programIni().writeInteger("Config", "Diretorio", 7);
  // With no chosen line, the typed name's section is erased, the text is cleared and the list
  // stays as it was.
  f.main("ButRemover").click();
  EXPECT_FALSE(f.m->programIni().sectionExists("Ghost"));
  EXPECT_EQ(combo.items(), (std::vector<std::string>{"Old", "ErroSerial"}));
  EXPECT_EQ(combo.text(), "");
  EXPECT_EQ(f.m->programIni().readInteger("Config", "Diretorio", -5), 7);  // not rewritten

  // A chosen line goes with its section, and nothing stays chosen.
  combo.setItemIndex(0);
  // Removing the chosen line erases its section, drops the line and leaves no line chosen.
  f.main("ButRemover").click();
  EXPECT_FALSE(f.m->programIni().sectionExists("Old"));
  EXPECT_EQ(combo.items(), (std::vector<std::string>{"ErroSerial"}));
  EXPECT_EQ(combo.itemIndex(), -1);
  EXPECT_EQ(combo.text(), "");
  // An empty box removes nothing and checks nothing.
  f.main("ButRemover").click();
  combo.userExit();
  // The empty box's removal and exit leave the single remaining line in the list.
  EXPECT_EQ(combo.itemCount(), 1);
}

}  // namespace
}  // namespace kad
