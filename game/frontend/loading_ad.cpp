/*
 * Runs a timed loading bar: it measures elapsed frame time, not the progress of the scene load. A
 * routine resets the bar, then calls LoadingBarStep once a frame until it returns true. The
 * image's fill amount is the only progress kept between steps, so two routines on one bar advance
 * it together.
 */
#include "game/frontend/loading_ad.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace game {

namespace {
// NaN fails the comparison and infinity fails isfinite, so both count as unusable, like zero.
bool UsableFillTime(float timeToLoad) { return timeToLoad > 0 && std::isfinite(timeToLoad); }
}  // namespace

void ResetLoadingBar(engine::Image& bar, engine::Text& text, float timeToLoad, std::string_view host) {
  if (!UsableFillTime(timeToLoad))
    engine::Log::Error(engine::Format("{0}.timeToLoad is {1}: a loading bar needs a positive fill time; it fills at once",
                                      host, timeToLoad));
  bar.SetFillAmount(0);
  text.text = "0%";
}

int LoadingPercentage(float fill) {
  // Held before the conversion, so no fill can make an out-of-range int.
  const float product = std::clamp(fill * 100.0f, 0.0f, 100.0f);
  // A fill of 0.125 gives 12.5 and so 12; 0.375 gives 37.5 and so 38.
  return engine::RoundHalfToEven(product);
}

bool LoadingBarStep(engine::Image& bar, engine::Text& text, float timeToLoad, int scene) {
  const float fill = bar.fillAmount();
  if (fill >= 1) {
    // An index outside the build list is refused by the engine; the bar ends either way.
    engine::SceneManager::LoadScene(scene);
    return true;
  }
  const int percentage = LoadingPercentage(fill);
  // With timeToLoad 4, a frame of 0.02 s adds 0.005; an unusable time adds a whole bar.
  const float step = UsableFillTime(timeToLoad) ? engine::Time::deltaTime() / timeToLoad : 1.0f;
  bar.SetFillAmount(fill + step);
  text.text = engine::Format("{0} %", percentage);
  return false;
}

WH_REGISTER_COMPONENT(LoadingAd)
void LoadingAd::Reflect(engine::TypeBuilder<LoadingAd>& t) { WH_FIELDS(t, FillBar, percentageText, scene, timeToLoad); }

void LoadingAd::OnEnable() { StartRoutine(LoadingScene(scene)); }

engine::Routine LoadingAd::LoadingScene(int scene) {
  ResetLoadingBar(*FillBar, *percentageText, timeToLoad, "LoadingAd");
  while (!LoadingBarStep(*FillBar, *percentageText, timeToLoad, scene)) co_await engine::NextFrame();
}

}  // namespace game
