// The real scenes played the way a player in the window plays them: every step is a pointer going
// down and up where the button is laid out, or a thumb on the stick, through the window's input.
#include "engine/backend/desktop/desktop_input.h"
#include "engine/input/input.h"
#include "engine/input/touch_stick.h"
#include "engine/scene_files/scene_files.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "engine/desktop/offscreen.h"
#include "support/engine_fixture.h"

#include <string>

using namespace engine;
using desktop_testing::OffscreenTest;
using testing_support::EngineTest;

namespace {

class WindowRoad : public OffscreenTest<EngineTest> {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().SetScreenSize(kScreen.x, kScreen.y);
  }

  // The window point over the centre of an object's rect (window pixels: origin top-left).
  static Vec2 WindowCentre(const GameObject& g) {
    const Rect r = g.GetComponent<UiRect>()->windowRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  // A tap at the button's centre, then frames for its work to run.
  void Tap(const std::string& path, int framesAfter = 3) {
    SCOPED_TRACE("tap " + path);
    Ref<GameObject> g = GameObject::Find(path);
    ASSERT_TRUE(g) << path << " is not up";
    ASSERT_TRUE(g->GetComponent<UiRect>()) << path << " has no place on screen";
    const Vec2 at = WindowCentre(*g);
    window_->input().PointerDown(engine(), at, kScreen);
    window_->input().PointerUp(engine(), at, kScreen);
    Frames(framesAfter);
  }

  bool Up(const std::string& path) { return static_cast<bool>(GameObject::Find(path)); }

  static constexpr Vec2 kScreen{1280, 720};
};

TEST_F(WindowRoad, AFreshInstallIsPlayedByTapsFromTheConsentScreenIntoTheGameAndHome) {
  engine().LoadScene(0);
  Frames(2);
  ASSERT_TRUE(Up("Consent/UntickPanel"));
  Tap("Consent/UntickPanel/Tick");
  ASSERT_TRUE(Up("Consent/TickPanel")) << "ticking shows the ticked panel";
  Tap("Consent/TickPanel/OK");
  ASSERT_GE(FramesUntil([&] { return engine().activeSceneIndex() == 1; }, 60 * 15), 0) << "the splash leads to the menu";
  Frames(2);

  Tap("Menu/InappPanel/Close");
  EXPECT_FALSE(Up("Menu/InappPanel"));
  Tap("Menu/MainMenuPanel/Settings");
  ASSERT_TRUE(Up("Menu/Settingpanel"));
  // A drag along the sound slider, from its left end to three quarters along.
  {
    Ref<GameObject> sound = GameObject::Find("Menu/Settingpanel/SoundSlider");
    ASSERT_TRUE(sound);
    const Rect r = sound->GetComponent<UiRect>()->windowRect();
    const float y = r.y + r.height / 2;
    window_->input().PointerDown(engine(), {r.x + 1, y}, kScreen);
    window_->input().PointerMove(engine(), {r.x + r.width * 0.75f, y}, kScreen);
    window_->input().PointerUp(engine(), {r.x + r.width * 0.75f, y}, kScreen);
    Frames(2);
    EXPECT_NEAR(sound->GetComponent<Slider>()->value(), 0.75f, 0.02f);
  }
  Tap("Menu/Settingpanel/Back");
  Tap("Menu/MainMenuPanel/Play");
  ASSERT_TRUE(Up("Menu/ModePanel"));
  Tap("Menu/ModePanel/Survival");
  ASSERT_GE(FramesUntil([&] { return engine().activeSceneIndex() == 2; }, 60 * 10), 0) << "the loading bar leads to the game";
  Frames(2);

  // A thumb pushing the stick up walks the player forward.
  Ref<GameObject> player = GameObject::Find("Player");
  Ref<GameObject> stick = GameObject::Find("Hud/Stick");
  ASSERT_TRUE(player && stick);
  const Vec3 start = player->transform().position();
  const Vec2 centre = WindowCentre(*stick);
  const int64_t thumb = 7;
  window_->input().PointerDown(engine(), centre, kScreen, thumb);
  window_->input().PointerMove(engine(), {centre.x, centre.y - 200}, kScreen, thumb);  // up the screen
  EXPECT_NEAR(Input::stick().y, 1, 1e-4) << "pushed to the rim";
  Seconds(1);
  window_->input().PointerUp(engine(), {centre.x, centre.y - 200}, kScreen, thumb);
  EXPECT_EQ(Input::stick(), Vec2(0, 0)) << "let go, it centres";
  const Vec3 moved = player->transform().position() - start;
  EXPECT_GT(moved.x * moved.x + moved.z * moved.z, 1.0f) << "the player walked";

  // Paused, the panel's background keeps a tap on the HUD's stick from reaching it.
  Tap("Hud/PauseButton");
  ASSERT_TRUE(Up("Hud/PausePanel"));
  window_->input().PointerDown(engine(), centre, kScreen, thumb);
  EXPECT_EQ(Input::stick(), Vec2(0, 0)) << "the stick under the pause panel is not touched";
  window_->input().PointerUp(engine(), centre, kScreen, thumb);
  Tap("Hud/PausePanel/ResumeButton");
  EXPECT_FALSE(Up("Hud/PausePanel"));

  Tap("Hud/PauseButton");
  Tap("Hud/PausePanel/HomeButton");
  ASSERT_GE(FramesUntil([&] { return engine().activeSceneIndex() == 1; }, 60 * 10), 0) << "home leads to the menu";
}

}  // namespace
