// The remote configuration stand-in: the services core's initialisation, fetches and their origin,
// the multicast fetch-completed event on the main thread, the typed getters, the settings file
// standing in for the server, and the cache that a later run reads.
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "sdk/remoteconfig/remote_config_control.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using namespace sdk::remoteconfig;
using testing::ElementsAre;
using testing_support::EngineTest;
namespace fs = std::filesystem;

namespace {

// Neither type has fields, because no test here sends anything along with a fetch; Fetch() passes
// one of each just to fill the two arguments.
struct User {};
struct App {};

// The instance is looked up on each call instead of being kept in a variable, so a helper used in
// a later engine's run does not hold a reference taken during an earlier one.
RemoteConfigSandbox& Server() { return RemoteConfigSandbox::Get(); }

void Fetch() { FetchConfigs(User{}, App{}); }

// Initialises the core (successfully unless told otherwise) and delivers the outcome.
std::optional<InitResult> Initialize(Engine& e, std::optional<std::string> failure = std::nullopt) {
  // An empty optional means the callback did not run, which callers can tell apart from a failure
  // that was delivered.
  std::optional<InitResult> got;
  // The callback writes to a local by reference, so it has to be delivered before this function
  // returns; the Step below does that.
  InitializeAsync([&got](const InitResult& r) { got = r; });
  if (failure) Server().FailInitialization(*failure);
  else Server().CompleteInitialization();
  // The control call above only queues the outcome, and one frame delivers it. Without this step
  // the function would return an empty result.
  e.Step();
  return got;
}

class RemoteConfig : public EngineTest {
 protected:
  void SetUp() override {
    // With autoplay off, requests stay pending until a test calls CompleteInitialization,
    // FailInitialization or CompleteFetch, so the test decides the frame on which an outcome
    // arrives.
    Server().SetSettings({.autoplay = false});
    // This handler is subscribed before a test body can add its own, so it runs first and counts
    // as one subscriber wherever a test checks subscriberCount().
    FetchCompleted() += [this](ConfigResponse r) { origins.push_back(r.requestOrigin); };
  }
  // One fetch, settled and delivered; the origin it reported.
  std::optional<ConfigOrigin> FetchOnce() {
    // Comparing sizes catches both a missing and a doubled event: with one origin recorded before,
    // exactly two must be there afterwards, otherwise the result is nullopt and a comparison with
    // an expected origin fails.
    const size_t before = origins.size();
    Fetch();
    EXPECT_TRUE(Server().CompleteFetch());
    Frames(1);
    if (origins.size() != before + 1) return std::nullopt;
    return origins.back();
  }
  // The origins in the order they were delivered, gathered over the whole test by the handler from
  // SetUp.
  std::vector<ConfigOrigin> origins;
};

TEST_F(RemoteConfig, InitialisationReportsItsOutcomeOnTheMainThreadAtTheNextFrame) {
  std::optional<InitResult> got;
  std::thread::id ranOn;
  InitializeAsync([&](const InitResult& r) {
    got = r;
    ranOn = std::this_thread::get_id();
  });
  EXPECT_EQ(Server().initCount(), 1);
  EXPECT_EQ(Server().pendingInits(), 1);
  Frames(3);
  EXPECT_FALSE(got) << "held until the control settles it";
  ASSERT_TRUE(Server().CompleteInitialization());
  EXPECT_FALSE(got) << "delivered through the queue, not inside the control call";
  Frames(1);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->succeeded);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(Server().initialized());
  EXPECT_FALSE(Server().CompleteInitialization()) << "nothing left pending";

  // The second initialisation comes after a successful one, which shows that initialized() follows
  // the latest outcome and goes back to false.
  got = Initialize(engine(), "no network");
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->succeeded);
  EXPECT_EQ(got->message, "no network");
  EXPECT_FALSE(Server().initialized());

  // The settings are copied, changed and put back whole, so that autoplay = false from SetUp
  // survives. A new struct holding just initFailure would leave autoplay unset, and the ad sandbox
  // would then decide it.
  auto s = Server().settings();
  s.initFailure = "project not linked";
  Server().SetSettings(s);
  got = Initialize(engine());
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->succeeded) << "the settings' failure applies to a plain completion";
  EXPECT_EQ(got->message, "project not linked");
}

TEST_F(RemoteConfig, AutoplaySettlesAfterItsDelaysInRealTimeAndFollowsTheAdSandboxUnlessSet) {
  // Both delays are tested from either side in frames of 1/60 s. The 0.5 s delay is 30 frames,
  // checked after 27 (0.45 s) and after 33 (0.1 s more); the 1 s delay is 60 frames, checked after
  // 57 and after 63.
  Server().SetSettings({.autoplay = true, .initDelaySeconds = 0.5, .fetchDelaySeconds = 1.0});
  // From here on the test must wait with RealSeconds: at time scale 0 Seconds would fail the test,
  // as scaled time stands still.
  Time::SetTimeScale(0);  // real time goes on in a paused game
  std::optional<InitResult> got;
  InitializeAsync([&got](const InitResult& r) { got = r; });
  RealSeconds(0.45);
  EXPECT_FALSE(got);
  RealSeconds(0.1);
  EXPECT_TRUE(got);
  Fetch();
  RealSeconds(0.95);
  EXPECT_TRUE(origins.empty());
  RealSeconds(0.1);
  EXPECT_THAT(origins, ElementsAre(ConfigOrigin::Remote));

  // Unset, autoplay is the ad sandbox's: a test holding the ad networks holds this server too.
  Server().SetSettings({});
  sdk::AdSandbox::Get().SetSettings({.autoplay = false});
  Fetch();
  RealSeconds(5);
  EXPECT_EQ(Server().pendingFetches(), 1);
  sdk::AdSandbox::Get().SetSettings({.autoplay = true});
  // The fetch has waited 5 s by now, and turning autoplay on in the other sandbox is enough to
  // release it. The second recorded origin below is this fetch; the first came from the part at
  // time scale 0.
  RealSeconds(1.1);
  EXPECT_EQ(Server().pendingFetches(), 0);
  EXPECT_EQ(origins.size(), 2u);
}

TEST_F(RemoteConfig, EveryHandlerRunsOnEveryFetchInOrderAndReadsThatFetchsValues) {
  std::vector<std::string> seen;
  for (const char* name : {"first", "second"})
    FetchCompleted() += [&seen, name](ConfigResponse) {
      // Reading appConfig() inside the handler shows that the new values are already in place when
      // the event is raised. The name is captured by value because the loop variable changes
      // between the two subscriptions.
      seen.push_back(std::string(name) + ":" + appConfig().GetString("word", "none"));
    };
  Initialize(engine());
  Server().SetServerValues({{"word", std::string("one")}});
  // Both fetches are pending before either settles. The first is requested while the word is
  // "one", yet it delivers "two", because the value changes before CompleteFetch is called.
  Fetch();
  Server().SetServerValue("word", std::string("two"));
  Fetch();
  EXPECT_EQ(Server().fetchCount(), 2);
  // CompleteFetch settles one pending fetch per call, so two calls are needed, and the third at
  // the end of the test returns false.
  ASSERT_TRUE(Server().CompleteFetch());
  EXPECT_TRUE(seen.empty()) << "delivered at the next frame's queue step";
  EXPECT_EQ(appConfig().GetString("word", "none"), "none") << "values change only as the fetch is delivered";
  Frames(1);
  ASSERT_TRUE(Server().CompleteFetch());
  Frames(1);
  // Each fetch carries the server's values as they were when it settled.
  EXPECT_THAT(seen, ElementsAre("first:two", "second:two", "first:two", "second:two"));
  // Three subscribers: the two added in the loop and the one from the fixture's SetUp.
  EXPECT_EQ(FetchCompleted().subscriberCount(), 3u);
  EXPECT_FALSE(Server().CompleteFetch());
}

// One row of the table below: the state before the fetch, and the origin that fetch must report.
struct OriginCase {
  const char* name;
  bool initSucceeds;
  bool reachable;
  bool earlierRemoteFetch;  // leaves values in the cache
  // Empty leaves the choice to the server's own rules; a value overrides them, as the last two
  // rows check.
  std::optional<ConfigOrigin> forced;
  ConfigOrigin expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }
class Origin : public RemoteConfig, public testing::WithParamInterface<OriginCase> {};

TEST_P(Origin, IsDecidedByReachabilityTheCoreAndTheCacheUnlessForced) {
  const OriginCase& c = GetParam();
  // The core starts successfully even in rows where it must fail, because the earlier remote fetch
  // needs a working core. The failure is applied afterwards by a second initialisation.
  Initialize(engine());
  Server().SetServerValues({{"n", 1.0}});
  if (c.earlierRemoteFetch) {
    ASSERT_EQ(FetchOnce(), ConfigOrigin::Remote);
  }
  // The server's value changes from 1 to 2 after the fetch that fills the cache, so the number
  // read at the end tells where it came from: 2 is the server, 1 the cache, and -1 the default
  // given to GetFloat.
  Server().SetServerValues({{"n", 2.0}});
  if (!c.initSucceeds) Initialize(engine(), "failed");
  auto s = Server().settings();
  s.reachable = c.reachable;
  Server().SetSettings(s);
  // The origin is forced after the earlier fetch, which must still report Remote and fill the
  // cache.
  Server().SetOrigin(c.forced);
  EXPECT_EQ(FetchOnce(), c.expected);
  // In ForcedDefaultsWhileReachable, for example, the cache holds 1 and the server 2, yet -1 is
  // expected: forced defaults must ignore both.
  const float expectedValue = c.expected == ConfigOrigin::Remote ? 2 : c.expected == ConfigOrigin::Cached ? 1 : -1;
  EXPECT_EQ(appConfig().GetFloat("n", -1), expectedValue);
}

const OriginCase kOrigins[] = {
    {"ReachableGivesRemote", true, true, false, std::nullopt, ConfigOrigin::Remote},
    {"UnreachableWithoutCacheGivesDefaults", true, false, false, std::nullopt, ConfigOrigin::Default},
    {"UnreachableWithCacheGivesTheCachedValues", true, false, true, std::nullopt, ConfigOrigin::Cached},
    {"AFailedCoreCannotReachTheServer", false, true, true, std::nullopt, ConfigOrigin::Cached},
    {"AFailedCoreWithoutCacheGivesDefaults", false, true, false, std::nullopt, ConfigOrigin::Default},
    {"ForcedDefaultsWhileReachable", true, true, true, ConfigOrigin::Default, ConfigOrigin::Default},
    {"ForcedCached", true, true, true, ConfigOrigin::Cached, ConfigOrigin::Cached},
};
// The lambda turns a row's name into part of the test's name, as in
// Fetch/Origin.IsDecidedBy.../ForcedCached. GoogleTest requires these names to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Fetch, Origin, testing::ValuesIn(kOrigins),
                         [](const testing::TestParamInfo<OriginCase>& i) { return std::string(i.param.name); });

TEST_F(RemoteConfig, GettersGiveTheirDefaultForAbsentAndMistypedKeys) {
  Initialize(engine());
  const double inf = std::numeric_limits<double>::infinity();
  Server().SetServerValues({{"on", true},
                            {"off", false},
                            {"n", 60.0},
                            {"text", std::string("hello")},
                            {"numberText", std::string("45")},
                            {"huge", 1e300},
                            {"hugeNegative", -1e300},
                            {"inf", inf},
                            {"nan", std::nan("")}});
  ASSERT_EQ(FetchOnce(), ConfigOrigin::Remote);
  const AppConfig c = appConfig();
  // The default passed here, and on the next line, is the opposite of the stored value, so a
  // getter that fell back to its default would be noticed.
  EXPECT_TRUE(c.GetBool("on", false));
  EXPECT_FALSE(c.GetBool("off", true));
  EXPECT_TRUE(c.GetBool("absent", true));
  EXPECT_TRUE(c.GetBool("n", true)) << "a number is not a bool";
  EXPECT_EQ(c.GetFloat("n", 0), 60.0f);
  EXPECT_EQ(c.GetFloat("numberText", 7), 7.0f) << "a text is not a number";
  EXPECT_EQ(c.GetFloat("absent", 3), 3.0f);
  // 1e300 is far above the largest float, about 3.4e38, and C++ leaves converting such a double
  // undefined, so the getter has to handle the range itself.
  EXPECT_EQ(c.GetFloat("huge", 0), std::numeric_limits<float>::infinity()) << "beyond a float: infinite, not undefined";
  EXPECT_EQ(c.GetFloat("hugeNegative", 0), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isinf(c.GetFloat("inf", 0)));
  // NaN compares unequal to everything, itself included, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(c.GetFloat("nan", 0)));
  EXPECT_EQ(c.GetString("text", "d"), "hello");
  EXPECT_EQ(c.GetString("on", "d"), "d");
  EXPECT_EQ(c.GetString("absent", "defaultValue"), "defaultValue");
  EXPECT_TRUE(c.HasKey("nan"));
  EXPECT_FALSE(c.HasKey("absent"));
}

// ---- across runs: the settings file, the cache on disk ----

class RemoteConfigRuns : public testing::Test {
 protected:
  // There is no engine in this fixture: Run builds one per call over the same folder, so files are
  // what carries over from one run to the next. The log capture is not cleared between runs, so
  // checks on it see the lines of all runs since the last ClearCapture.
  void SetUp() override {
    Log::SetConsole(false);
    Log::ClearCapture();
    dir_ = testing_support::MakeTempDir("wh_remoteconfig");
    fs::create_directories(dir_ / "assets" / "settings");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteSettings(const std::string& json) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the next Run reads it. An earlier settings file is overwritten.
    std::ofstream(dir_ / "assets" / "settings" / "remote_config.json") << json;
  }
  fs::path Cache() const { return dir_ / "data" / "remote_config_cache.json"; }

  // The starting values match the defaults Run passes to the getters, apart from someKey, and an
  // empty origin means no fetch was delivered within the run.
  struct Outcome {
    std::optional<ConfigOrigin> origin;
    bool adson = false;
    float admint = -1;
    std::string someKey;
  };
  // One run of its own engine: initialise, fetch once, read what the fetch gave.
  Outcome Run(const std::function<void()>& configure = {}) {
    auto o = testing_support::QuietOptions();
    o.dataDir = dir_ / "data";
    o.assetsDir = dir_ / "assets";
    // The options own their clock through a unique_ptr, so they have to be moved into the engine.
    Engine e(std::move(o));
    Outcome out;
    FetchCompleted() += [&out](ConfigResponse r) {
      out.origin = r.requestOrigin;
      out.adson = appConfig().GetBool("adson", false);
      out.admint = appConfig().GetFloat("admint", -1);
      out.someKey = appConfig().GetString("someKey", "defaultValue");
    };
    // The hook runs once the engine exists and before anything is requested, so what it sets on
    // the server takes precedence over the settings file.
    if (configure) configure();
    InitializeAsync({});
    // The limit is 180 frames, or 3 s. The fetch starts at frame 60, which leaves 2 s for it to
    // settle; with a fetch delay of 0.5 s it is due around frame 90, and the loop ends as soon as
    // the origin is known.
    for (int i = 0; i < 180 && !out.origin; ++i) {
      if (i == 60) Fetch();  // a second after start, the initialisation long settled
      e.Step();
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(RemoteConfigRuns, TheSettingsFileServesTheValuesAndALaterRunWithoutTheServerReadsThemCached) {
  WriteSettings(R"({ "initDelaySeconds": 0.2, "fetchDelaySeconds": 0.5,
    "values": { "adson": true, "admint": 45, "someKey": "served", "nested": { "a": 1 } } })");
  const Outcome first = Run();
  ASSERT_EQ(first.origin, ConfigOrigin::Remote);
  EXPECT_TRUE(first.adson);
  EXPECT_EQ(first.admint, 45);
  EXPECT_EQ(first.someKey, "served");
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "remote_config.json: 'values.nested': expected true or false, a number or a text"))
      << "a value of no configuration kind is named and left out";
  ASSERT_TRUE(fs::exists(Cache()));
  EXPECT_FALSE(fs::exists(Cache().string() + ".tmp")) << "written beside and renamed into place";

  // The unreachable server is given other values than the cached ones, 5 against 45 for admint, so
  // reading from the wrong place would show.
  WriteSettings(R"({ "reachable": false, "values": { "adson": false, "admint": 5 } })");
  const Outcome second = Run();
  EXPECT_EQ(second.origin, ConfigOrigin::Cached);
  EXPECT_TRUE(second.adson) << "the last fetched values, not the unreachable server's";
  EXPECT_EQ(second.admint, 45);
  EXPECT_EQ(second.someKey, "served");

  fs::remove(Cache());
  const Outcome third = Run();
  EXPECT_EQ(third.origin, ConfigOrigin::Default);
  EXPECT_EQ(third.admint, -1);
}

TEST_F(RemoteConfigRuns, ANumberWithNoJsonFormReadsBackFromTheCacheAsAbsent) {
  WriteSettings(R"({ "values": {} })");
  Run([] {
    // Infinity is set from code because JSON text cannot express it; the file's empty values
    // object is there just to be replaced.
    Server().SetServerValues({{"admint", std::numeric_limits<double>::infinity()}, {"adson", true}});
  });
  const Outcome cached = Run([] { Server().SetSettings({.reachable = false}); });
  ASSERT_EQ(cached.origin, ConfigOrigin::Cached);
  EXPECT_TRUE(cached.adson);
  EXPECT_EQ(cached.admint, -1);
  // No warning shows that the number reads as merely absent and leaves the cache usable, unlike
  // the ValueOfNoKind case in the next test, where one bad value condemns the whole file.
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0u);
}

TEST_F(RemoteConfigRuns, ADamagedCacheIsSetAsideWithAWarningAndTheFetchGivesDefaults) {
  WriteSettings(R"({ "reachable": false })");
  // The damage goes from syntax to content: text that does not parse, a root that is not an
  // object, an object without "values", and a value that is neither true or false, a number nor a
  // text.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"CutOff", R"({"values": {"adson": tr)"},
      {"NotAnObject", "[1, 2]"},
      {"NoValues", R"({"other": {}})"},
      {"ValueOfNoKind", R"({"values": {"adson": [true]}})"},
  };
  for (const auto& [name, text] : damaged) {
    SCOPED_TRACE(name);
    Log::ClearCapture();
    // Before the first case no run has created the data folder, and an ofstream does not create
    // folders itself.
    fs::create_directories(Cache().parent_path());
    // The file set aside by the previous case is removed, so the check for it below can be met
    // only by this one.
    fs::remove(Cache().string() + ".bad");
    std::ofstream(Cache()) << text;
    const Outcome out = Run();
    EXPECT_EQ(out.origin, ConfigOrigin::Default);
    EXPECT_FALSE(fs::exists(Cache()));
    EXPECT_TRUE(fs::exists(Cache().string() + ".bad"));
    EXPECT_TRUE(Log::Contains(LogLevel::Warning, "the cache '" + Cache().string() + "' is damaged"));
    EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  }
}

TEST_F(RemoteConfigRuns, AnUnwritableCacheWarnsAndTheFetchStillDelivers) {
  WriteSettings(R"({ "values": { "admint": 30 } })");
  // A folder with the temporary file's name makes opening that file for writing fail, whatever the
  // user's permissions.
  fs::create_directories(Cache().string() + ".tmp");  // stands where the temporary file goes
  const Outcome out = Run();
  EXPECT_EQ(out.origin, ConfigOrigin::Remote);
  EXPECT_EQ(out.admint, 30);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Remote configuration: cannot write the cache"));
  EXPECT_FALSE(fs::exists(Cache()));
}

}  // namespace
