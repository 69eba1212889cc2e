// The analytics and attribution stand-ins: the dependency check completes on a worker thread,
// sends can be made to fail once, and what was sent lands in memory and in the run log.
#include "sdk/analytics/analytics_control.h"
#include "sdk/attribution/attribution_control.h"
#include "sdk/common/event.h"
#include "sdk/common/run_log.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace engine;
using namespace sdk;
using testing::ElementsAre;
using testing_support::EngineTest;
namespace fs = std::filesystem;

namespace {

using AnalyticsTest = EngineTest;

TEST_F(AnalyticsTest, DependencyChecksCompleteOnAWorkerThreadWithTheQueuedOutcomesThenAvailable) {
  auto& a = analytics::AnalyticsSandbox::Get();
  // The status in this entry does not reach the test: the callback below looks at faulted first
  // and reports the message instead.
  a.QueueCheckResult({true, "Play services missing", analytics::DependencyStatus::UnavailableOther});
  a.QueueCheckResult({false, "", analytics::DependencyStatus::UnavailableUpdating});
  const std::thread::id main = std::this_thread::get_id();

  // Three workers may run the callback at the same time, so the list is guarded by the mutex and
  // the counter is atomic.
  std::mutex m;
  std::vector<std::string> seen;
  std::atomic<int> offMain{0};
  // Three checks meet two queued outcomes, so the third gets the fallback, Available.
  for (int i = 0; i < 3; ++i)
    analytics::CheckAndFixDependenciesAsync([&](const analytics::CheckResult& r) {
      if (std::this_thread::get_id() != main) ++offMain;
      // The service's completion switches collection on and asks for the app from its worker.
      analytics::SetAnalyticsCollectionEnabled(true);
      EXPECT_EQ(analytics::DefaultInstance().name, "[DEFAULT]");
      std::lock_guard lock(m);
      seen.push_back(r.faulted ? "fault:" + r.fault : analytics::StatusName(r.status));
    });
  // The callbacks hold references to the locals above, so the workers must finish before the test
  // leaves this scope. After the wait the list can be read without the lock.
  a.WaitForChecks();
  EXPECT_EQ(offMain.load(), 3);
  EXPECT_EQ(a.checksStarted(), 3);
  // Workers run in any order; the queue hands the outcomes out in order.
  EXPECT_THAT(seen, testing::UnorderedElementsAre("fault:Play services missing", "UnavailableUpdating", "Available"));
  EXPECT_TRUE(a.collectionEnabled());
  EXPECT_EQ(a.defaultInstanceRequests(), 3);
}

TEST_F(AnalyticsTest, AFailedSendThrowsTheServiceMessageOnceAndIsNotRecorded) {
  auto& a = analytics::AnalyticsSandbox::Get();
  a.FailNextSend("quota exceeded");
  try {
    analytics::LogEvent("first");
    // Reached only if LogEvent returns normally; without this line a send that did not throw would
    // pass unnoticed.
    ADD_FAILURE() << "the send should have failed";
  } catch (const SdkError& e) {
    EXPECT_STREQ(e.what(), "quota exceeded");
  }
  analytics::LogEvent("second");
  analytics::LogEvent("ad_impression", {{"ad_platform", std::string("AppLovin")}, {"value", 1.5}});
  // Three events were sent and two are kept, so index 0 is "second": the failed send left no entry
  // behind.
  ASSERT_EQ(a.events().size(), 2u);
  EXPECT_EQ(a.events()[0].name, "second");
  EXPECT_TRUE(a.events()[0].parameters.empty());
  ASSERT_EQ(a.events()[1].parameters.size(), 2u);
  // Parameters keep the order they were passed in, so the value is at index 1. std::get throws if
  // the variant holds another type than double, which checks the type as well.
  EXPECT_EQ(std::get<double>(a.events()[1].parameters[1].value), 1.5);
}

TEST_F(AnalyticsTest, AFailedRecordThrowsOnceAndTheNextIsKept) {
  auto& s = attribution::AttributionSandbox::Get();
  s.FailNextRecord("not configured");
  // The fields in order are the monetization network, the mediation network, the currency and the
  // revenue.
  attribution::AdRevenueData d{"Network", attribution::MediationNetwork::ApplovinMax, "USD", 0.01};
  EXPECT_THROW(attribution::LogAdRevenue(d, {}), SdkError);
  attribution::LogAdRevenue(d, {{"ad_unit", "u"}});
  ASSERT_EQ(s.records().size(), 1u);
  EXPECT_EQ(s.records()[0].additionalParameters.at("ad_unit"), "u");
}

// A plain TEST is used because the engine has to be destroyed inside the test body; a fixture's
// engine would outlive the final check.
TEST(AnalyticsLifetime, AnEngineEndingWithAChecksStillRunningWaitsForIt) {
  Log::SetConsole(false);
  // Declared outside the inner block so that it is still alive while the engine's destructor waits
  // for the worker that writes to it.
  std::atomic<bool> finished{false};
  {
    Engine e(testing_support::QuietOptions());
    analytics::CheckAndFixDependenciesAsync([&](const analytics::CheckResult&) {
      // The sleep keeps the worker busy while the main thread reaches the end of the block, so the
      // destructor has something to wait for. The flag is set last and therefore means the
      // callback ran to its end.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      analytics::SetAnalyticsCollectionEnabled(true);  // may find the stand-in gone: nothing happens
      finished = true;
    });
  }
  EXPECT_TRUE(finished.load());
}

// ---- the run log --------------------------------------------------------------------------------

class RunLogTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so dir_ must stay declared before engine_, whose
  // options are built from it.
  RunLogTest() : dir_(MakeDir()), engine_(Options(dir_)) {}
  ~RunLogTest() override {
    std::error_code ec;
    // The destructor body runs before the members are destroyed, so the folder goes while engine_
    // still exists. The overload with an error code reports a failure instead of throwing out of a
    // destructor.
    fs::remove_all(dir_, ec);
  }
  std::vector<nlohmann::json> Lines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "data" / "services.jsonl");
    // A line that is not valid JSON makes parse throw, which fails the test that called this.
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  fs::path dir_;
  Engine engine_;

 private:
  // Static, like Options, because both run while the members are still being initialised. The log
  // is silenced here so that it is quiet before the engine starts.
  static fs::path MakeDir() {
    Log::SetConsole(false);
    Log::ClearCapture();
    return testing_support::MakeTempDir("wh_runlog");
  }
  static EngineOptions Options(const fs::path& dir) {
    EngineOptions o = testing_support::QuietOptions();  // UTC 2027-01-15 08:00:00
    o.dataDir = dir / "data";
    return o;
  }
};

TEST_F(RunLogTest, EventsAndRevenueRecordsAreAppendedAsOneObjectPerLineWithTheTime) {
  analytics::LogEvent("wildhollow1");
  // The step advances the manual clock by 0.25 s, so the next event is stamped 08:00:00.250.
  engine_.Step(0.25f);
  analytics::LogEvent("ad_impression", {{"ad_source", std::string("unknown")}, {"value", 1.5}});
  attribution::LogAdRevenue({std::nullopt, attribution::MediationNetwork::ApplovinMax, "USD", 1.5},
                            {{"ad_type", "Rewarded"}, {"ad_unit", "unit-1"}});
  analytics::AnalyticsSandbox::Get().FailNextSend("down");
  EXPECT_THROW(analytics::LogEvent("lost"), SdkError);

  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u) << "a failed send writes nothing";
  // nlohmann::json sorts its keys, so dump() gives alphabetical order whatever the file holds.
  // That is why the order written is checked on the raw text at the end.
  EXPECT_EQ(lines[0].dump(),
            R"({"kind":"event","name":"wildhollow1","parameters":{},"service":"analytics","time":"2027-01-15T08:00:00.000Z"})");
  EXPECT_EQ(lines[1]["time"], "2027-01-15T08:00:00.250Z") << "the engine's clock, not the machine's";
  EXPECT_EQ(lines[1]["parameters"]["ad_source"], "unknown");
  EXPECT_EQ(lines[1]["parameters"]["value"], 1.5);
  EXPECT_EQ(lines[2]["service"], "attribution");
  EXPECT_EQ(lines[2]["kind"], "ad_revenue");
  EXPECT_TRUE(lines[2]["monetization_network"].is_null()) << "sent as received: absent";
  // The mediation network is written as the enum's number, not its name.
  EXPECT_EQ(lines[2]["mediation_network"], 3);
  EXPECT_EQ(lines[2]["event_revenue"], 1.5);
  EXPECT_EQ(lines[2]["currency"], "USD");
  EXPECT_EQ(lines[2]["additional_parameters"]["ad_unit"], "unit-1");

  // The order of keys is the writer's: time, service, kind, then the fields.
  std::ifstream in(dir_ / "data" / "services.jsonl");
  std::string first;
  std::getline(in, first);
  // rfind with position 0 can match only at the start of the string, so a result of 0 means the
  // line begins with this text.
  EXPECT_EQ(first.rfind(R"({"time":"2027-01-15T08:00:00.000Z","service":"analytics","kind":"event","name")", 0), 0u)
      << first;
}

TEST(RunLogWithoutDataFolder, WritesNothing) {
  Log::SetConsole(false);
  // An empty data folder joined with the file name would give a relative path, which resolves to
  // the working directory, so that is where a stray file would appear.
  const fs::path cwdFile = fs::current_path() / "services.jsonl";
  Engine e(testing_support::QuietOptions());
  // The writer is called directly and then through LogEvent, so both ways to the file are covered.
  AppendRunLog(e, "analytics", "event", {RunLogField::Text("name", "x")});
  analytics::LogEvent("x");
  EXPECT_FALSE(fs::exists(cwdFile));
  EXPECT_EQ(analytics::AnalyticsSandbox::Get().events().size(), 1u) << "memory still holds it";
}

}  // namespace
