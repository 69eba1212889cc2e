// The ad holders and interstitial triggers: banner and medium-rectangle holders following their
// object's active state, ShowInter on every enable, Show_Admob_InterstitialAd only after an enable
// with a manager found, and the inert members of the family.
#include "game/ads/ads_world.h"
#include "game/ads/placements/admob_native_ad_call.h"
#include "game/ads/placements/banner_adz.h"
#include "game/ads/placements/load_interstitial.h"
#include "game/ads/placements/logging.h"
#include "game/ads/placements/show_admob_interstitial_ad.h"
#include "game/ads/placements/show_inter.h"
#include "game/ads/placements/show_medium_rectangle.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace engine;
using namespace game;
using namespace ads_testing;
using sdk::MaxViewCall;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Holder and trigger components are staged on objects that the tests switch on and off, and their
// effect is read from the sandbox's log of MAX view calls and from the show counts. The manager is
// normally built first, since a trigger created before it never gets hold of it. Each banner test
// marks the end of the call log just before a switch and compares what was appended after it. One
// test stages the components with no manager, and another loads them from scene data.
constexpr Unit kI = Unit::Interstitial;

class Holders : public AdsWorld {
 protected:
  // The ad manager with both MAX banners and a loaded medium rectangle, or no manager at all.
  void BuildManager(bool withManager = true) {
    // Build is skipped here, so tests that choose this path keep away from mrec, b1 and b2, which
    // read their ids through ads.
    if (!withManager) {
      sandbox().SetSettings({.autoplay = false});
      return;
    }
    // Both banner switches are set on the manager during Build, so a banner holder must address
    // two views, not one.
    Build({}, [](AdsManager& m) {
      m.Maxmediation.isShowBanner = true;
      m.Maxmediation.isShowBanner2 = true;
    });
    // The loaded event is fired by hand, since the medium rectangle must count as ready before a
    // holder can show it.
    sandbox().FireMax(AdKind::MRec, MaxEvent::Loaded, mrec());
    Frames(1);
    ASSERT_TRUE(ads->IsMediumBannerReady());
  }
  // A holder object staged inactive, so a test switches it on as a scene would.
  template <typename T>
  Ref<T> Holder(const std::function<void(T&)>& configure = {}) {
    auto scene = Stage();
    GameObject& g = scene.Object("Holder", {.active = false});
    Ref<T> h = g.AddComponent<T>();
    // The configuration runs before the commit and while the object is inactive, so the fields are
    // set before the component's first enable reads them.
    if (configure) configure(*h);
    scene.Commit();
    holder = g;
    return h;
  }

  std::string mrec() const { return ads->Maxmediation.ApplovinMRecId; }
  std::string b1() const { return ads->Maxmediation.ApplovinBannerId_1; }
  std::string b2() const { return ads->Maxmediation.ApplovinBannerId_2; }
  // The mark is an index into the growing call log. Take it right before the action under test, or
  // calls from the setup count too.
  static size_t Mark() { return sandbox().maxViewCalls().size(); }
  static std::vector<MaxViewCall> CallsSince(size_t mark) {
    const auto& all = sandbox().maxViewCalls();
    // Returns a copy of the calls from the mark to the end, so a later call can't change a result
    // already taken.
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
  }

  Ref<GameObject> holder;
};

// ---- banner holders --------------------------------------------------------------------------------

TEST_F(Holders, ABannerHolderShowsTheBannersOnEnableAndHidesThemOnDisable) {
  BuildManager();
  Holder<BannerAdz>();
  size_t mark = Mark();
  holder->SetActive(true);
  // ElementsAre checks order and number as well: the first banner, then the second, and no other
  // view call.
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"ShowBanner", b1()}, MaxViewCall{"ShowBanner", b2()}));
  EXPECT_TRUE(sandbox().maxView(b1())->visible);
  mark = Mark();
  holder->SetActive(false);
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"HideBanner", b1()}, MaxViewCall{"HideBanner", b2()}));
  EXPECT_FALSE(sandbox().maxView(b1())->visible);
  mark = Mark();
  holder->SetActive(true);
  EXPECT_EQ(CallsSince(mark).size(), 2u) << "every activation shows again";
}

struct MediumCase {
  const char* name;
  bool isShowMedium;
};
class MediumHolder : public Holders, public testing::WithParamInterface<MediumCase> {};
TEST_P(MediumHolder, ShowsOnlyWhenAskedButAlwaysHides) {
  BuildManager();
  // The flag has to be set through the configure step, because the holder acts on it when it is
  // enabled.
  Holder<ShowMediumRectangle>([](ShowMediumRectangle& h) { h.IsShowMedium = GetParam().isShowMedium; });
  size_t mark = Mark();
  holder->SetActive(true);
  if (GetParam().isShowMedium) {
    EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"ShowMRec", mrec()}));
  } else {
    EXPECT_THAT(CallsSince(mark), IsEmpty());
  }
  EXPECT_EQ(sandbox().maxView(mrec())->visible, GetParam().isShowMedium);
  mark = Mark();
  holder->SetActive(false);
  // The hide is expected even with IsShowMedium clear, when this holder never showed the
  // rectangle.
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"HideMRec", mrec()}));
}
const MediumCase kMediumCases[] = {{"IsShowMediumSet", true}, {"IsShowMediumClear", false}};
INSTANTIATE_TEST_SUITE_P(Flag, MediumHolder, testing::ValuesIn(kMediumCases),
                         [](const testing::TestParamInfo<MediumCase>& i) { return std::string(i.param.name); });

// ---- interstitial triggers -------------------------------------------------------------------------

TEST_F(Holders, ShowInterAsksForTheInterstitialOnEveryEnable) {
  BuildManager();
  MakeReady(kI);
  Holder<ShowInter>();
  holder->SetActive(true);
  EXPECT_EQ(shows(kI), 1);
  // The first ad is closed and a new one made ready before the second enable, so a count of 2 can
  // only come from the trigger asking again.
  Close(kI);
  MakeReady(kI);
  holder->SetActive(false);
  holder->SetActive(true);
  EXPECT_EQ(shows(kI), 2);
}

struct TriggerCase {
  const char* name;
  bool managerFirst;    // the manager exists when the trigger is created
  bool enabledBefore;   // the trigger was enabled before ShowInterStitial
  bool shows;
};
class AdmobTrigger : public Holders, public testing::WithParamInterface<TriggerCase> {};
TEST_P(AdmobTrigger, ShowInterStitialNeedsAnEnableWithAManagerFound) {
  const TriggerCase& c = GetParam();
  Ref<Show_Admob_InterstitialAd> trigger;
  if (c.managerFirst) BuildManager();
  {
    auto scene = Stage();
    trigger = scene.Object("Trigger").AddComponent<Show_Admob_InterstitialAd>();
    // Disabling it before the commit keeps creation and first enable apart, so the table can place
    // the manager before or after creation.
    trigger->SetEnabled(false);  // created, not yet enabled
    scene.Commit();
  }
  if (!c.managerFirst) BuildManager();
  MakeReady(kI);
  if (c.enabledBefore) trigger->SetEnabled(true);
  trigger->ShowInterStitial();
  // Go records that an enable found a manager, and ShowInterStitial shows an ad only with it set.
  EXPECT_EQ(trigger->Go, c.shows);
  EXPECT_EQ(shows(kI), c.shows ? 1 : 0);
  // This counts the shows of all networks, so a show through another one would be caught even
  // though the MAX count is right.
  EXPECT_EQ(sandbox().shows().size(), c.shows ? 1u : 0u) << "MAX's interstitial, never AdMob's";
}
// In ManagerCameLater the trigger is created first, then the manager, and then the trigger is
// enabled. Go still stays false, so the manager is looked up at creation and not again on enable.
const TriggerCase kTriggerCases[] = {
    {"NeverEnabled", true, false, false},
    {"EnabledWithAManager", true, true, true},
    {"ManagerCameLater", false, true, false},
};
INSTANTIATE_TEST_SUITE_P(Go, AdmobTrigger, testing::ValuesIn(kTriggerCases),
                         [](const testing::TestParamInfo<TriggerCase>& i) { return std::string(i.param.name); });

// ---- without an ad manager -------------------------------------------------------------------------

TEST_F(Holders, WithoutAnAdManagerEveryHolderAndTriggerDoesNothing) {
  BuildManager(false);
  auto scene = Stage();
  GameObject& g = scene.Object("Holders", {.active = false});
  g.AddComponent<BannerAdz>();
  g.AddComponent<ShowMediumRectangle>()->IsShowMedium = true;
  g.AddComponent<ShowInter>();
  Ref<Show_Admob_InterstitialAd> trigger = g.AddComponent<Show_Admob_InterstitialAd>();
  scene.Commit();
  // One activation enables all the components at once, and the later deactivation runs their hide
  // paths, again with no manager to call.
  g.SetActive(true);
  trigger->ShowInterStitial();
  g.SetActive(false);
  Frames(2);
  EXPECT_THAT(sandbox().maxViewCalls(), IsEmpty());
  EXPECT_THAT(sandbox().shows(), IsEmpty());
  EXPECT_FALSE(trigger->Go);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// ---- the inert members -----------------------------------------------------------------------------

TEST_F(Holders, LoadInterstitialTakesOnlyItsOwnObjectsManager) {
  BuildManager();
  Ref<LoadInterstitial> own = ads->gameObject().AddComponent<LoadInterstitial>();
  // A manager exists in the world but not on this object, so mediation must stay empty: the lookup
  // does not search beyond its own object.
  Ref<LoadInterstitial> elsewhere = Make("Elsewhere").AddComponent<LoadInterstitial>();
  EXPECT_TRUE(own->mediation == ads);
  EXPECT_FALSE(elsewhere->mediation);
  Frames(2);
  EXPECT_THAT(sandbox().shows(), IsEmpty());
}

TEST_F(Holders, LoggingWritesTheMessageToTheEngineLog) {
  Logging::Log("native panel ready");
  EXPECT_TRUE(Logged(LogLevel::Info, "native panel ready"));
}

TEST_F(Holders, LoadFromASceneFile) {
  BuildManager();
  // The ad must be ready before the scene loads, because ShowInter asks for it as soon as its
  // object becomes active.
  MakeReady(kI);
  const char* json = R"({ "objects": [
    { "name": "Menu", "components": [ { "component": "BannerAdz" },
        { "component": "ShowMediumRectangle", "IsShowMedium": true }, { "component": "ShowInter" },
        { "component": "Show_Admob_InterstitialAd" } ] },
    { "name": "Native", "components": [ { "component": "AdmobNativeAdCall", "adUnitId": "native-unit",
        "requestTimer": 30, "adPanel": "Native" } ] },
    { "name": "Log", "components": [ { "component": "Logging" } ] }
  ] })";
  // Loading a scene keeps the persistent manager and ends the test world's other objects.
  engine().SetBuildList({{"menu.json", [json](Engine& e, StagedScene& s, std::string& error) {
                            return SceneFiles::ReadScene(e, json, "menu.json", s, error);
                          }}});
  // The mark is taken before the load, since the holders make their view calls while the scene
  // comes up.
  const size_t mark = Mark();
  SceneManager::LoadScene(0);
  Frames(1);
  // The manager must have survived the load, as the ids compared below are read through it.
  ASSERT_TRUE(AdsManager::instance);
  Ref<GameObject> menu = engine().Find("Menu");
  ASSERT_TRUE(menu);
  // The calls follow the order of the components in the scene data: the banner holder's two, then
  // the medium rectangle.
  EXPECT_THAT(CallsSince(mark), ElementsAre(MaxViewCall{"ShowBanner", b1()}, MaxViewCall{"ShowBanner", b2()},
                                            MaxViewCall{"ShowMRec", mrec()}));
  EXPECT_EQ(shows(kI), 1);
  EXPECT_TRUE(menu->GetComponent<Show_Admob_InterstitialAd>()->Go);
  const auto native = engine().Find("Native")->GetComponent<AdmobNativeAdCall>();
  EXPECT_EQ(native->adUnitId, "native-unit");
  EXPECT_FLOAT_EQ(native->requestTimer, 30);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
