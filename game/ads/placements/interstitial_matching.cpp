#include "game/ads/placements/interstitial_matching.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(InterstitialMatching)
void InterstitialMatching::Reflect(engine::TypeBuilder<InterstitialMatching>& t) {
  WH_FIELDS(t, SliderBar, loadingTxt, Loading_Time, once, customiz, obby);
}

void InterstitialMatching::OnEnable() {
  // A bar opened over a paused game must still fill.
  engine::Time::SetTimeScale(1);
  mediation = engine::FindObjectOfType<AdsManager>();
  if (customiz && obby) obby->SetActive(false);
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
    gameObject().SetActive(false);
    return;
  }
  once = false;
  if (!mediation) Loading_Time = kDefaultLoadingTime;
}

void InterstitialMatching::LateUpdate() {
  if (once) return;
  float value = SliderBar->value() + engine::Time::deltaTime() * kFillPerSecondAndUnit * Loading_Time;
  // Frame times do not add up to whole seconds in floats: a bar a rounding error short of full
  // after its second is full, or it would wait one frame more.
  if (value < 1 && value > 1 - kFullWithin) value = 1;
  SliderBar->SetValue(value);
  loadingTxt->text =
      engine::Format("<size=150>{0}%</size>", engine::RoundHalfAwayFromZero(SliderBar->value() * 100.0f));
  if (SliderBar->value() == 1 && !once) {
    once = true;
    if (auto m = mediation) m->ShowInterstitial();
    SliderBar->SetValue(0);
    loadingTxt->text = "0";
    Loading_Time = kDefaultLoadingTime;
    gameObject().SetActive(false);
  }
}

void InterstitialMatching::OnDisable() {
  if (customiz && obby) obby->SetActive(true);
}

}  // namespace game
