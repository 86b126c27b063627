/*
 * Drives the main window through KadHarness to check the about box and the help command. The about
 * box's caption, version text and brand image follow the language chosen last and the harness
 * profile. The help command either starts the help program with the help file's path or shows a
 * box naming the missing file and where README.md can be found. Each expected message box is
 * registered with h.dialogs before the action that shows it, and allAnswered confirms each was
 * consumed.
 */
#include <gtest/gtest.h>

#include "support/kad_harness.h"

namespace kad {
namespace {

using test::KadHarness;

// The about box is modal: while it is open the main form is disabled, and closing it enables the
// form again.
TEST(AboutBox, OpensInTheLanguageChosenLastWithTheBrandsPicture) {
  KadHarness h;
  auto& m = h.startIdle("English");
  m["Sobre1"].click();
  EXPECT_TRUE(m.aboutForm.root().visible());
  EXPECT_FALSE(m.form.root().enabled());
  EXPECT_EQ(m.aboutForm.root().caption(), "About KAD");
  EXPECT_EQ(m.aboutForm["LabelVersao"].caption(),
            "KAD version: 1.0\nSupport (Brazil): " KAD_SUPPORT_PHONE "\n" KAD_WEB_ADDRESS);
  EXPECT_TRUE(m.aboutForm["ImageQe"].visible());
  EXPECT_FALSE(m.aboutForm["ImageNEB"].visible());
  // Enter closes it, as OK does.
  EXPECT_TRUE(m.aboutForm.shortCut(ui::Key::Enter, ui::NoModifier));
  EXPECT_FALSE(m.aboutForm.root().visible());
  EXPECT_TRUE(m.form.root().enabled());

  // The language picked through the language form is the one the next opening of the about box
  // uses.
  m["Lingua1"].click();
  m.languageForm["RadioPTBR"].setChecked(true);
  m.languageForm["ButOK"].click();
  m["Sobre1"].click();
  EXPECT_EQ(m.aboutForm.root().caption(), "Sobre KAD");
  EXPECT_EQ(m.aboutForm["LabelVersao"].caption(), "KAD versão: 1.0\nSuporte técnico: " KAD_SUPPORT_PHONE "\n" KAD_WEB_ADDRESS);
}

TEST(AboutBox, TheNebBoxNamesOnlyTheVersion) {
  // With this profile the label holds only the version line, and the other brand image is the one
  // shown.
  KadHarness h("NEB");
  auto& m = h.startIdle();
  m["Sobre1"].click();
  EXPECT_EQ(m.aboutForm["LabelVersao"].caption(), "NEB-UP version: 1.0");
  EXPECT_TRUE(m.aboutForm["ImageNEB"].visible());
  EXPECT_FALSE(m.aboutForm["ImageQe"].visible());
}

TEST(Help, OpensTheBrandsHelpFileOnlyWhenItIsThere) {
  KadHarness h;
  auto& m = h.startIdle();
  // Registered before the click that shows the box; with no help file present, the click must
  // start nothing.
  h.dialogs.expectMessage("The help file was not found:");
  m["AjudadoKAD1"].click();
  EXPECT_TRUE(h.processes.started.empty());  // no help file: nothing opens
  // Once both the help file and helpProgram exist beside the program, a click starts helpProgram
  // with the help file's full path as its only argument.
  h.writeFile("helpkad.hlp", "help");
  h.writeFile("helpProgram", "");
  m["AjudadoKAD1"].click();
  ASSERT_EQ(h.processes.started.size(), 1u);
  EXPECT_EQ(h.processes.started[0].program, h.programDir() / "helpProgram");
  EXPECT_EQ(h.processes.started[0].arguments, (std::vector<std::string>{(h.programDir() / "helpkad.hlp").string()}));
  EXPECT_TRUE(h.dialogs.allAnswered());
}

// Without its help file, the menu and F1 each say in a box which file was looked for and where
// the README is: beside the program when it was copied there, else with the sources.
TEST(Help, WithoutItsFileABoxNamesTheFileAndTheReadme) {
  struct Case {
    const char* profile;
    const char* language;
    bool readmeBeside;
    const char* helpFile;
    const char* says;  // after the file's path; {readme}: the README beside the program
  };
  const Case cases[] = {
      {"Cliente", "English", false, "helpkad.hlp",
       "How to use KAD is described in README.md, which comes with the program's sources."},
      {"Cliente", "Portuguese", false, "helpkad.hlp",
       "O uso do KAD está descrito em README.md, que acompanha os fontes do programa."},
      {"Engenharia", "English", true, "helpkad.hlp", "How to use KAD is described in {readme}."},
      {"NEB", "English", false, "helpneb-up.hlp",
       "How to use NEB-UP is described in README.md, which comes with the program's sources."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.language);
    KadHarness h(c.profile);
    auto& m = h.startIdle(c.language);
    if (c.readmeBeside) h.writeFile("README.md", "# KAD\n");
    std::string says = c.says;
    // {readme} is replaced by the README's full path beside the program; 8 is the length of
    // "{readme}".
    if (const auto at = says.find("{readme}"); at != std::string::npos) {
      says.replace(at, 8, (h.programDir() / "README.md").string());
    }
    const std::string lookedFor = (h.programDir() / c.helpFile).string();
    const std::string title = c.language == std::string("English") ? "Information" : "Informação";
    // Each case runs twice, through the menu item and through F1 on the main form, and both must
    // give the same box and title.
    for (const char* way : {"menu", "F1"}) {
      SCOPED_TRACE(way);
      const std::string opening = c.language == std::string("English") ? "The help file was not found:\n"
                                                                        : "O arquivo de ajuda não foi encontrado:\n";
      h.dialogs.expectMessage(opening);
      if (way == std::string("menu")) m["AjudadoKAD1"].click();
      else EXPECT_TRUE(m.form.shortCut(ui::Key::F1, 0));
      ASSERT_TRUE(h.dialogs.allAnswered());
      const auto box = h.dialogs.shown().back();
      EXPECT_EQ(box.title, title);
      // The box text is the opening line, the path looked for, a blank line, then the README
      // sentence for that profile and language.
      EXPECT_EQ(box.text, opening + lookedFor + "\n\n" + says);
    }
    // Neither way may start a process while the help file is absent.
    EXPECT_TRUE(h.processes.started.empty());
  }
}

}  // namespace
}  // namespace kad
