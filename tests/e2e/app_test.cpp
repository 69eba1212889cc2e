// The wildhollow executable as a player or a script starts it.
#include "app/options.h"
#include "engine/core/preferences.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using testing_support::RunProcess;

namespace {

// Starts the built executable as a child process and judges it by its exit status, its printed
// output and the preference file it leaves behind. A new temporary folder per test holds that
// file, so runs given the same data folder within a test share state while tests do not. The
// statuses tell outcomes apart: 0 for a good run, 1 for a failed save or a scripted press that
// never happened, 2 for bad arguments. The last test starts no process and calls the data folder
// lookup directly.
class App : public ::testing::Test {
 protected:
  App() {
    // mkdtemp overwrites the six X's in place, so the template must be a writable array and not a
    // string literal; the path then copies the finished name.
    char tmpl[] = "/tmp/wh_app_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~App() override { fs::remove_all(dir_); }
  testing_support::ProcessResult Run(std::vector<std::string> args) {
    return RunProcess(WH_EXECUTABLE, std::move(args));
  }
  fs::path dir_;
};

TEST_F(App, BadArgumentsPrintWhatIsWrongAndTheUsageAndExitWithTwo) {
  // Each case pairs an argument list with a fragment of its message. The longer lists carry valid
  // options too, so that the one mistake is what gets reported: the last case gives --frames and
  // so passes the check of the case before it. The seed 99999999999 is all digits but exceeds even
  // an unsigned 32-bit maximum of 4294967295.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "not 'ten'"},
      {{"--frames", "-1"}, "not '-1'"},
      {{"--scene", "1x"}, "not '1x'"},
      {{"--seed", "99999999999"}, "not '99999999999'"},
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"--data-dir", ""}, "--data-dir needs a value"},
      {{"--headless", "--frames", "1", "--scene", "7"}, "--scene 7 is outside"},
      {{"--click", "Hud/PauseButton"}, "--click takes SECONDS:OBJECT-PATH"},
      {{"--click", "-1:Hud/PauseButton"}, "not '-1:Hud/PauseButton'"},
      {{"--click", "nan:Hud/PauseButton"}, "not 'nan:Hud/PauseButton'"},
      {{"--click", "3:"}, "not '3:'"},
      {{"--window", "1280"}, "--window takes WIDTHxHEIGHT"},
      {{"--window", "10x720"}, "not '10x720'"},
      {{"--screenshot", "a.png"}, "--screenshot needs --frames N"},
      {{"--headless", "--frames", "1", "--screenshot", "a.png"}, "cannot be used with --headless"},
  };
  for (const auto& [args, message] : cases) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("usage: wildhollow"), std::string::npos) << r.output;
  }
}

TEST_F(App, HelpPrintsTheUsage) {
  auto r = Run({"--help"});
  // Asking for the usage is a success; the same text after a bad argument comes with status 2.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--frames N"), std::string::npos);
  EXPECT_NE(r.output.find("--click S:PATH"), std::string::npos);
  EXPECT_NE(r.output.find("--dev"), std::string::npos);
}

TEST_F(App, ADevelopmentRunSaysSoAndRunsClean) {
  auto r = Run({"--headless", "--dev", "--frames", "60", "--scene", "2", "--data-dir", (dir_ / "data").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("[info] wildhollow: development run, with the ad test panel over every scene"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
}

TEST_F(App, PreferencesSurviveARestartOfTheExecutable) {
  const fs::path data = dir_ / "data";
  {
    // The inner scope ends this object before the executable opens the same file.
    engine::Preferences p(data / "prefs.json");
    p.SetInt("DayCount", 4);
    p.SetFloat("Music", 0.25f);
    ASSERT_TRUE(p.Save());
  }
  // The second run reads what the first one saved, so a value lost or altered in the program's own
  // save shows up as well as one lost in loading.
  for (int run = 0; run < 2; ++run) {
    auto r = Run({"--headless", "--frames", "30", "--data-dir", data.string(), "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.output;
  }
  engine::Preferences back(data / "prefs.json");
  EXPECT_EQ(back.GetInt("DayCount"), 4);
  // 0.25 is exact in binary, so a plain equality holds after the trip through text.
  EXPECT_EQ(back.GetFloat("Music"), 0.25f);
}

TEST_F(App, TheGameScenePlaysItsFirstDayIntoTheFirstNightAndResumesIt) {
  const fs::path data = dir_ / "data";
  // 130 s at 60 frames a second: the 120 s day ends and night 1 begins.
  auto r = Run({"--headless", "--scene", "2", "--frames", "7800", "--data-dir", data.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[warning]"), std::string::npos) << r.output;
  {
    engine::Preferences saved(data / "prefs.json");
    EXPECT_EQ(saved.GetInt("DayCount"), 1);
    EXPECT_EQ(saved.GetInt("NightCount"), 1);
    // The fallback of -1 tells a missing key from a stored 0, which is the expected value here.
    EXPECT_EQ(saved.GetInt("IsDay", -1), 0);
    // Ten seconds of the night have passed by frame 7800, yet the stored timer is the full 25 s
    // and not the 15 s left.
    EXPECT_EQ(saved.GetFloat("CycleTimer"), 25.0f);
    EXPECT_EQ(saved.GetInt("ResetCycle", -1), 0);
  }
  // Back in: night 1 resumes with its full length, so 25 s more bring day 2.
  r = Run({"--headless", "--scene", "2", "--frames", "1560", "--data-dir", data.string()});
  // 1560 frames are 26 s, one second more than the resumed night needs.
  ASSERT_EQ(r.status, 0) << r.output;
  engine::Preferences saved(data / "prefs.json");
  EXPECT_EQ(saved.GetInt("DayCount"), 2);
  EXPECT_EQ(saved.GetInt("IsDay", -1), 1);
}

TEST_F(App, ADamagedPreferenceFileIsSetAsideWithAWarningAndTheGameRuns) {
  const fs::path data = dir_ / "data";
  fs::create_directories(data);
  // The temporary stream closes at the end of this statement, so the truncated text is on disk
  // before the program starts.
  std::ofstream(data / "prefs.json") << "{\"ints\": {\"DayCount\": 4";  // cut off mid-write
  auto r = Run({"--headless", "--frames", "5", "--data-dir", data.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(data / "prefs.json.bad"));
  EXPECT_NE(r.output.find("[warning]"), std::string::npos) << r.output;
}

TEST_F(App, AFailedSaveOnQuitIsLoggedAndExitsWithOne) {
  // Root ignores permission bits, so the save is made to fail by what stands in its way.
  std::ofstream(dir_ / "file") << "not a folder";
  // A folder occupies the name of the temporary file, so the save cannot create it. In the other
  // case a plain file stands where a parent folder is needed.
  fs::create_directories(dir_ / "blocked" / "prefs.json.tmp");
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir_ / "file" / "data", "cannot create the folder"},
      {dir_ / "blocked", "cannot create '" + (dir_ / "blocked" / "prefs.json.tmp").string() + "'"},
  };
  for (const auto& [data, reason] : cases) {
    auto r = Run({"--headless", "--frames", "3", "--data-dir", data.string()});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("[error] Preferences: cannot save '" + (data / "prefs.json").string() + "': " + reason),
              std::string::npos)
        << r.output;
  }
}

// The player's road through the three scenes, pressed by a script: consent, the menu's play and
// mode, the game, a retry from the pause panel, home from it back to the menu, quit.
TEST_F(App, AFreshInstallPlaysFromTheConsentScreenIntoTheGameAndBackToTheMenuAndQuits) {
  const fs::path data = dir_ / "data";
  // 9000 frames are 150 s at 60 a second, while the waits given to the presses come to 100 s even
  // when added together.
  auto r = Run({"--headless", "--frames", "9000", "--data-dir", data.string(), "--seed", "5",
                "--click", "0:Consent/UntickPanel/Tick", "--click", "0:Consent/TickPanel/OK",
                "--click", "0:Menu/InappPanel/Close", "--click", "0:Menu/MainMenuPanel/Play",
                "--click", "0:Menu/ModePanel/Survival",
                "--click", "40:Hud/PauseButton", "--click", "0:Hud/PausePanel/RetryButton",
                "--click", "60:Hud/PauseButton", "--click", "0:Hud/PausePanel/HomeButton",
                "--click", "0:Menu/MainMenuPanel/Quit", "--click", "0:Menu/ExitPanel/Yes"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("was never pressed"), std::string::npos) << r.output;
  // The game scene came up twice: once from the menu, once by the retry.
  size_t games = 0;
  // Stepping one past each match keeps find from returning the same one again.
  for (size_t at = 0; (at = r.output.find("Navigation mesh built", at)) != std::string::npos; ++at) ++games;
  EXPECT_EQ(games, 2u) << r.output;
  // The only error line is the ad start-up's own; nothing warns.
  std::istringstream lines(r.output);
  int errors = 0;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests the line's very beginning, so the tag appearing later in a line
    // does not count.
    if (line.rfind("[error]", 0) == 0) {
      ++errors;
      EXPECT_EQ(line, "[error] Ads Initialize ............................");
    }
    EXPECT_EQ(line.rfind("[warning]", 0), std::string::npos) << line;
  }
  EXPECT_EQ(errors, 1) << r.output;

  engine::Preferences saved(data / "prefs.json");
  EXPECT_EQ(saved.GetInt("ConsentAd"), 1);
  EXPECT_EQ(saved.GetInt("FirstTime"), 1);
  // home reset the cycle on the way out: day 1 with a full day ahead.
  EXPECT_EQ(saved.GetInt("DayCount", -1), 1);
  EXPECT_EQ(saved.GetInt("NightCount", -1), 0);
  EXPECT_EQ(saved.GetInt("IsDay", -1), 1);
  // The 120 s are a whole day's length, although the retried game had been running before home was
  // pressed.
  EXPECT_EQ(saved.GetFloat("CycleTimer", -1), 120.0f);
  EXPECT_EQ(saved.GetInt("ResetCycle", -1), 0);
}

TEST_F(App, AScriptedPressThatNeverFindsItsButtonFailsTheRun) {
  // The script skips the Tick press that precedes OK in the full walk through the scenes, and 30
  // frames end the run half a second in.
  auto r = Run({"--headless", "--frames", "30", "--data-dir", (dir_ / "data").string(),
                "--click", "0.5:Consent/TickPanel/OK"});  // the OK button waits on the ticked panel
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("[error] wildhollow: --click 0.5:Consent/TickPanel/OK was never pressed"),
            std::string::npos)
      << r.output;
}

TEST_F(App, DataDirDefaultsToTheXdgFolderThenHome) {
  // This changes the test process's own environment, which the direct call below reads.
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(app::DefaultDataDir(), "/x/data/wildhollow");
  // The XDG variable wins over HOME, so it must be gone before the fallback can be seen.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(app::DefaultDataDir(), "/home/p/.local/share/wildhollow");
}

}  // namespace
