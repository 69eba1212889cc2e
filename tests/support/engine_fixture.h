#pragma once
// A small headless world for tests: a fresh engine per test, a fixed seed, 1/60 s frames, a
// manual wall clock and a quiet console (the log capture still records every line).
//
// Tests are written in the game's seconds and step whole frames:
//   Seconds(89.4)       steps until 89.4 s of scaled game time have passed from now: 5364 frames
//                       of 1/60 s. A span that is a whole number of frames steps exactly that many
//                       (float frame times add up a hair off, so a millionth of the span is let
//                       through); any other span steps to the first frame at which it has passed.
//   RealSeconds(3)      the same in real time, which goes on at time scale 0 (a paused game).
//   Frames(n)           n frames, whatever the time scale.
//   FramesUntil(p, n)   steps until p() holds (0 frames when it already does).
// All but Frames return the frames they stepped. None can hang: Seconds will not step a frame
// that would begin at time scale 0 (scaled time would stand still), nor either helper at frame
// time 0, and FramesUntil gives up after n frames. Each of these fails the test at the calling line
// with what happened and returns (FramesUntil returns -1); the test goes on.
//
// A frame's time scale is fixed when the frame begins: Time::SetTimeScale, from the test body or
// from a callback, first changes the next frame, and Seconds counts the change from there.
//
// Make() creates an object at once, as CreateObject does in game code: a component added to it
// gets Awake and OnEnable inside AddComponent, before the test can set a field. To set fields
// first, as a scene load does, stage the world with Stage() and Commit it (scene_builder.h).
#include "engine/core/engine.h"
#include "engine/core/facades.h"
#include "engine/core/log.h"
#include "engine/scene_files/scene_files.h"
#include "support/scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <sstream>
#include <string>

namespace testing_support {

namespace detail {
inline void Fail(const std::source_location& at, const std::string& message) {
  ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << message;
}
inline std::string Number(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}
}  // namespace detail

// A fresh folder under the system's temporary folder; the caller removes it.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
  return tmpl;
}

inline engine::EngineOptions QuietOptions() {
  engine::EngineOptions o;
  o.seed = 12345;
  o.frameTime = 1.0f / 60.0f;
  o.clock = std::make_unique<engine::ManualClock>(engine::DateTime::FromUnixSeconds(1.8e9));
  return o;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine_(Prepare()) {}

  engine::Engine& engine() { return engine_; }
  engine::GameObject& Make(const std::string& name, bool active = true) {
    auto& g = engine_.CreateObject(name);
    if (!active) g.SetActive(false);
    return g;
  }

  // Objects staged as a scene file stages them, created together by Commit (scene_builder.h).
  SceneBuilder Stage() { return SceneBuilder(engine_); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Step();
  }
  int Seconds(double s, std::source_location at = std::source_location::current()) { return StepFor(s, false, at); }
  int RealSeconds(double s, std::source_location at = std::source_location::current()) { return StepFor(s, true, at); }
  // -1 (and a failure) when pred() still does not hold after maxFrames; 0 when it already holds.
  template <typename Pred>
  int FramesUntil(Pred&& pred, int maxFrames, std::source_location at = std::source_location::current()) {
    if (pred()) return 0;
    for (int n = 1; n <= maxFrames; ++n) {
      engine_.Step();
      if (pred()) return n;
    }
    detail::Fail(at, "FramesUntil: the condition still does not hold after maxFrames = " +
                         std::to_string(maxFrames) + " frames (" + detail::Number(maxFrames * engine_.frameTime()) +
                         " s of real time)");
    return -1;
  }

  static bool Logged(engine::LogLevel level, const std::string& text) { return engine::Log::Contains(level, text); }
  // Loads scene JSON as the build's only scene, as a scene file would load, and steps one frame.
  void LoadSceneText(std::string json, std::string label = "scene.json") {
    engine_.SetBuildList({{label, [json = std::move(json), label](engine::Engine& e, engine::StagedScene& s, std::string& error) {
                             return engine::SceneFiles::ReadScene(e, json, label, s, error);
                           }}});
    engine_.LoadScene(0);
    Frames(1);
  }

 private:
  static engine::EngineOptions Prepare() {
    engine::Log::SetConsole(false);
    engine::Log::ClearCapture();
    return QuietOptions();
  }

  int StepFor(double s, bool real, const std::source_location& at) {
    const char* what = real ? "RealSeconds" : "Seconds";
    const auto now = [&] { return real ? engine_.time().realtimeSinceStartup : engine_.time().time; };
    if (!(s >= 0) || std::isinf(s)) {
      detail::Fail(at, std::string(what) + "(" + detail::Number(s) + "): expected a finite time of 0 s or more");
      return 0;
    }
    const double start = now();
    // Frame times are floats: 5364 frames of 1/60 s sum to 89.4000047 s, 4470 of 1/50 s to
    // 89.3999980 s. The slack is far above that drift and far below a frame.
    const double goal = start + s - (s * 1e-6 + 1e-9);
    int frames = 0;
    while (now() < goal) {
      const float frameTime = engine_.frameTime();
      const float scale = engine_.time().timeScale;
      if (!(frameTime > 0) || (!real && !(scale > 0))) {
        const char* why = frameTime > 0 ? "the time scale is 0, so scaled time stands still; step a pause with "
                                          "RealSeconds, Frames or FramesUntil"
                                        : "the frame time is 0, so no time passes";
        detail::Fail(at, std::string(what) + "(" + detail::Number(s) + ") stopped after " +
                             detail::Number(now() - start) + " s (" + std::to_string(frames) + " frames): " + why);
        return frames;
      }
      engine_.Step();
      ++frames;
    }
    return frames;
  }

  engine::Engine engine_;
};

}  // namespace testing_support
