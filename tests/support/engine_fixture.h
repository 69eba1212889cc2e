#pragma once
// A small headless world for tests: a fresh engine per test, a fixed seed and frame time, a
// manual wall clock and a quiet console (the log capture still records every line).
#include "engine/core/engine.h"
#include "engine/core/facades.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_support {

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
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Step();
  }
  static bool Logged(engine::LogLevel level, const std::string& text) { return engine::Log::Contains(level, text); }

 private:
  static engine::EngineOptions Prepare() {
    engine::Log::SetConsole(false);
    engine::Log::ClearCapture();
    return QuietOptions();
  }
  engine::Engine engine_;
};

}  // namespace testing_support
