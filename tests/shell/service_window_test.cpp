#include <gtest/gtest.h>

#include "support/kad_harness.h"
#include "window/small_windows.h"

namespace kad {
namespace {

using test::KadHarness;

// The "Serviço" window is reached from the configuration menu of the engineering builds only;
// the main window keeps the groups it shows hidden in every build.
TEST(ServiceWindow, OnlyTheEngineeringBuildsOfferItAndTheMainWindowKeepsItsPartsHidden) {
  struct Case {
    const char* profile;
    bool offered;
  };
  for (const Case c : {Case{"Engenharia", true}, Case{"TesteProducao", true}, Case{"Cliente", false},
                       Case{"RG", false}, Case{"NEB", false}}) {
    SCOPED_TRACE(c.profile);
    KadHarness h(c.profile);
    auto& m = h.startIdle();
    EXPECT_EQ(m["Servico1"].showing(), c.offered);
    EXPECT_TRUE(m["Configura"].showing());
    // The update check stays with the customer and repair-shop builds.
    EXPECT_EQ(m["Ver_atualiz"].showing(), !c.offered);
    for (const ServiceWindowPart& part : serviceWindowParts()) {
      ASSERT_NE(m.form.find(part.control), nullptr) << part.control;
      EXPECT_FALSE(m[part.control].showing()) << part.control;
    }
    m["Servico1"].click();
    EXPECT_EQ(m.serviceForm.root().visible(), c.offered);
  }
}

// Esc closes the window and leaves the connection alone; other keys reach the main window's
// short cuts, which the window shows the parts of.
TEST(ServiceWindow, EscClosesIt) {
  KadHarness h("Engenharia");
  auto& m = h.startIdle();
  m["Servico1"].click();
  ASSERT_TRUE(m.serviceForm.root().visible());
  EXPECT_FALSE(m.serviceForm.shortCut(ui::Key::F5, ui::NoModifier));
  EXPECT_FALSE(m.serviceForm.shortCut(ui::Key::Escape, ui::Shift));
  EXPECT_TRUE(m.serviceForm.root().visible());
  EXPECT_TRUE(m.serviceForm.shortCut(ui::Key::Escape, ui::NoModifier));
  EXPECT_FALSE(m.serviceForm.root().visible());
}

}  // namespace
}  // namespace kad
