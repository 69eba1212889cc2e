/*
 * Runs the shared loading bar once, from Start: it resets the bar, then takes one step a frame
 * until the step that finds it full loads kMenuScene.
 */
#include "game/frontend/splash.h"

#include "game/frontend/loading_ad.h"

namespace game {

WH_REGISTER_COMPONENT(Splash)
void Splash::Reflect(engine::TypeBuilder<Splash>& t) { WH_FIELDS(t, FillBar, percentageText, timeToLoad); }

void Splash::Start() { StartRoutine(LoadingScene()); }

engine::Routine Splash::LoadingScene() {
  ResetLoadingBar(*FillBar, *percentageText, timeToLoad, "Splash");
  while (!LoadingBarStep(*FillBar, *percentageText, timeToLoad, kMenuScene)) co_await engine::NextFrame();
}

}  // namespace game
