// The ad test panel: its immediate-mode layout (area, scroll view, two columns of 300 x 70
// buttons), the shared bold black button style it leaves behind, what each button asks of the ad
// manager, and the rewarded test button's one error line.
#include "game/ads/ads_world.h"
#include "game/ads/placements/demo_ui.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// The kinds MakeReady(), shows() and id() are asked about in these tests, shortened because nearly
// every test names one.
constexpr Unit kI = Unit::Interstitial;
constexpr Unit kRV = Unit::Rewarded;
// The trailing space belongs to the text: Lines() compares whole lines, so without it no line
// would match and the count would stay 0.
constexpr const char* kRewardLine = "Get Reward 11111111111111111111 ";

// Draws one button of its own after the panel has drawn, to see the skin the panel left.
class LaterButton : public Behaviour {
  WH_COMPONENT(LaterButton, Behaviour)
 public:
  // The button is given no style of its own, so it is drawn with whatever the shared skin holds at
  // that moment.
  void OnGUI() override { Gui::Button("Later"); }
};
WH_REGISTER_COMPONENT(LaterButton)

class TestPanel : public AdsWorld {
 protected:
  // Puts the panel on a staged scene, so it is complete before the commit starts it. The ad
  // manager, when wanted, is built first, and its mediation settings are filled in by the
  // callback.
  void BuildPanel(bool withManager = true) {
    if (withManager) {
      Build({}, [](AdsManager& m) {
        m.Maxmediation.isShowBanner = true;
        m.Maxmediation.isShowBanner2 = false;
        // The app-open case marks this id as ready and expects a show for it, so it must not be
        // empty. An id that is already set is kept.
        if (m.Maxmediation.ApplovinAppOpen.empty()) m.Maxmediation.ApplovinAppOpen = "test-app-open";
      });
    } else {
      // Build() does not run on this path, so the sandbox gets its setting here directly.
      sandbox().SetSettings({.autoplay = false});
    }
    auto scene = Stage();
    panel = scene.Object("DevPanel").AddComponent<DemoUi>();
    scene.Commit();
  }

  // Presses a button in the next pass; true when the panel drew it as clicked.
  bool Press(const std::string& label) {
    // The press is only queued here. The panel sees it when the next frame draws, and the drawn
    // item then tells whether it was taken. A label the panel did not draw gives false instead of
    // failing inside the helper.
    Gui::PressButton(label);
    Frames(1);
    const GuiItem* b = Gui::lastPass().Find(GuiKind::Button, label);
    return b && b->clicked;
  }
  // Counts exact matches of level and text, each comparison adding 0 or 1. Log::Count takes a
  // level alone, so the reward tests use both to show that no other error came with the line.
  static size_t Lines(LogLevel level, const std::string& text) {
    size_t n = 0;
    for (const auto& l : Log::Captured()) n += l.level == level && l.text == text;
    return n;
  }

  Ref<DemoUi> panel;
};

// In drawing order: the first three make the left column, the last three the right one. The layout
// test works out each button's place from its index here.
const char* const kLabels[] = {"Show Banner",       "Show MediumBanner", "Show Interstitial",
                               "Show Reward Interstitial", "Show Rewarded", "Show OpenApp"};

// ---- layout ----------------------------------------------------------------------------------------

struct ScreenCase {
  const char* name;
  int width, height;
};
class PanelLayout : public TestPanel, public testing::WithParamInterface<ScreenCase> {};
TEST_P(PanelLayout, TwoColumnsOfButtonsInAnAreaAtTheMargin) {
  const ScreenCase& c = GetParam();
  // The size is set before the panel exists, so its first pass already lays out for this screen.
  engine().SetScreenSize(c.width, c.height);
  BuildPanel();
  Frames(1);
  const GuiPass& pass = Gui::lastPass();
  std::vector<GuiKind> kinds;
  for (const auto& i : pass.items) kinds.push_back(i.kind);
  using K = GuiKind;
  // Items are listed as they are opened, with no entry for the end of a group. The second Vertical
  // therefore follows the third Space directly, and a Space comes after each button, the last of a
  // column too.
  EXPECT_THAT(kinds, ElementsAre(K::Area, K::ScrollView, K::Horizontal, K::Vertical, K::Button, K::Space, K::Button,
                                 K::Space, K::Button, K::Space, K::Vertical, K::Button, K::Space, K::Button, K::Space,
                                 K::Button, K::Space));

  const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
  // Only the width gives up the 200 margin on both sides. The height stays the full screen, so at
  // 1920 x 1080 the area is 1520 x 1080 and reaches 200 below the bottom edge.
  EXPECT_EQ(pass.Find(K::Area)->rect, (Rect{200, 200, w - 400, h}));
  EXPECT_EQ(pass.Find(K::ScrollView)->rect, (Rect{200, 200, w, h})) << "the view is as large as the screen";

  std::vector<std::string> labels;
  for (const GuiItem* b : pass.All(K::Button)) labels.push_back(b->label);
  EXPECT_THAT(labels, ElementsAreArray(kLabels));
  const auto buttons = pass.All(K::Button);
  for (size_t i = 0; i < buttons.size(); ++i) {
    // A row is 75 high, the 70 of a button plus the 5 of its space, and the second column starts
    // one button width, 300, to the right. Index 4, "Show Rewarded", is row 1 of that column: x
    // 500, y 275.
    const float x = i < 3 ? 200 : 500, y = 200 + 75 * static_cast<float>(i % 3);
    EXPECT_EQ(buttons[i]->rect, (Rect{x, y, 300, 70})) << buttons[i]->label;
    EXPECT_EQ(buttons[i]->style.fontSize, 25) << buttons[i]->label;
    EXPECT_TRUE(buttons[i]->style.bold) << buttons[i]->label;
    EXPECT_EQ(buttons[i]->style.textColor, (Color{0, 0, 0, 1})) << buttons[i]->label;
  }
  for (const GuiItem* s : pass.All(K::Space)) EXPECT_EQ(s->rect.height, 5);
}
const ScreenCase kScreens[] = {{"FullHd", 1920, 1080}, {"Hd", 1280, 720}};
INSTANTIATE_TEST_SUITE_P(Screens, PanelLayout, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<ScreenCase>& i) { return std::string(i.param.name); });

TEST_F(TestPanel, TheBoldBlackStyleIsTheSharedSkinsForLaterButtons) {
  BuildPanel();
  // Added after the panel was committed. It sets no style, so bold black text at size 25 can only
  // have come from the skin.
  Make("Later").AddComponent<LaterButton>();
  Frames(2);
  EXPECT_EQ(Gui::skin().button.fontSize, 25);
  const GuiItem* later = Gui::lastPass().Find(GuiKind::Button, "Later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->style.fontSize, 25);
  EXPECT_TRUE(later->style.bold);
  EXPECT_EQ(later->style.textColor, (Color{0, 0, 0, 1}));
}

// On a screen smaller than the buttons the scroll view scrolls, and keeps its place between passes.
TEST_F(TestPanel, TheScrollPositionIsCarriedFromPassToPass) {
  engine().SetScreenSize(400, 200);
  BuildPanel();
  // Across, 600 of content in a 400 view leaves 200 to scroll, so 50 stands. Down, three rows of
  // 75 make 225 in a 200 view, so 50 is cut to 25. The first button then moves from (200, 200) to
  // (150, 175).
  panel->scrollPosition = {50, 50};
  Frames(2);
  EXPECT_EQ(panel->scrollPosition, (Vec2{50, 25})) << "held within the 600 x 225 of buttons";
  EXPECT_EQ(Gui::lastPass().Find(GuiKind::Button, "Show Banner")->rect, (Rect{150, 175, 300, 70}));
}

// ---- the buttons -----------------------------------------------------------------------------------

struct ButtonCase {
  const char* label;
  std::vector<std::string> calls;  // MAX view calls and shows ("show Interstitial"), in order
};
class PanelButton : public TestPanel, public testing::WithParamInterface<ButtonCase> {};
TEST_P(PanelButton, AsksTheAdManagerForItsFormat) {
  const ButtonCase& c = GetParam();
  BuildPanel();
  // Each format is given an ad before the press, so a button that shows nothing cannot owe it to a
  // missing ad.
  sandbox().FireMax(AdKind::MRec, MaxEvent::Loaded, ads->Maxmediation.ApplovinMRecId);
  Frames(1);
  MakeReady(kI);
  MakeReady(kRV);
  sandbox().SetMaxReady(ads->Maxmediation.ApplovinAppOpen, true);
  // Setting up may already have made view calls, requests and log lines. The counts taken here let
  // the checks below look only at what the press added.
  const size_t views = sandbox().maxViewCalls().size(), shown = sandbox().shows().size();
  const int requests = sandbox().requestCount(AdNetwork::Max, id(kRV));
  const size_t lines = Log::Captured().size();

  ASSERT_TRUE(Press(c.label));
  std::vector<std::string> calls;
  const auto& v = sandbox().maxViewCalls();
  // View calls are gathered before shows, so the order between the two lists is lost. That does no
  // harm while a case expects at most one call in all.
  for (size_t i = views; i < v.size(); ++i) calls.push_back(v[i].call);
  const auto& s = sandbox().shows();
  for (size_t i = shown; i < s.size(); ++i) calls.push_back(std::string("show ") + sdk::KindName(s[i].kind));
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(pendingReward(), std::string(c.label) == "Show Rewarded");
  // The press itself must not ask for another rewarded ad.
  EXPECT_EQ(sandbox().requestCount(AdNetwork::Max, id(kRV)), requests);
  EXPECT_EQ(Log::Captured().size(), lines) << "nothing is logged";
}
// "Show Reward Interstitial" has an empty list on purpose: the button is drawn and takes the
// press, yet no ad call follows.
const ButtonCase kButtons[] = {
    {"Show Banner", {"ShowBanner"}},
    {"Show MediumBanner", {"ShowMRec"}},
    {"Show Interstitial", {"show Interstitial"}},
    {"Show Reward Interstitial", {}},
    {"Show Rewarded", {"show Rewarded"}},
    {"Show OpenApp", {"show AppOpen"}},
};
INSTANTIATE_TEST_SUITE_P(Labels, PanelButton, testing::ValuesIn(kButtons),
                         [](const testing::TestParamInfo<ButtonCase>& i) {
                           // Test names may not hold spaces, so "Show OpenApp" becomes
                           // "ShowOpenApp".
                           std::string name;
                           for (char ch : std::string(i.param.label))
                             if (ch != ' ') name += ch;
                           return name;
                         });

TEST_F(TestPanel, WithoutAnAdManagerTheButtonsAreDrawnAndDoNothing) {
  BuildPanel(false);
  // Press() is true only for a button drawn as clicked, so this covers the drawing and the press.
  // The empty sandbox lists below cover the rest.
  for (const char* label : kLabels) EXPECT_TRUE(Press(label)) << label;
  EXPECT_TRUE(sandbox().maxViewCalls().empty());
  EXPECT_TRUE(sandbox().shows().empty());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

struct RewardCase {
  const char* name;
  bool rewarded;
  // How many times the reward line is expected, which is also the expected number of errors in
  // all.
  size_t lines;
};
class RewardedButton : public TestPanel, public testing::WithParamInterface<RewardCase> {};
TEST_P(RewardedButton, WritesItsErrorLineOnceWhenTheRewardIsDelivered) {
  BuildPanel();
  MakeReady(kRV);
  ASSERT_TRUE(Press("Show Rewarded"));
  // One more frame with the ad still open, so a line written on showing and not on the reward
  // would be caught.
  Frames(1);
  EXPECT_EQ(Lines(LogLevel::Error, kRewardLine), 0u) << "nothing before the reward";
  ASSERT_TRUE(sandbox().Finish(AdNetwork::Max, id(kRV), GetParam().rewarded));
  // Several frames, so that a line repeated after the reward would push the count past 1.
  Frames(5);
  EXPECT_EQ(Lines(LogLevel::Error, kRewardLine), GetParam().lines);
  EXPECT_EQ(Log::Count(LogLevel::Error), GetParam().lines) << "no other error line";
}
const RewardCase kRewardCases[] = {{"WatchedToTheReward", true, 1}, {"ClosedEarly", false, 0}};
INSTANTIATE_TEST_SUITE_P(Ends, RewardedButton, testing::ValuesIn(kRewardCases),
                         [](const testing::TestParamInfo<RewardCase>& i) { return std::string(i.param.name); });

TEST_F(TestPanel, LoadsFromASceneFile) {
  const char* json = R"({ "objects": [
    { "name": "DevPanel", "components": [ { "component": "DemoUi" } ] }
  ] })";
  sandbox().SetSettings({.autoplay = false});
  LoadSceneText(json, "dev.json");
  Frames(1);
  // One for each entry of kLabels.
  EXPECT_EQ(Gui::lastPass().All(GuiKind::Button).size(), 6u);
  EXPECT_TRUE(Press("Show Interstitial")) << "drawn and pressed without an ad manager";
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
