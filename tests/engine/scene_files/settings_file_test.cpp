// Settings files: dotted paths into nested objects, a fallback and one clear line for everything
// that is not as expected, read once per engine.
#include "engine/scene_files/settings_file.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Checks how settings are read from JSON files, using a real engine whose assets directory is a
// temporary folder. A test writes JSON under settings/ in that folder, asks for the file by name,
// then compares the values it reads and the log lines captured meanwhile. An engine keeps what it
// first read, so a test that changes a file must replace the engine before the new text shows. The
// log capture is reached through static calls, not through the engine, so tests clear it before
// they count lines.
class SettingsFileTest : public ::testing::Test {
 protected:
  // MakeDir runs in the initializer list, so the console is off and the capture empty before the
  // engine starts.
  SettingsFileTest() : dir_(MakeDir()) { engine_.emplace(Options(dir_)); }
  ~SettingsFileTest() override {
    // With an error code, a failed removal is ignored here; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(dir_ / "settings");
    // The temporary stream closes at the end of this statement, so the text is on disk when Write
    // returns. An older file of the same name is replaced.
    std::ofstream(dir_ / "settings" / (name + ".json"), std::ios::binary) << text;
  }
  static std::vector<std::string> Lines(LogLevel level) {
    std::vector<std::string> out;
    for (const LogLine& l : Log::Captured())
      if (l.level == level) out.push_back(l.text);
    return out;
  }

  void ResetEngine() {
    engine_.reset();
    engine_.emplace(Options(dir_));
  }
  // Runs `f` while no engine runs.
  void EngineFree(const std::function<void()>& f) {
    // If f throws, no new engine is built and engine_ stays empty.
    engine_.reset();
    f();
    engine_.emplace(Options(dir_));
  }

  fs::path dir_;
  std::optional<Engine> engine_;

 private:
  static fs::path MakeDir() {
    Log::SetConsole(false);
    Log::ClearCapture();
    return testing_support::MakeTempDir("wh_settings");
  }
  static EngineOptions Options(const fs::path& dir) {
    EngineOptions o = testing_support::QuietOptions();
    o.assetsDir = dir;
    return o;
  }
};

const char* kAds = R"({
  "max": { "sdkKey": "key-123", "units": { "inter": "abc" }, "testDevices": ["a", "b"], "retries": 3 },
  "sandbox": { "fillRate": 0.75, "autoplay": false },
  "mixed": ["a", 1]
})";

TEST_F(SettingsFileTest, ReadsValuesAndFallsBackWithOneLineNamingTheFileAndPath) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // absent: no file
    std::function<std::string(const SettingsFile&)> read;
    std::string expected;
    // Errors hold only the beginning of each line, which leaves the parser's wording after
    // "invalid JSON: " free; warnings hold whole lines. No errors also means that loaded() must be
    // true.
    std::vector<std::string> errors, warnings;
  };
  using F = const SettingsFile&;
  // Three outcomes are told apart: a missing key gives the fallback silently, a value of the wrong
  // type gives it with one warning, and a file that cannot be used gives it with one error.
  // std::to_string prints six decimals, so 0.75 is expected as "0.750000".
  const Case cases[] = {
      {"nested path", kAds, [](F f) { return f.GetString("max.units.inter", "none"); }, "abc", {}, {}},
      {"number", kAds, [](F f) { return std::to_string(f.GetDouble("sandbox.fillRate", 1)); }, "0.750000", {}, {}},
      {"whole number as a double", kAds, [](F f) { return std::to_string(f.GetDouble("max.retries")); }, "3.000000", {}, {}},
      {"bool", kAds, [](F f) { return f.GetBool("sandbox.autoplay", true) ? "true" : "false"; }, "false", {}, {}},
      {"missing key, quietly", kAds, [](F f) { return f.GetString("max.units.rewarded", "none"); }, "none", {}, {}},
      {"path through a text", kAds, [](F f) { return f.GetString("max.sdkKey.deeper", "none"); }, "none", {}, {}},
      {"wrong type", kAds, [](F f) { return f.GetString("max.retries", "fallback"); }, "fallback", {},
       {"assets/settings/ads.json: 'max.retries': expected a text, got 3; using the default"}},
      {"object where a bool is", kAds, [](F f) { return f.GetBool("max.units", true) ? "true" : "false"; }, "true", {},
       {"assets/settings/ads.json: 'max.units': expected true or false, got an object; using the default"}},
      {"list of strings", kAds, [](F f) { return testing::PrintToString(f.GetStringList("max.testDevices")); },
       testing::PrintToString(std::vector<std::string>{"a", "b"}), {}, {}},
      {"list holding a number", kAds, [](F f) { return testing::PrintToString(f.GetStringList("mixed")); },
       testing::PrintToString(std::vector<std::string>{}), {},
       {"assets/settings/ads.json: 'mixed': expected a list of texts, got a list of 2 item(s); using the default"}},
      {"damaged file", std::string("{ \"max\": "), [](F f) { return f.GetString("max", "fallback"); }, "fallback",
       {"assets/settings/ads.json: invalid JSON: "}, {}},
      {"not an object", std::string("[1, 2]"), [](F f) { return f.GetString("max", "fallback"); }, "fallback",
       {"assets/settings/ads.json: expected an object, got a list of 2 item(s)"}, {}},
      {"missing file", std::nullopt, [](F f) { return f.GetString("max.sdkKey", "fallback"); }, "fallback",
       {"assets/settings/ads.json: no such file"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine per case: each reads its files once.
    fs::remove_all(dir_ / "settings");
    if (c.file) Write("ads", *c.file);
    // Drops whatever the engine's start or the previous case's reset has logged, so the counts
    // below belong to this case alone.
    Log::ClearCapture();
    std::optional<std::string> got;
    {
      const SettingsFile& f = SettingsFile::Get(*engine_, "ads");
      got = c.read(f);
      c.read(f);  // a second read says nothing more
      // A value of the wrong type does not count against the file: those cases warn, yet loaded()
      // stays true.
      EXPECT_EQ(f.loaded(), c.errors.empty());
      EXPECT_EQ(f.label(), "assets/settings/ads.json");
    }
    EXPECT_EQ(*got, c.expected);
    const auto errors = Lines(LogLevel::Error), warnings = Lines(LogLevel::Warning);
    // Fatal, because the loop below indexes c.errors by the size of errors. A mismatch ends the
    // test, so later cases do not run.
    ASSERT_EQ(errors.size(), c.errors.size()) << testing::PrintToString(errors);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i].rfind(c.errors[i], 0), 0u) << errors[i];
    EXPECT_EQ(warnings, c.warnings);
    ResetEngine();
  }
}

TEST_F(SettingsFileTest, AFileIsReadOncePerEngineAndWithNoEngineReadsAsEmpty) {
  Write("ads", R"({ "max": { "sdkKey": "first" } })");
  EXPECT_EQ(SettingsFile::Get("ads").GetString("max.sdkKey"), "first");
  Write("ads", R"({ "max": { "sdkKey": "second" } })");
  EXPECT_EQ(SettingsFile::Get("ads").GetString("max.sdkKey"), "first") << "kept from the first read";
  // Compares addresses: both overloads must hand out the same object, not two equal copies.
  EXPECT_EQ(&SettingsFile::Get("ads"), &SettingsFile::Get(*engine_, "ads"));
  ResetEngine();
  EXPECT_EQ(SettingsFile::Get("ads").GetString("max.sdkKey"), "second") << "a new engine reads it anew";

  Log::ClearCapture();
  EXPECT_TRUE(SettingsFile::Get("../escape").label().find("assets/settings/") == 0);
  EXPECT_FALSE(SettingsFile::Get("../escape").loaded());
  // Get was called twice with this name but one error is expected, so the refusal is remembered as
  // well.
  EXPECT_EQ(Log::Count(LogLevel::Error), 1u) << "a name that leaves the settings folder is refused";

  EngineFree([] {
    // ads.json still holds "second" on disk, so the fallback below shows that nothing is read
    // without an engine.
    const SettingsFile& none = SettingsFile::Get("ads");
    EXPECT_FALSE(none.loaded());
    EXPECT_FALSE(none.Has("max.sdkKey"));
    EXPECT_EQ(none.GetString("max.sdkKey", "fallback"), "fallback");
    EXPECT_TRUE(none.GetStringList("max").empty());
  });
}

}  // namespace
