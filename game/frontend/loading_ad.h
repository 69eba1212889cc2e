#pragma once
// A loading screen that loads the build index in `scene` each time it is enabled. The bar steps
// below are the one loading bar that the splash, this screen, the main menu and the HUD all run:
// the text lags the bar by one step, and the load is asked for on the first step that begins with
// a full bar.
#include "engine/engine_api.h"

#include <string_view>

namespace game {

// Empties the bar and writes "0%", which the first bar step replaces before anything is drawn.
// `host` names the caller's fill time in the error line about one that is not positive.
void ResetLoadingBar(engine::Image& bar, engine::Text& text, float timeToLoad, std::string_view host);
// One step: loads `scene` and returns true when the bar was already full; otherwise shows the
// bar's percentage before this step's increment and adds one scaled frame time over timeToLoad.
bool LoadingBarStep(engine::Image& bar, engine::Text& text, float timeToLoad, int scene);
// fill × 100 in single precision, held within 0..100, halves to the even neighbour.
int LoadingPercentage(float fill);

class LoadingAd : public engine::Behaviour {
  WH_COMPONENT(LoadingAd, engine::Behaviour)
  engine::Ref<engine::Image> FillBar;
  engine::Ref<engine::Text> percentageText;
  int scene = 0;
  float timeToLoad = 4;

  engine::Routine LoadingScene(int scene);

  // Every enable starts a new bar; a running one goes on beside it.
  void OnEnable() override;

  static void Reflect(engine::TypeBuilder<LoadingAd>& t);
};

}  // namespace game
