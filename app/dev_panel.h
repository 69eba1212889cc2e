#pragma once
// What a development run adds to the game: the ad test panel, over every scene of the run.
#include "engine/core/engine.h"

namespace app {

inline constexpr const char* kAdTestPanel = "AdTestPanel";

// An object kept across scene loads that draws the ad test panel.
engine::GameObject& AddAdTestPanel(engine::Engine& engine);

}  // namespace app
