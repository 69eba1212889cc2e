// The remote switches: construction values before anything set them, scene values copied at
// creation, a later component taking over, and switches that outlive the component's scene.
#include "game/services/remote_setting.h"

#include "game/ads/ads_manager.h"

#include "support/engine_fixture.h"
#include "game/services/switches.h"

#include <ostream>
#include <string>

using namespace engine;
using game::RemoteSetting;
using game::RemoteSwitches;
using testing_support::EngineTest;

namespace {

using services_testing::ExpectSwitches;
using services_testing::Switches;

// Build stages one component, fills its own fields through Set and commits the scene. The tests
// then compare the record that RemoteSetting::instance() hands out, not the component's fields.
class Remote : public EngineTest {
 protected:
  // Copies field by field because Switches is a separate struct. A switch added there needs a line
  // here too, or the scene value never reaches the component.
  static void Set(RemoteSetting& r, const Switches& v) {
    r.Adon = v.Adon;
    r.AdmobBanner = v.AdmobBanner;
    r.AdmobAppOpen = v.AdmobAppOpen;
    r.MainMenuAdsOne = v.MainMenuAdsOne;
    r.MainMenuAdsTwo = v.MainMenuAdsTwo;
    r.longtimead = v.longtimead;
  }
  // A RemoteSetting with these scene values, created as a scene creates it.
  Ref<RemoteSetting> Build(const Switches& v, const std::string& name = "Remote") {
    auto scene = Stage();
    Ref<RemoteSetting> r = scene.Object(name).AddComponent<RemoteSetting>();
    // The fields are filled while the scene is still staged, so they are in place when Commit
    // creates the component and its values are copied into the record.
    Set(*r, v);
    scene.Commit();
    return r;
  }
};

TEST_F(Remote, BeforeAnyComponentTheSwitchesReadAsConstructed) {
  EXPECT_FALSE(RemoteSetting::HasInstance());
  // HasInstance() is false here and yet instance() is not null, so a reader needs no null check
  // before a component exists. The empty braces below expect all five switches off and longtimead
  // at 0.
  ASSERT_NE(RemoteSetting::instance(), nullptr);
  ExpectSwitches(*RemoteSetting::instance(), {});
}

struct SceneCase {
  const char* name;
  Switches scene;
};
// GoogleTest finds this overload by its name and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }
class RemoteScene : public Remote, public testing::WithParamInterface<SceneCase> {};

TEST_P(RemoteScene, CreationCopiesTheSceneValues) {
  Ref<RemoteSetting> r = Build(GetParam().scene);
  ASSERT_TRUE(RemoteSetting::HasInstance());
  // Compares addresses: instance() is the component's own record, not a second copy of it.
  EXPECT_EQ(RemoteSetting::instance(), r->switches().get());
  ExpectSwitches(*RemoteSetting::instance(), GetParam().scene);
}

// The names become test name suffixes, so they must be unique and hold no spaces. Designated
// values must follow the field order of Switches; fields left out stay false or 0.
const SceneCase kScenes[] = {
    {"NoValuesMeansAdsOff", {}},
    {"AllSet", {true, true, true, true, true, 45}},
    {"MenuSwitchesApart", {.Adon = true, .MainMenuAdsTwo = true, .longtimead = 90}},
};
INSTANTIATE_TEST_SUITE_P(Scene, RemoteScene, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<SceneCase>& i) { return std::string(i.param.name); });

TEST_F(Remote, ALaterComponentTakesOverAndLeavesTheEarlierRecordAlone) {
  Ref<RemoteSetting> first = Build({.Adon = true, .longtimead = 60});
  Ref<RemoteSetting> second = Build({.MainMenuAdsOne = true, .longtimead = 30}, "Remote2");
  EXPECT_EQ(RemoteSetting::instance(), second->switches().get());
  // Adon is left out and so expected false, which shows that the first component's true did not
  // carry over into the new record.
  ExpectSwitches(*RemoteSetting::instance(), {.MainMenuAdsOne = true, .longtimead = 30});
  ExpectSwitches(*first->switches(), {.Adon = true, .longtimead = 60});
}

TEST_F(Remote, TheSwitchesOutliveTheComponentsScene) {
  Ref<RemoteSetting> component;
  engine().SetBuildList({{"start",
                          [&component](Engine& e, StagedScene& s, std::string&) {
                            testing_support::SceneBuilder scene(e);
                            component = scene.Object("Remote").AddComponent<RemoteSetting>();
                            component->Adon = true;
                            component->longtimead = 60;
                            scene.MoveTo(s);
                            return true;
                          }},
                         {"menu", [](Engine&, StagedScene&, std::string&) { return true; }}});
  engine().LoadScene(0);
  Frames(1);
  // Keeps the record's address, so the checks after the scene change can tell the same record from
  // an equal one.
  RemoteSwitches* live = RemoteSetting::instance();
  ASSERT_TRUE(component);

  // The menu scene creates nothing, so no other component can take the record over.
  engine().LoadScene(1);
  Frames(2);
  EXPECT_FALSE(component) << "the component went with its scene";
  EXPECT_EQ(RemoteSetting::instance(), live);
  EXPECT_TRUE(RemoteSetting::instance()->Adon);
  EXPECT_EQ(RemoteSetting::instance()->longtimead, 60);

  // A fetch that completes late writes through instance(); later readers see it.
  RemoteSetting::instance()->Adon = false;
  RemoteSetting::instance()->longtimead = 15;
  Frames(2);
  ExpectSwitches(*RemoteSetting::instance(), {.longtimead = 15});

  // The start scene's builder runs again. Its true and 60 differ from the late-written false and
  // 15, so the last check shows a fresh copy of the scene values.
  engine().LoadScene(0);
  Frames(1);
  EXPECT_NE(RemoteSetting::instance(), live) << "the scene's new component takes over";
  ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .longtimead = 60});
}

TEST_F(Remote, LoadsFromASceneFile) {
  // Remote names the object Ads before the file has listed it, so the reference must resolve
  // whatever the order. AdmobBanner and MainMenuAdsTwo are left out and expected false.
  LoadSceneText(R"({ "objects": [ { "name": "Remote", "components": [ { "component": "RemoteSetting",
      "adsManager": "Ads", "Adon": true, "AdmobAppOpen": true, "MainMenuAdsOne": true, "longtimead": 25 } ] },
      { "name": "Ads", "components": [ { "component": "AdsManager" } ] } ] })",
                "start.json");
  ASSERT_TRUE(RemoteSetting::HasInstance());
  EXPECT_TRUE(RemoteSetting::instance()->adsManager == game::AdsManager::instance);
  // The equality above would also hold if both sides were null; this rules that out.
  EXPECT_TRUE(RemoteSetting::instance()->adsManager);
  ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .AdmobAppOpen = true, .MainMenuAdsOne = true, .longtimead = 25});
}

}  // namespace
