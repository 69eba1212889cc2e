// The real scenes' UI as a phone shows it: in every state of their panels, each usable button is
// on screen, labelled, and the button a tap at its centre finds; each text and slider shown has a
// place on screen. Checked at the window's 1280 x 720 and at a smaller and a larger screen.
#include "engine/input/touch_stick.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "support/engine_fixture.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;

namespace {

// The object at a path, switched off or not: the root is up, the rest are found through it.
Ref<GameObject> At(const std::string& path) {
  size_t from = path.find('/');
  Ref<GameObject> root = GameObject::Find(path.substr(0, from));
  const Transform* t = root ? &root->transform() : nullptr;
  while (t && from != std::string::npos) {
    const size_t next = path.find('/', from + 1);
    t = t->Find(path.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1));
    from = next;
  }
  return t ? Ref<GameObject>(&t->gameObject()) : Ref<GameObject>{};
}

struct Size {
  int width, height;
};

// A state of a scene's panels: objects switched on, then objects switched off, as game code would.
struct State {
  const char* name;
  int scene;
  std::vector<std::string> on, off;
};
void PrintTo(const State& s, std::ostream* os) { *os << s.name; }

// What the HUD shows only at times (next to an item, at the campfire, in a weapon zone, once
// attack mode is unlocked), all up at once so that panels over the HUD meet every one of them.
const std::vector<std::string> kHudAtTimes = {"Hud/PickupButton", "Hud/FireButton", "Hud/AttackButton",
                                              "Hud/GetWeaponButton", "Hud/ZoneBar", "Hud/AttackHint"};
std::vector<std::string> Hud(std::vector<std::string> more) {
  more.insert(more.begin(), kHudAtTimes.begin(), kHudAtTimes.end());
  return more;
}

const State kStates[] = {
    {"consent", 0, {}, {}},
    {"consent ticked", 0, {"Consent/TickPanel"}, {"Consent/UntickPanel"}},
    {"splash", 0, {"Consent/UserSplash"}, {"Consent/UntickPanel"}},
    {"ad loading overlay", 0, {"AdsManager/AdsLoading"}, {}},
    {"menu, first run", 1, {}, {}},
    {"menu", 1, {}, {"Menu/InappPanel"}},
    {"settings", 1, {"Menu/Settingpanel"}, {"Menu/InappPanel", "Menu/MainMenuPanel"}},
    {"exit", 1, {"Menu/ExitPanel"}, {"Menu/InappPanel", "Menu/MainMenuPanel"}},
    {"modes", 1, {"Menu/ModePanel"}, {"Menu/InappPanel", "Menu/MainMenuPanel"}},
    {"menu loading", 1, {"Menu/ModePanel", "Menu/Loading"}, {"Menu/InappPanel", "Menu/MainMenuPanel"}},
    {"menu loading ad", 1, {"Menu/LoadingAds"}, {"Menu/InappPanel"}},
    {"hud", 2, {}, {}},
    {"hud, everything shown", 2, Hud({"Hud/WarningPanel"}), {}},
    {"pause", 2, Hud({"Hud/PausePanel"}), {}},
    {"fail", 2, Hud({"Hud/FailPanel"}), {}},
    {"hunger", 2, Hud({"Hud/HungerPanel", "Hud/WarningPanel"}), {}},
    {"complete", 2, Hud({"Hud/CompletePanel"}), {}},
    {"ad break", 2, Hud({"Hud/AdBreakOverlay"}), {}},
    {"ad break panel", 2, Hud({"Hud/AdBreakPanel"}), {}},
    {"hud loading", 2, Hud({"Hud/PausePanel", "Hud/LoadingPanel"}), {}},
    {"hud ad loading", 2, Hud({"Hud/AdLoadingPanel"}), {}},
};

const Size kSizes[] = {{1280, 720}, {800, 600}, {2560, 1440}};
// The virtual stick's corner of the HUD at 1280 x 720, bottom left, with a margin.
const Rect kStickRoom{0, 0, 280, 280};

class UiLayoutStick : public EngineTest {};

class UiLayout : public EngineTest, public ::testing::WithParamInterface<State> {
 protected:
  void Enter(const State& s) {
    ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
    engine().LoadScene(s.scene);
    Frames(2);
    ASSERT_EQ(engine().activeSceneIndex(), s.scene);
    for (const std::string& path : s.on) {
      Ref<GameObject> g = At(path);
      ASSERT_TRUE(g) << path;
      g->SetActive(true);
    }
    for (const std::string& path : s.off) {
      Ref<GameObject> g = At(path);
      ASSERT_TRUE(g) << path;
      g->SetActive(false);
    }
    for (const std::string& path : s.on) EXPECT_TRUE(At(path)->activeInHierarchy()) << path << " stays up";
  }

  static ::testing::AssertionResult OnScreen(const GameObject& g, const Size& screen) {
    auto ui = g.GetComponent<UiRect>();
    if (!ui) return ::testing::AssertionFailure() << g.path() << " has no UiRect";
    const Rect r = ui->screenRect();
    if (!(r.width > 0 && r.height > 0))
      return ::testing::AssertionFailure() << g.path() << " is " << r.width << " x " << r.height;
    if (r.x < 0 || r.y < 0 || r.x + r.width > screen.width || r.y + r.height > screen.height)
      return ::testing::AssertionFailure() << g.path() << " runs off the screen: (" << r.x << ", " << r.y << ") "
                                           << r.width << " x " << r.height;
    return ::testing::AssertionSuccess();
  }

  static bool Within(const GameObject& g, const GameObject& ancestor) {
    for (const Transform* t = &g.transform(); t; t = t->parent())
      if (&t->gameObject() == &ancestor) return true;
    return false;
  }

  // Each usable button is the one a tap at its centre presses, unless a panel shown over it keeps
  // the tap by its background; never does another button lie over it. The buttons of the panel a
  // state brings up last (or of the whole scene, when it brings none up) are never covered.
  void ExpectLaidOut(const State& s, const Size& screen) {
    engine().SetScreenSize(screen.width, screen.height);
    const Ref<GameObject> front = s.on.empty() ? Ref<GameObject>{} : At(s.on.back());
    for (const Ref<Button>& b : engine().FindObjectsOfType<Button>()) {
      if (!b->usable()) continue;
      const GameObject& g = b->gameObject();
      EXPECT_TRUE(OnScreen(g, screen));
      auto label = g.GetComponent<Text>();
      EXPECT_TRUE(label && !label->plainText().empty()) << g.path() << " has no label";
      auto ui = g.GetComponent<UiRect>();
      if (!ui) continue;
      const Vec2 centre = ui->screenRect().center();
      const Ref<Button> hit = UiSystem::ButtonAt(centre);
      if (hit == b) continue;
      const Ref<GameObject> over = UiSystem::TargetAt(centre);
      const bool inFront = !front || Within(g, *front);
      const bool coveredByAPanel = !hit && over && !over->GetComponent<Selectable>() && !Within(g, *over);
      EXPECT_TRUE(coveredByAPanel && !inFront)
          << g.path() << " lies under " << (hit ? hit->gameObject().path() : over ? over->path() : "nothing");
    }
    for (const Ref<Text>& t : engine().FindObjectsOfType<Text>())
      if (t->isActiveAndEnabled()) {
        EXPECT_TRUE(OnScreen(t->gameObject(), screen));
      }
    for (const Ref<Slider>& s : engine().FindObjectsOfType<Slider>())
      if (s->isActiveAndEnabled()) {
        EXPECT_TRUE(OnScreen(s->gameObject(), screen));
      }
  }

  // A thumb on the stick must not press a button.
  void ExpectStickRoomFree() {
    engine().SetScreenSize(1280, 720);
    for (const Ref<Button>& b : engine().FindObjectsOfType<Button>()) {
      auto ui = b->GetComponent<UiRect>();
      if (!b->usable() || !ui) continue;
      const Rect r = ui->screenRect();
      const bool clear = r.x >= kStickRoom.x + kStickRoom.width || r.y >= kStickRoom.y + kStickRoom.height ||
                         r.x + r.width <= kStickRoom.x || r.y + r.height <= kStickRoom.y;
      EXPECT_TRUE(clear) << b->gameObject().path() << " lies in the stick's corner";
    }
  }
};

TEST_P(UiLayout, EveryButtonShownIsOnScreenLabelledAndTheTopmostAtItsCentre) {
  Enter(GetParam());
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    ExpectLaidOut(GetParam(), size);
  }
  if (GetParam().scene == 2) ExpectStickRoomFree();
}

// The stick sits in its corner and takes a thumb there, unless a panel is up over the HUD.
TEST_F(UiLayoutStick, TheHudsStickTakesAThumbInItsCornerUnlessAPanelIsUp) {
  ASSERT_TRUE(SceneFiles::LoadBuildList(engine()));
  engine().LoadScene(2);
  Frames(2);
  engine().SetScreenSize(1280, 720);
  const Ref<GameObject> stick = At("Hud/Stick");
  ASSERT_TRUE(stick && stick->GetComponent<TouchStick>() && stick->GetComponent<UiRect>());
  const Rect r = stick->GetComponent<UiRect>()->screenRect();
  EXPECT_GE(r.x, kStickRoom.x);
  EXPECT_GE(r.y, kStickRoom.y);
  EXPECT_LE(r.x + r.width, kStickRoom.x + kStickRoom.width);
  EXPECT_LE(r.y + r.height, kStickRoom.y + kStickRoom.height);
  EXPECT_EQ(UiSystem::TappedAt<TouchStick>(r.center()), stick->GetComponent<TouchStick>());
  for (const char* panel : {"Hud/PausePanel", "Hud/FailPanel", "Hud/LoadingPanel"}) {
    At(panel)->SetActive(true);
    EXPECT_FALSE(UiSystem::TappedAt<TouchStick>(r.center())) << panel << " is up";
    At(panel)->SetActive(false);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, UiLayout, ::testing::ValuesIn(kStates), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    else if (c == ' ') name += '_';
  }
  return name;
});

}  // namespace
