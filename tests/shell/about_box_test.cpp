#include <gtest/gtest.h>

#include "support/kad_harness.h"

namespace kad {
namespace {

using test::KadHarness;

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

  m["Lingua1"].click();
  m.languageForm["RadioPTBR"].setChecked(true);
  m.languageForm["ButOK"].click();
  m["Sobre1"].click();
  EXPECT_EQ(m.aboutForm.root().caption(), "Sobre KAD");
  EXPECT_EQ(m.aboutForm["LabelVersao"].caption(), "KAD versão: 1.0\nSuporte técnico: " KAD_SUPPORT_PHONE "\n" KAD_WEB_ADDRESS);
}

TEST(AboutBox, TheNebBoxNamesOnlyTheVersion) {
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
  m["AjudadoKAD1"].click();
  EXPECT_TRUE(h.processes.started.empty());  // no help file: nothing opens, nothing is said
  h.writeFile("helpkad.hlp", "help");
  h.writeFile("helpProgram", "");
  m["AjudadoKAD1"].click();
  ASSERT_EQ(h.processes.started.size(), 1u);
  EXPECT_EQ(h.processes.started[0].program, h.programDir() / "helpProgram");
  EXPECT_EQ(h.processes.started[0].arguments, (std::vector<std::string>{(h.programDir() / "helpkad.hlp").string()}));
}

}  // namespace
}  // namespace kad
