#include "game/ads/placements/inap_loop.h"

#include "game/ads/ads_manager.h"
#include "game/services/firebase_manager.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
// Truncated toward zero: 4.7 shows 4 and -0.02 shows 0. Held in range first so the cast is defined.
int WholeSeconds(float seconds) {
  return static_cast<int>(std::trunc(std::clamp(seconds, -1e9f, 1e9f)));
}
bool Online() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}
}  // namespace

WH_REGISTER_COMPONENT(InapLoop)
void InapLoop::Reflect(engine::TypeBuilder<InapLoop>& t) {
  WH_FIELDS(t, MissionTimer, OnceActive, stop, inappanels, currentpanel, adbreak, breaktime, time);
  WH_METHODS(t, InapCross, Cross, timestop);
}

void InapLoop::Awake() {
  mediation = engine::FindObjectOfType<AdsManager>();
  engine::Prefs::SetInt("AdBreaktime", 0);
}

void InapLoop::OnEnable() { ReadInterval(); }

void InapLoop::ReadInterval() {
  const float interval = engine::Prefs::GetFloat("AdTimeGP", 0);
  // 0 is what the preference holds before any fetch: counting from it would hold a break every
  // second frame, so the timer waits for a real interval instead.
  idle_ = !(interval > 0 && std::isfinite(interval));
  if (!idle_) MissionTimer = interval;
}

void InapLoop::Update() {
  if (engine::Prefs::GetInt("RemoveAds", 0) != 0) return;
  if (idle_) {
    ReadInterval();
    if (idle_) {
      adbreak->SetActive(false);
      return;
    }
  }

  if (MissionTimer >= 0 && !OnceActive) MissionTimer -= engine::Time::deltaTime();
  else OnceActive = true;

  if (MissionTimer < kOverlaySeconds && !stop) {
    adbreak->SetActive(true);
    breaktime->text = engine::Format("{0}", WholeSeconds(MissionTimer));
  } else {
    adbreak->SetActive(false);
  }

  if (MissionTimer < kCountdownTextSeconds && !stop)
    time->text = engine::Format("Ad in: {0}", WholeSeconds(MissionTimer));

  if (MissionTimer <= 0 && OnceActive && !stop) HoldBreak();
}

void InapLoop::HoldBreak() {
  // With no panel to show, the break still brings its interstitial, count and event.
  if (!inappanels.empty()) currentpanel = engine::Random::Range(0, static_cast<int>(inappanels.size()));
  stop = true;
  if (engine::GameObject* panel = CurrentPanel()) panel->SetActive(true);
  InapCross();
  const int breaks = engine::Prefs::GetInt("AdBreaktime", 0) + 1;
  engine::Prefs::SetInt("AdBreaktime", breaks);
  if (auto analytics = FirebaseManager::instance) analytics->LogEvent(engine::Format("wildhollow{0}", breaks));
}

void InapLoop::InapCross() {
  ReadInterval();
  OnceActive = false;
  stop = false;
  if (engine::GameObject* panel = CurrentPanel()) panel->SetActive(false);
  adbreak->SetActive(false);
  if (auto m = mediation; m && Online()) m->ShowInterstitial();
  engine::Time::SetTimeScale(1);
}

void InapLoop::Cross() {
  ReadInterval();
  OnceActive = false;
  stop = false;
  adbreak->SetActive(false);
  engine::Time::SetTimeScale(1);
}

void InapLoop::timestop() { engine::Time::SetTimeScale(0); }

engine::GameObject* InapLoop::CurrentPanel() const {
  if (currentpanel < 0 || currentpanel >= static_cast<int>(inappanels.size())) return nullptr;
  return inappanels[static_cast<size_t>(currentpanel)].Get();
}

}  // namespace game
