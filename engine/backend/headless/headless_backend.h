#pragma once
// The headless backend: no window, no sound device, a simulated clock with a fixed frame time.
#include "engine/core/engine.h"

#include <functional>

namespace engine::headless {

// Runs `frames` frames (all of them as fast as the machine allows), or, with frames < 0, paces the
// frames in real time until the app quits or the process is asked to stop (SIGINT, SIGTERM).
// `beforeFrame`, when given, runs before each frame (a script feeding input). Returns 1 when the
// first scene could not be loaded, else 0.
int Run(Engine& engine, int frames, int firstScene, const std::function<void()>& beforeFrame = {});

}  // namespace engine::headless
