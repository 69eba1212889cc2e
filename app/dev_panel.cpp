/*
 * Creates the panel object and marks it to survive scene loads, so one call covers the whole run.
 */
#include "app/dev_panel.h"

#include "game/ads/placements/demo_ui.h"

namespace app {

engine::GameObject& AddAdTestPanel(engine::Engine& engine) {
  engine::GameObject& panel = engine.CreateObject(kAdTestPanel);
  panel.AddComponent<game::DemoUi>();
  engine.DontDestroyOnLoad(panel);
  return panel;
}

}  // namespace app
