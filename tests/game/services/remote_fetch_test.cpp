// The remote configuration fetch: the start-up on the first frame (services core, then the
// handler, then one fetch), the origin lines, the switches and the two preferences every fetch
// writes, the ad manager it reaches, and fetches that outlive the component's scene.
#include "game/ads/ads_manager.h"
#include "game/services/remote_setting.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "sdk/remoteconfig/remote_config_control.h"
#include "support/engine_fixture.h"
#include "game/services/switches.h"
#include "support/run_process.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace engine;
using game::AdsManager;
using game::RemoteSetting;
using game::RemoteSwitches;
using sdk::remoteconfig::ConfigOrigin;
using sdk::remoteconfig::RemoteConfigSandbox;
using sdk::remoteconfig::Values;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::SceneBuilder;
namespace fs = std::filesystem;

namespace {

// Every fetch writes this at Error level although nothing has failed. The tests therefore count it
// as a sign that a handler ran, and OtherErrors filters out exactly this text.
const char* const kAdsInitialize = "Ads Initialize ............................";
const char* const kNoManager = "RemoteSetting: no ad manager is running";
const double kInf = std::numeric_limits<double>::infinity();

using services_testing::ExpectSwitches;
using services_testing::Switches;

RemoteConfigSandbox& Server() { return RemoteConfigSandbox::Get(); }

// Texts only, in the order written, for tests that check the sequence of lines and not their
// levels.
std::vector<std::string> Lines() {
  std::vector<std::string> out;
  for (const LogLine& l : Log::Captured()) out.push_back(l.text);
  return out;
}
// Both the level and the whole text must match; each match adds 1 through the bool's conversion to
// int.
int CountLines(LogLevel level, const std::string& text) {
  int n = 0;
  for (const LogLine& l : Log::Captured()) n += l.level == level && l.text == text;
  return n;
}
// Error lines other than the one every fetch writes (an exception at a callback boundary, say).
std::vector<std::string> OtherErrors() {
  std::vector<std::string> out;
  for (const LogLine& l : Log::Captured())
    if (l.level == LogLevel::Error && l.text != kAdsInitialize) out.push_back(l.text);
  return out;
}

// Scene 0 is the start scene (the ad manager, persistent, and the remote settings linked to it),
// scene 1 a later scene with remote settings of its own (no link: a scene cannot name a kept
// object of another), scene 2 a scene with neither.
struct Start {
  Switches scene{};
  bool manager = true;
  bool duplicateLinked = false;  // a second manager, which destroys itself, is the one linked
};

// The sandbox answers nothing by itself here, so a test moves the start-up along by hand: Scenes,
// Load, InitDone, then Deliver for each fetch. Started bundles all but the last.
class RemoteFetch : public EngineTest {
 protected:

  void SetUp() override {
    // With autoplay off, initialisations and fetches stay pending until a test completes them,
    // which lets it look at the state between request and answer.
    sdk::AdSandbox::Get().SetSettings({.autoplay = false});
    Server().SetSettings({.autoplay = false});
    Server().SetServerValues({});
  }

  // The builders run later, at LoadScene, so they hold their own copy of start; a reference could
  // outlive the temporary passed in.
  void Scenes(const Start& start = {}) {
    engine().SetBuildList({
        {"start",
         [this, start](Engine& e, StagedScene& s, std::string&) {
           SceneBuilder b(e);
           Ref<AdsManager> link;
           if (start.manager) link = b.Object("AdsManager").AddComponent<AdsManager>();
           // Made second and put in place of the first link, so the remote settings end up linked
           // to the manager that is about to destroy itself.
           if (start.duplicateLinked) link = b.Object("AdsManager2").AddComponent<AdsManager>();
           first = b.Object("RemoteSetting").AddComponent<RemoteSetting>();
           // The link and the scene values are set before the scene is handed over, so the
           // component already has them on its first frame.
           first->adsManager = link;
           Set(*first, start.scene);
           b.MoveTo(s);
           return true;
         }},
        {"later",
         [this](Engine& e, StagedScene& s, std::string&) {
           SceneBuilder b(e);
           second = b.Object("RemoteSetting").AddComponent<RemoteSetting>();
           second->longtimead = 5;
           b.MoveTo(s);
           return true;
         }},
        {"empty", [](Engine&, StagedScene&, std::string&) { return true; }},
    });
  }
  void Load(int index) {
    engine().LoadScene(index);
    Frames(1);  // created, and the first frame run
  }
  // The start scene up to its fetch request.
  void Started(const Start& start = {}) {
    Scenes(start);
    Load(0);
    InitDone();
    // Exactly one request is open from here on, so the next Deliver surely answers the one the
    // component made.
    ASSERT_EQ(Server().pendingFetches(), 1);
  }
  // The outcome arrives at the next frame; the start-up resumes the frame after its
  // initialisation routine has ended.
  void InitDone() {
    ASSERT_TRUE(Server().CompleteInitialization());
    Frames(2);
  }
  void Deliver() {
    ASSERT_TRUE(Server().CompleteFetch());
    Frames(1);
  }
  // A fetch that no component asked for; every subscribed handler still runs.
  static void FetchAgain() { sdk::remoteconfig::FetchConfigs(RemoteSetting::UserAttributes{}, RemoteSetting::AppAttributes{}); }
  // Changes a copy of the current settings and writes it back, so that autoplay stays off; fresh
  // settings would lose what SetUp chose.
  static void SetReachable(bool on) {
    auto s = Server().settings();
    s.reachable = on;
    Server().SetSettings(s);
  }
  // Copies field by field because the two types are unrelated. A switch missing here would keep
  // the component's default, and tests with scene values would not notice that it was never set.
  static void Set(RemoteSetting& r, const Switches& v) {
    r.Adon = v.Adon;
    r.AdmobBanner = v.AdmobBanner;
    r.AdmobAppOpen = v.AdmobAppOpen;
    r.MainMenuAdsOne = v.MainMenuAdsOne;
    r.MainMenuAdsTwo = v.MainMenuAdsTwo;
    r.longtimead = v.longtimead;
  }

  // Filled by the scene builders at load time. Each turns false once its scene is unloaded, which
  // the tests use to prove that the component itself is gone.
  Ref<RemoteSetting> first;
  Ref<RemoteSetting> second;
};

// ---- start-up ----

struct InitCase {
  const char* name;
  bool fails;
  LogLevel level;
  const char* line;
  const char* originLine;  // a core that failed cannot reach the server; no cache: defaults
};
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }
class RemoteInit : public RemoteFetch, public testing::WithParamInterface<InitCase> {};

TEST_P(RemoteInit, TheFirstFrameInitialisesTheCoreThenSubscribesAndFetchesWhateverTheOutcome) {
  const InitCase& c = GetParam();
  Server().SetServerValues({{"adson", true}});
  Scenes();
  Load(0);
  EXPECT_EQ(Server().initCount(), 1);
  // Thirty frames with no outcome show that the fetch depends on the core's answer and not on a
  // number of frames passing.
  Frames(30);
  EXPECT_EQ(Server().fetchCount(), 0) << "the fetch waits for the services core";
  EXPECT_EQ(sdk::remoteconfig::FetchCompleted().subscriberCount(), 0u);

  if (c.fails) Server().FailInitialization("no network");
  else Server().CompleteInitialization();
  Frames(2);
  EXPECT_EQ(CountLines(c.level, c.line), 1);
  EXPECT_EQ(sdk::remoteconfig::FetchCompleted().subscriberCount(), 1u);
  // The same in both cases: a core that fails to start is logged, but the subscription and the
  // fetch still follow, and the origin line then tells where the values came from.
  EXPECT_EQ(Server().fetchCount(), 1);
  Deliver();
  EXPECT_EQ(CountLines(LogLevel::Info, c.originLine), 1);
  EXPECT_EQ(CountLines(LogLevel::Error, kAdsInitialize), 1);
  EXPECT_EQ(Server().initCount(), 1) << "no retry of its own";
}

const InitCase kInits[] = {
    {"Succeeds", false, LogLevel::Info, "Services initialized successfully.", "Using remote configuration values."},
    {"Fails", true, LogLevel::Error, "Initializing services failed: no network", "Using default configuration values."},
};
INSTANTIATE_TEST_SUITE_P(Core, RemoteInit, testing::ValuesIn(kInits),
                         [](const testing::TestParamInfo<InitCase>& i) { return std::string(i.param.name); });

TEST_F(RemoteFetch, AnUnloadWhileTheCoreInitialisesDoesNotStopTheStartUp) {
  Scenes();
  Load(0);
  ASSERT_EQ(Server().pendingInits(), 1);
  // Set while the initialisation is still pending and before the scene goes, so these values can
  // only arrive through a fetch made after the component is gone.
  Server().SetServerValues({{"adson", true}, {"admint", 30.0}});
  Load(2);
  Frames(1);
  ASSERT_FALSE(first) << "the component went with its scene";
  InitDone();
  EXPECT_TRUE(Logged(LogLevel::Info, "Services initialized successfully."));
  EXPECT_EQ(sdk::remoteconfig::FetchCompleted().subscriberCount(), 1u);
  ASSERT_EQ(Server().fetchCount(), 1);
  Deliver();
  // The switches are still readable without a component, because they live in a record that the
  // component shares and does not own alone.
  ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .longtimead = 30});
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), 0);
  EXPECT_THAT(OtherErrors(), testing::IsEmpty());
}

// ---- the handler ----

struct OriginCase {
  const char* name;
  bool earlierFetch;  // a remote fetch in this run left values in the cache
  bool reachable;
  const char* line;
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
class RemoteOrigin : public RemoteFetch, public testing::WithParamInterface<OriginCase> {};

TEST_P(RemoteOrigin, WritesItsOriginLineThenAppliesTheValuesInOrder) {
  const OriginCase& c = GetParam();
  // Two sets of values tell the origins apart: this one, with 45 and "first", is what an earlier
  // fetch leaves in the cache; the later one, with 20 and "second", is only on the server.
  Server().SetServerValues({{"adson", true}, {"admint", 45.0}, {"someKey", std::string("first")}});
  Started();
  // The first fetch is answered and a second one opened, so in every case exactly one fetch is
  // pending when the log is cleared below.
  if (c.earlierFetch) {
    Deliver();
    FetchAgain();
  }
  // Replaced while a fetch is already open. The remote case expects these newer values, so the
  // server is read when the fetch completes and not when it is asked for.
  Server().SetServerValues({{"MainMenuAdsOne", true}, {"admint", 20.0}, {"someKey", std::string("second")}});
  SetReachable(c.reachable);
  Log::ClearCapture();
  Deliver();
  const bool cached = c.earlierFetch && !c.reachable;
  const bool remote = c.reachable;
  // Exactly three lines in this order, nothing between or after them. With neither server nor
  // cache, the text key falls back to "defaultValue".
  EXPECT_THAT(Lines(), ElementsAre(c.line, kAdsInitialize,
                                   std::string("Fetched value for 'someKey': ") +
                                       (remote ? "second" : cached ? "first" : "defaultValue")));
  if (remote) ExpectSwitches(*RemoteSetting::instance(), {.MainMenuAdsOne = true, .longtimead = 20});
  else if (cached) ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .longtimead = 45});
  else ExpectSwitches(*RemoteSetting::instance(), {});
}

// The space inside "U sing" belongs to the expected line; the texts are compared whole, so tidying
// it up on one side alone breaks the match.
const OriginCase kOrigins[] = {
    {"Remote", false, true, "Using remote configuration values."},
    {"CachedWithItsSpace", true, false, "U sing cached configuration values."},
    {"Defaults", false, false, "Using default configuration values."},
};
INSTANTIATE_TEST_SUITE_P(Origins, RemoteOrigin, testing::ValuesIn(kOrigins),
                         [](const testing::TestParamInfo<OriginCase>& i) { return std::string(i.param.name); });

struct ValuesCase {
  const char* name;
  Values server;
  Switches expected;
  // The opposite of Adon: 0 when ads are on, 1 when they are off or the key is missing.
  int removeAds;
};
void PrintTo(const ValuesCase& c, std::ostream* os) { *os << c.name; }
class RemoteValues : public RemoteFetch, public testing::WithParamInterface<ValuesCase> {};

TEST_P(RemoteValues, OverwriteTheSceneValuesAndWriteBothPreferences) {
  const ValuesCase& c = GetParam();
  // No case expects 7 or 99, so a fetch that left either preference alone could not pass by
  // chance.
  Prefs::SetInt("RemoveAds", 7);
  Prefs::SetFloat("AdTimeGP", 99);
  Server().SetServerValues(c.server);
  // Every switch starts on and the time at 99, so a key missing from the server must actively
  // reset its switch to false or 0.
  Started({.scene = {true, true, true, true, true, 99}});
  Deliver();
  ExpectSwitches(*RemoteSetting::instance(), c.expected);
  ASSERT_TRUE(first);
  ExpectSwitches(*first, c.expected);  // the component's own fields follow the fetch too
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), c.removeAds);
  EXPECT_EQ(Prefs::GetFloat("AdTimeGP", -1), c.expected.longtimead);
}

// The time is a double on the server and a float here. 1e300 is finite as a double but far above
// the largest float, about 3.4e38, so it gives 0 like NaN and the infinities; -5 fits and is kept.
const ValuesCase kValues[] = {
    {"AdsonTrueGivesRemoveAds0", {{"adson", true}, {"admint", 45.0}}, {.Adon = true, .longtimead = 45}, 0},
    {"AdsonFalseGives1", {{"adson", false}, {"admint", 45.0}}, {.longtimead = 45}, 1},
    {"NothingGivesAdsOffAndAdTimeGP0", {}, {}, 1},
    {"AdsonAsTextIsAbsent", {{"adson", std::string("true")}}, {}, 1},
    {"EachSwitchFromItsOwnKey",
     {{"adson", true}, {"AdmobBanner", true}, {"MainMenuAdsTwo", true}},
     {.Adon = true, .AdmobBanner = true, .MainMenuAdsTwo = true},
     0},
    {"TheOtherSwitches", {{"AdmobAppOpen", true}, {"MainMenuAdsOne", true}}, {.AdmobAppOpen = true, .MainMenuAdsOne = true}, 1},
    {"AdmintNaNGives0", {{"adson", true}, {"admint", std::nan("")}}, {.Adon = true}, 0},
    {"AdmintInfinityGives0", {{"admint", kInf}}, {}, 1},
    {"AdmintMinusInfinityGives0", {{"admint", -kInf}}, {}, 1},
    {"AdmintBeyondAFloatGives0", {{"admint", 1e300}}, {}, 1},
    {"AdmintNegativeIsKept", {{"admint", -5.0}}, {.longtimead = -5}, 1},
};
INSTANTIATE_TEST_SUITE_P(Fetch, RemoteValues, testing::ValuesIn(kValues),
                         [](const testing::TestParamInfo<ValuesCase>& i) { return std::string(i.param.name); });

TEST_F(RemoteFetch, EveryFetchOverwritesTheSwitchesAndPreferencesAgain) {
  Server().SetServerValues({{"adson", true}, {"AdmobBanner", true}, {"MainMenuAdsOne", true}, {"admint", 30.0}});
  Started();
  Deliver();
  ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .AdmobBanner = true, .MainMenuAdsOne = true, .longtimead = 30});
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), 0);

  // Neither adson nor AdmobBanner is sent this time, and both must go off: a fetch replaces the
  // whole set and does not merge with the one before.
  Server().SetServerValues({{"MainMenuAdsTwo", true}, {"admint", 12.5}});
  FetchAgain();
  Deliver();
  ExpectSwitches(*RemoteSetting::instance(), {.MainMenuAdsTwo = true, .longtimead = 12.5f});
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), 1);
  EXPECT_EQ(Prefs::GetFloat("AdTimeGP", -1), 12.5f);

  // The server still holds the values from the second fetch, so the all-off result comes from the
  // forced origin and not from an empty server.
  Server().SetOrigin(ConfigOrigin::Default);
  FetchAgain();
  Deliver();
  ExpectSwitches(*RemoteSetting::instance(), {});
  EXPECT_EQ(Prefs::GetFloat("AdTimeGP", -1), 0);
  // One line for each of the three fetches; a handler subscribed again on each fetch would write
  // more.
  EXPECT_EQ(CountLines(LogLevel::Error, kAdsInitialize), 3);
  EXPECT_THAT(OtherErrors(), testing::IsEmpty());
}

// ---- the ad manager it reaches ----

struct ManagerCase {
  const char* name;
  Start start;
  bool destroyManager;  // before the fetch completes
  bool warns;
};
void PrintTo(const ManagerCase& c, std::ostream* os) { *os << c.name; }
class RemoteManager : public RemoteFetch, public testing::WithParamInterface<ManagerCase> {};

TEST_P(RemoteManager, TheHandlerUsesTheLinkElseTheRunningManagerElseWarns) {
  const ManagerCase& c = GetParam();
  Started(c.start);
  // Destroyed after the link was made, so the handler meets both a dead link and no running
  // manager. The extra frame lets the destruction take effect before the fetch is delivered.
  if (c.destroyManager) {
    ASSERT_TRUE(AdsManager::instance);
    Destroy(AdsManager::instance->gameObject());
    Frames(1);
  }
  Log::ClearCapture();
  Deliver();
  EXPECT_EQ(Logged(LogLevel::Warning, kNoManager), c.warns);
  EXPECT_THAT(OtherErrors(), testing::IsEmpty()) << "nothing dereferenced an absent manager";
  // No server values were set, so ads count as off and 1 is written, even in the cases that end in
  // the warning.
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), 1) << "the switches and preferences come first";
}

const ManagerCase kManagers[] = {
    {"LinkedAndRunning", {}, false, false},
    {"LinkedDuplicateGoneUsesTheRunningOne", {.duplicateLinked = true}, false, false},
    {"NoLinkNoManager", {.manager = false}, false, true},
    {"LinkedManagerDestroyed", {}, true, true},
};
INSTANTIATE_TEST_SUITE_P(Managers, RemoteManager, testing::ValuesIn(kManagers),
                         [](const testing::TestParamInfo<ManagerCase>& i) { return std::string(i.param.name); });

// ---- beyond the component's scene ----

TEST_F(RemoteFetch, AFetchCompletingAfterTheSceneWasUnloadedStillUpdatesTheSwitchesAndReachesTheManager) {
  Started({.scene = {.longtimead = 10}});
  // Kept as a plain address for comparison: the fetch must update this same record after the scene
  // is gone, not put a new one in its place.
  const RemoteSwitches* record = RemoteSetting::instance();
  Load(2);
  Frames(1);
  ASSERT_FALSE(first);
  ASSERT_TRUE(AdsManager::instance) << "the manager persists";

  Server().SetServerValues({{"adson", true}, {"MainMenuAdsOne", true}, {"admint", 50.0}});
  Log::ClearCapture();
  Deliver();
  EXPECT_EQ(RemoteSetting::instance(), record);
  ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .MainMenuAdsOne = true, .longtimead = 50});
  EXPECT_EQ(Prefs::GetInt("RemoveAds", -1), 0);
  EXPECT_EQ(Prefs::GetFloat("AdTimeGP", -1), 50);
  EXPECT_TRUE(Logged(LogLevel::Error, kAdsInitialize));
  EXPECT_FALSE(Logged(LogLevel::Warning, kNoManager)) << "the link still names the kept manager";
  EXPECT_THAT(OtherErrors(), testing::IsEmpty());
}

TEST_F(RemoteFetch, TwoComponentsInSuccessiveScenesBothHandleEveryLaterFetch) {
  Started({.scene = {.longtimead = 1}});
  // Sharing ownership keeps the first component's record alive after its scene is unloaded, so the
  // test can see that its handler still updates it.
  const std::shared_ptr<RemoteSwitches> earlier = first->switches();
  Load(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(RemoteSetting::instance(), second->switches().get()) << "the later component takes over";
  InitDone();
  EXPECT_EQ(sdk::remoteconfig::FetchCompleted().subscriberCount(), 2u);
  // One request is the first component's, never answered since Started; the other was made by the
  // second component once its own initialisation had ended.
  EXPECT_EQ(Server().pendingFetches(), 2) << "each asked for its own";

  Server().SetServerValues({{"adson", true}, {"admint", 40.0}});
  Log::ClearCapture();
  Deliver();
  EXPECT_EQ(CountLines(LogLevel::Error, kAdsInitialize), 2) << "one fetch, both handlers";
  ExpectSwitches(*earlier, {.Adon = true, .longtimead = 40});
  ExpectSwitches(*RemoteSetting::instance(), {.Adon = true, .longtimead = 40});

  Server().SetServerValues({{"AdmobAppOpen", true}});
  Deliver();
  FetchAgain();
  Deliver();
  // Counted since the log was cleared: three fetches have been delivered, the two that were
  // pending and the one from FetchAgain, and each ran both handlers, which makes six lines.
  EXPECT_EQ(CountLines(LogLevel::Error, kAdsInitialize), 6);
  ExpectSwitches(*earlier, {.AdmobAppOpen = true});
  ExpectSwitches(*RemoteSetting::instance(), {.AdmobAppOpen = true});
  EXPECT_FALSE(Logged(LogLevel::Warning, kNoManager)) << "the unlinked one reaches the running manager";
  EXPECT_THAT(OtherErrors(), testing::IsEmpty());
}

// ---- the game as it ships ----

TEST(RemoteFetchRun, TheStartSceneFetchesWithNoErrorLineButAdsInitialize) {
  const fs::path dir = testing_support::MakeTempDir("wh_remote_run");
  const fs::path data = dir / "data";
  // Runs the real program with an empty data folder of its own, so no saved preferences or cached
  // values from another run can affect the result.
  const auto r = testing_support::RunProcess(WH_EXECUTABLE, {"--headless", "--frames", "1200", "--data-dir", data.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> errors;
  size_t at = 0;
  // Collects each error from its tag to the end of its line. If the last line has no newline, end
  // is npos: substr takes the rest, and the next search from npos finds nothing, which ends the
  // loop.
  while ((at = r.output.find("[error] ", at)) != std::string::npos) {
    const size_t end = r.output.find('\n', at);
    errors.push_back(r.output.substr(at, end - at));
    at = end;
  }
  EXPECT_THAT(errors, ElementsAre(std::string("[error] ") + kAdsInitialize)) << r.output;
  EXPECT_EQ(r.output.find("[warning]"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[info] Using remote configuration values."), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(data / "remote_config_cache.json"));
  // Ads stay off unless the server's file says otherwise; the ad break waits 60 s.
  Preferences saved(data / "prefs.json");
  // The fallback of -1 is neither expected value, so a key that was never saved cannot pass.
  EXPECT_EQ(saved.GetInt("RemoveAds", -1), 1);
  EXPECT_EQ(saved.GetFloat("AdTimeGP", -1), 60);
  fs::remove_all(dir);
}

}  // namespace
