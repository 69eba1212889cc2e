#pragma once
// What the renderer's pixel tests share: one offscreen window per test suite (contexts are slow to
// make on a software renderer), skipping where none can be made, and a colour comparison.
#include "engine/backend/desktop/desktop_backend.h"
#include "engine/render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace desktop_testing {

constexpr int kWidth = 160, kHeight = 120;

inline ::testing::AssertionResult Near(const engine::Color& got, const engine::Color& want, float tolerance = 0.02f) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << "), expected ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

inline std::string Show(const engine::Color& c) {
  std::ostringstream os;
  os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  return os.str();
}

// A suite's SetUp calls this one first and returns when the test was skipped.
template <typename Base>
class OffscreenTest : public Base {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    window_ = engine::desktop::Window::Open({kWidth, kHeight, true}, openError_).release();
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    if (!window_) GTEST_SKIP() << "no OpenGL 3.3 context can be made here: " << openError_;
  }

  static inline engine::desktop::Window* window_ = nullptr;
  static inline std::string openError_;
};

}  // namespace desktop_testing
