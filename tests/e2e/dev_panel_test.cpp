// What --dev adds to a run: the ad test panel, drawn over every scene of the build.
#include "app/dev_panel.h"
#include "engine/ui/gui.h"
#include "support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// Loads every scene in the build list with and without the ad test panel and inspects the last
// immediate GUI pass, so the second test shows that the buttons counted in the first come from the
// panel.
class DevPanel : public EngineTest {};

TEST_F(DevPanel, TheAdTestPanelIsDrawnOverEverySceneOfTheRun) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  engine().LoadScene(0);
  // Added once, before the loop; the panel has to outlive every scene load after it.
  app::AddAdTestPanel(engine());
  for (int scene : {0, 1, 2}) {
    engine().LoadScene(scene);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), scene);
    EXPECT_TRUE(engine().Find(app::kAdTestPanel)) << "scene " << scene;
    const GuiPass& pass = Gui::lastPass();
    // An exact count also catches a second copy of the panel, which would make twelve.
    EXPECT_EQ(pass.All(GuiKind::Button).size(), 6u) << "scene " << scene;
    EXPECT_TRUE(pass.Find(GuiKind::Button, "Show Rewarded")) << "scene " << scene;
  }
}

TEST_F(DevPanel, AnOrdinaryRunDrawsNoImmediateGui) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  for (int scene : {0, 1, 2}) {
    engine().LoadScene(scene);
    Frames(2);
    EXPECT_TRUE(Gui::lastPass().items.empty()) << "scene " << scene;
  }
}

}  // namespace
