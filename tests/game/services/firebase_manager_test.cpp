// The analytics manager: the dependency check and its retry, named events only while the service is
// available, the two paid-impression reporters with their event and ad-revenue record, the failure
// lines, and one persistent manager across scene loads.
#include "game/services/firebase_manager.h"

#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"
#include "support/engine_fixture.h"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using namespace engine;
using game::FirebaseManager;
using sdk::analytics::AnalyticsSandbox;
using sdk::analytics::CheckResult;
using sdk::analytics::DependencyStatus;
using sdk::attribution::AttributionSandbox;
using sdk::attribution::MediationNetwork;
using testing_support::EngineTest;

namespace {

using ParamValue = std::variant<std::string, double>;
using Params = std::vector<std::pair<std::string, ParamValue>>;
using Extras = std::map<std::string, std::string>;

// A failed report logs one of these prefixes with the failure's message joined straight on, so the
// trailing space is part of the expected text. Each reporter has its own prefix, which shows in
// the log which of the two failed.
const char* const kMaxError = "[Firebase] Error sending ad_impression: ";
const char* const kAdmobError = "[Firebase] Error sending AdMob ad_impression: ";

// A faulted check is one that ended without reporting a status. The manager treats it apart from a
// reported "unavailable": it retries a fault but accepts a status as final.
CheckResult Fault() { return {.faulted = true, .fault = "dependency check timed out"}; }
CheckResult Status(DependencyStatus s) {
  CheckResult r;
  r.status = s;
  return r;
}

// The six parameters of "ad_impression", in their order.
Params Impression(std::string platform, std::string source, std::string unit, std::string format,
                  std::string currency, double value) {
  // The order counts, because Params is a vector and compares element by element. The value stays
  // a double inside the variant, so a revenue sent as text would not compare equal even if it read
  // the same.
  return {{"ad_platform", platform}, {"ad_source", source}, {"ad_unit_name", unit},
          {"ad_format", format},     {"currency", currency}, {"value", value}};
}

// The tests compare the full list of sent events and records, not just the last entry, so each one
// depends on both sandboxes being empty when it starts.
class Analytics : public EngineTest {
 protected:
  AnalyticsSandbox& analytics() { return AnalyticsSandbox::Get(); }
  const std::vector<sdk::attribution::SentRecord>& records() { return AttributionSandbox::Get().records(); }

  // A manager made at once, as code makes one: its check starts on the next frame.
  Ref<FirebaseManager> Create(const std::string& name = "Analytics") {
    return Make(name).AddComponent<FirebaseManager>();
  }
  // The first frame starts the check; once its worker is done, one more frame lets the manager see it.
  void RunCheck() {
    Frames(1);
    // The check ends on a worker, not on a frame. Without this wait the next frame could run
    // before the result is there, and the test would pass or fail by thread timing.
    analytics().WaitForChecks();
    Frames(1);
  }
  // Queue the result the check should give before calling this, since the check has started and
  // been seen by the time it returns.
  Ref<FirebaseManager> CreateAndCheck() {
    Ref<FirebaseManager> m = Create();
    RunCheck();
    return m;
  }
  // The names of the events sent so far.
  std::vector<std::string> EventNames() {
    std::vector<std::string> out;
    for (const auto& e : analytics().events()) out.push_back(e.name);
    return out;
  }
  // Turns a sent event into the same shape Impression() builds, keeping the order of sending, so
  // that one comparison covers names, order, value types and values.
  static Params ParamsOf(const sdk::analytics::SentEvent& e) {
    Params out;
    for (const auto& p : e.parameters) out.emplace_back(p.name, p.value);
    return out;
  }
};

// ---- the dependency check and named events ----------------------------------------------------

TEST_F(Analytics, LogEventIsSilentUntilTheCheckReportsAvailable) {
  Ref<FirebaseManager> m = Create();
  // Cleared after the manager is made, so the empty log below speaks for the LogEvent call alone.
  Log::ClearCapture();
  m->LogEvent("wildhollow1");
  EXPECT_TRUE(analytics().events().empty());
  EXPECT_TRUE(Log::Captured().empty()) << "an early event is dropped without a line";
  // UnavailableOther is also the status before any check has reported. The fault test below relies
  // on this starting value to show that a fault changes nothing.
  EXPECT_EQ(m->dependencyStatus(), DependencyStatus::UnavailableOther);

  RunCheck();
  EXPECT_EQ(m->dependencyStatus(), DependencyStatus::Available);
  m->LogEvent("wildhollow2");
  // Only the second name is there: an event logged before the check is dropped for good, not held
  // back and sent once the service becomes available.
  ASSERT_EQ(EventNames(), std::vector<std::string>{"wildhollow2"});
  EXPECT_TRUE(analytics().events()[0].parameters.empty());
}

struct CheckCase {
  const char* name;
  DependencyStatus reported;
  bool collectionOn;
  int defaultInstanceRequests;
  bool eventsSent;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
class CheckOutcome : public Analytics, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckOutcome, StatusIsKeptAndOnlyAvailableSwitchesCollectionOn) {
  const CheckCase& c = GetParam();
  // Must be queued before the first frame, which is when the manager starts its check.
  analytics().QueueCheckResult(Status(c.reported));
  Log::ClearCapture();
  Ref<FirebaseManager> m = CreateAndCheck();
  EXPECT_EQ(m->dependencyStatus(), c.reported);
  EXPECT_EQ(analytics().collectionEnabled(), c.collectionOn);
  // Read before LogEvent, so it counts what the check's outcome alone caused: one request for the
  // default instance when available, none otherwise.
  EXPECT_EQ(analytics().defaultInstanceRequests(), c.defaultInstanceRequests);
  m->LogEvent("wildhollow7");
  EXPECT_EQ(analytics().events().size(), c.eventsSent ? 1u : 0u);

  // Ten seconds cover three of the 3 s retry intervals, so a retry wrongly scheduled after a
  // reported status would raise the count above 1.
  Seconds(10);
  EXPECT_EQ(analytics().checksStarted(), 1) << "a check that reports a status is never repeated";
  EXPECT_TRUE(Log::Captured().empty()) << "neither outcome writes a line";
}

const CheckCase kChecks[] = {
    {"Available", DependencyStatus::Available, true, 1, true},
    {"Missing", DependencyStatus::UnavailableMissing, false, 0, false},
    {"UpdateRequired", DependencyStatus::UnavailableUpdaterequired, false, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Check, CheckOutcome, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

TEST_F(Analytics, AFaultedCheckIsRetriedEveryThreeSecondsOfScaledTime) {
  // Each check takes the next queued result, so the three checks of this test fault, fault and
  // then report Available.
  analytics().QueueCheckResult(Fault());
  analytics().QueueCheckResult(Fault());
  analytics().QueueCheckResult(Status(DependencyStatus::Available));
  Ref<FirebaseManager> m = CreateAndCheck();
  EXPECT_EQ(m->dependencyStatus(), DependencyStatus::UnavailableOther) << "a fault leaves the status as it was";
  EXPECT_FALSE(analytics().collectionEnabled());

  Seconds(1.5);
  // At scale 0 only real time advances. A retry timed by the real clock would fire within these 10
  // s; one timed by scaled time stays at the 1.5 s reached so far.
  Time::SetTimeScale(0);
  RealSeconds(10);
  EXPECT_EQ(analytics().checksStarted(), 1) << "the retry waits while the game is paused";
  Time::SetTimeScale(1);
  // 1.5 s before the pause and 1.4 s after it make 2.9 s of scaled time, just short of the retry.
  Seconds(1.4);
  EXPECT_EQ(analytics().checksStarted(), 1) << "not before 3 s of scaled time";
  // Frame by frame: the manager must see the second fault in a known frame, since the next retry
  // counts from there.
  const int frames = FramesUntil([&] { return analytics().checksStarted() == 2; }, 60);
  // The retry must come within the 60 frames allowed, and at most 0.2 s after the 2.9 s already
  // spent. Together with the check before it, this places the retry between 2.9 s and about 3.1 s.
  EXPECT_GE(frames, 0);
  EXPECT_LE(frames * engine().frameTime(), 0.2f);

  analytics().WaitForChecks();
  Frames(1);
  // The same bracket for the second retry, counted from the frame that saw the second fault:
  // nothing at 2.9 s, a new check by 3.1 s.
  Seconds(2.9);
  EXPECT_EQ(analytics().checksStarted(), 2);
  Seconds(0.2);
  EXPECT_EQ(analytics().checksStarted(), 3) << "a second fault is retried in turn";

  analytics().WaitForChecks();
  Frames(1);
  EXPECT_EQ(m->dependencyStatus(), DependencyStatus::Available);
  EXPECT_TRUE(analytics().collectionEnabled());
  m->LogEvent("wildhollow1");
  EXPECT_EQ(EventNames(), std::vector<std::string>{"wildhollow1"});
  Seconds(6);
  EXPECT_EQ(analytics().checksStarted(), 3) << "retries end with the first check that does not fault";
}

TEST_F(Analytics, AFailedSendWritesTheInfoLineAndTheNextOneGoesOut) {
  Ref<FirebaseManager> m = CreateAndCheck();
  // Arms a single failure. The second event then shows that a rejected send neither disables the
  // manager nor blocks what follows.
  analytics().FailNextSend("event name rejected");
  m->LogEvent("wildhollow3");
  // A named event that fails is logged as Info, while the impression reporters below log their
  // failures as Error; the two must not be mixed up when matching lines.
  EXPECT_TRUE(Logged(LogLevel::Info, "Fire Base: Error converting Log Event : event name rejected"));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_TRUE(analytics().events().empty());
  m->LogEvent("wildhollow4");
  EXPECT_EQ(EventNames(), std::vector<std::string>{"wildhollow4"});
}

// ---- the paid-impression reporters ----------------------------------------------------------

struct AdmobCase {
  const char* name;
  sdk::admob::AdValue paid;
  sdk::admob::AdapterResponseInfo adapter;
  // Absent and empty are different inputs. An absent text becomes "unknown" in the event and is
  // left out of the record's extras; an empty one is passed on as it is in both.
  std::optional<std::string> unit;
  std::optional<std::string> format;
  Params event;
  // The record's monetization network, revenue and extras; its currency is always "USD".
  std::optional<std::string> network;
  // In whole currency units, while the paid value arrives in micros: 1,500,000 micros are 1.5
  // here.
  double revenue;
  Extras extras;
};
void PrintTo(const AdmobCase& c, std::ostream* os) { *os << c.name; }
class AdmobReport : public Analytics, public testing::WithParamInterface<AdmobCase> {};

TEST_P(AdmobReport, SendsTheEventAndTheRecord) {
  const AdmobCase& c = GetParam();
  // Reports do not wait for the check: this manager's has not even started.
  Ref<FirebaseManager> m = Create();
  m->FireBaseTrackAdmobAdImpression(c.paid, &c.adapter, c.unit, c.format);
  ASSERT_EQ(EventNames(), std::vector<std::string>{"ad_impression"});
  EXPECT_EQ(ParamsOf(analytics().events()[0]), c.event);
  ASSERT_EQ(records().size(), 1u);
  const auto& r = records()[0];
  EXPECT_EQ(r.data.monetizationNetwork, c.network);
  EXPECT_EQ(r.data.mediationNetwork, MediationNetwork::GoogleAdMob);
  EXPECT_EQ(r.data.currencyIso4217Code, "USD");
  // Exact comparison holds even for 250 micros, since 250 divided by 1,000,000 rounds to the same
  // double as the literal 0.00025. Scaling by a rounded factor such as 1e-6 could differ in the
  // last bit.
  EXPECT_EQ(r.data.eventRevenue, c.revenue);
  EXPECT_EQ(r.additionalParameters, c.extras);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

const AdmobCase kAdmob[] = {
    {"MicrosBecomeUnits", {1'500'000, "USD"}, {"admob"}, "ca-app-pub-1/2", "Banner",
     Impression("AdMob", "admob", "ca-app-pub-1/2", "Banner", "USD", 1.5), "admob", 1.5,
     {{"ad_unit", "ca-app-pub-1/2"}, {"ad_type", "Banner"}}},
    {"EurosInTheEventUsdInTheRecord", {2'000'000, "EUR"}, {"meta"}, "u", "Rewarded",
     Impression("AdMob", "meta", "u", "Rewarded", "EUR", 2.0), "meta", 2.0,
     {{"ad_unit", "u"}, {"ad_type", "Rewarded"}}},
    {"NoCurrencyIsUsd", {250, ""}, {"admob"}, "u", "AppOpen",
     Impression("AdMob", "admob", "u", "AppOpen", "USD", 0.00025), "admob", 0.00025,
     {{"ad_unit", "u"}, {"ad_type", "AppOpen"}}},
    {"AbsentTextsAreUnknown", {1'000'000, "USD"}, {std::nullopt}, std::nullopt, std::nullopt,
     Impression("AdMob", "unknown", "unknown", "unknown", "USD", 1.0), std::nullopt, 1.0, {}},
    {"EmptyTextsPassUnchanged", {1'000'000, "USD"}, {""}, "", "",
     Impression("AdMob", "", "", "", "USD", 1.0), "", 1.0, {{"ad_unit", ""}, {"ad_type", ""}}},
};
INSTANTIATE_TEST_SUITE_P(Paid, AdmobReport, testing::ValuesIn(kAdmob),
                         [](const testing::TestParamInfo<AdmobCase>& i) { return std::string(i.param.name); });

TEST_F(Analytics, AnAdmobPaidEventWithoutAdapterSendsTheEventButNoRecord) {
  Ref<FirebaseManager> m = Create();
  // With no adapter the source falls back to "unknown" and the event still goes out with its 1.5
  // of revenue. The record step then fails, which leaves the error line and no record.
  m->FireBaseTrackAdmobAdImpression({1'500'000, "USD"}, nullptr, "ca-app-pub-1/3", "Interstitial");
  ASSERT_EQ(EventNames(), std::vector<std::string>{"ad_impression"});
  EXPECT_EQ(ParamsOf(analytics().events()[0]),
            Impression("AdMob", "unknown", "ca-app-pub-1/3", "Interstitial", "USD", 1.5));
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(Logged(LogLevel::Error, kAdmobError));
}

struct MaxCase {
  const char* name;
  sdk::max::AdInfo ad;
  Params event;
  // Unlike the event's ad_source, the record does not replace a missing name: with no network the
  // event says "unknown" while the record's field stays empty of any value.
  std::optional<std::string> network;  // the record's, as received
  Extras extras;
};
void PrintTo(const MaxCase& c, std::ostream* os) { *os << c.name; }
class MaxReport : public Analytics, public testing::WithParamInterface<MaxCase> {};

TEST_P(MaxReport, SendsTheEventAndTheRecord) {
  const MaxCase& c = GetParam();
  Ref<FirebaseManager> m = Create();
  m->FireBaseTrackMaxAdImpression(c.ad);
  ASSERT_EQ(EventNames(), std::vector<std::string>{"ad_impression"});
  EXPECT_EQ(ParamsOf(analytics().events()[0]), c.event);
  ASSERT_EQ(records().size(), 1u);
  const auto& r = records()[0];
  EXPECT_EQ(r.data.monetizationNetwork, c.network);
  EXPECT_EQ(r.data.mediationNetwork, MediationNetwork::ApplovinMax);
  EXPECT_EQ(r.data.currencyIso4217Code, "USD");
  // MAX revenue is already in currency units, so it passes through unscaled: 0.0125 in the ad is
  // 0.0125 in both the event and the record.
  EXPECT_EQ(r.data.eventRevenue, c.ad.revenue);
  EXPECT_EQ(r.additionalParameters, c.extras);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

// The ad's fields are filled by position: unit, format, network, revenue. The first three are all
// texts, so swapping two would still compile and show up only as a mismatch in the expected event.
const MaxCase kMax[] = {
    {"Full", {"max-rewarded", "REWARDED", "APPLOVIN_EXCHANGE", 0.0125},
     Impression("AppLovin", "APPLOVIN_EXCHANGE", "max-rewarded", "REWARDED", "USD", 0.0125),
     "APPLOVIN_EXCHANGE", {{"ad_unit", "max-rewarded"}, {"ad_type", "REWARDED"}}},
    {"NoNetworkName", {"max-inter", "INTER", std::nullopt, 0.004},
     Impression("AppLovin", "unknown", "max-inter", "INTER", "USD", 0.004), std::nullopt,
     {{"ad_unit", "max-inter"}, {"ad_type", "INTER"}}},
    {"AbsentUnitAndFormat", {std::nullopt, std::nullopt, "ADMOB_BIDDING", 0.5},
     Impression("AppLovin", "ADMOB_BIDDING", "unknown", "unknown", "USD", 0.5), "ADMOB_BIDDING", {}},
    {"EmptyTextsPassUnchanged", {"", "", "", 0},
     Impression("AppLovin", "", "", "", "USD", 0), "", {{"ad_unit", ""}, {"ad_type", ""}}},
};
INSTANTIATE_TEST_SUITE_P(Revenue, MaxReport, testing::ValuesIn(kMax),
                         [](const testing::TestParamInfo<MaxCase>& i) { return std::string(i.param.name); });

struct FailureCase {
  const char* name;
  bool admob;
  bool failSend;  // else the record fails
  const char* line;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
class ReportFailure : public Analytics, public testing::WithParamInterface<FailureCase> {};

TEST_P(ReportFailure, IsLoggedAndSkipsTheStepsAfterIt) {
  const FailureCase& c = GetParam();
  Ref<FirebaseManager> m = Create();
  // Only one of the two steps is armed to fail, so the counts below tell which steps ran before
  // and after it.
  if (c.failSend) analytics().FailNextSend("service said no");
  else AttributionSandbox::Get().FailNextRecord("service said no");
  const sdk::admob::AdapterResponseInfo adapter{"admob"};
  if (c.admob) m->FireBaseTrackAdmobAdImpression({1'000'000, "USD"}, &adapter, "u", "Banner");
  else m->FireBaseTrackMaxAdImpression({"u", "BANNER", "APPLOVIN_EXCHANGE", 0.01});

  EXPECT_TRUE(Logged(LogLevel::Error, std::string(c.line) + "service said no"));
  // Exactly one line: a failed send ends the report there, so the record step cannot add a second
  // error of its own.
  EXPECT_EQ(Log::Count(LogLevel::Error), 1u);
  EXPECT_EQ(analytics().events().size(), c.failSend ? 0u : 1u) << "the event goes before the record";
  EXPECT_TRUE(records().empty());
}

const FailureCase kFailures[] = {
    {"MaxSend", false, true, kMaxError},
    {"MaxRecord", false, false, kMaxError},
    {"AdmobSend", true, true, kAdmobError},
    {"AdmobRecord", true, false, kAdmobError},
};
INSTANTIATE_TEST_SUITE_P(Report, ReportFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// ---- one manager for the run --------------------------------------------------------------------

TEST_F(Analytics, TheFirstManagerPersistsAndALaterCopyDestroysItself) {
  // Declared before the build list because the "menu" builder captures it by reference and fills
  // it only when scene 1 loads.
  Ref<FirebaseManager> second;
  engine().SetBuildList({{"start",
                          [](Engine& e, StagedScene& s, std::string&) {
                            testing_support::SceneBuilder scene(e);
                            scene.Object("Analytics").AddComponent<FirebaseManager>();
                            scene.MoveTo(s);
                            return true;
                          }},
                         {"menu", [&second](Engine& e, StagedScene& s, std::string&) {
                            testing_support::SceneBuilder scene(e);
                            second = scene.Object("Analytics").AddComponent<FirebaseManager>();
                            scene.Object("Menu");
                            scene.MoveTo(s);
                            return true;
                          }}});
  engine().LoadScene(0);
  RunCheck();
  Ref<FirebaseManager> first = FirebaseManager::instance;
  ASSERT_TRUE(first);

  engine().LoadScene(1);
  Frames(2);
  EXPECT_TRUE(first) << "kept across the load";
  EXPECT_TRUE(FirebaseManager::instance == first);
  // Tells a handle whose object is gone from one that was never set. Without it, the next check
  // would also pass if the menu scene had never made a copy.
  EXPECT_TRUE(second.HoldsReference());
  EXPECT_FALSE(second) << "the copy destroyed its own object";
  EXPECT_EQ(engine().FindObjectsOfType<FirebaseManager>().size(), 1u);
  // The menu's own object is still there, so the copy removed only the object it sat on.
  EXPECT_TRUE(engine().Find("Menu"));
  analytics().WaitForChecks();
  EXPECT_EQ(analytics().checksStarted(), 1) << "the copy never started a check";

  first->LogEvent("wildhollow2");
  EXPECT_EQ(EventNames(), std::vector<std::string>{"wildhollow2"});
}

TEST_F(Analytics, LoadsFromASceneFile) {
  LoadSceneText(R"({ "objects": [ { "name": "Analytics", "components": [ { "component": "FirebaseManager" } ] } ] })",
                "start.json");
  ASSERT_TRUE(FirebaseManager::instance);
  // No frame is run before this wait, unlike in RunCheck: the test counts on the load having
  // already run the frame that starts the check, which leaves only the frame that sees the result.
  analytics().WaitForChecks();
  Frames(1);
  FirebaseManager::instance->LogEvent("wildhollow1");
  EXPECT_EQ(EventNames(), std::vector<std::string>{"wildhollow1"});
}

}  // namespace
