#pragma once
// The game scene's timed ad break: counts down "AdTimeGP" seconds of scaled time, shows the
// seconds left during the last minute and an overlay during the last 5 s, then holds a break
// (a panel, an interstitial, the count in "AdBreaktime" and its analytics event) and starts again.
// It stands still while "RemoveAds" is set, and stays idle while "AdTimeGP" is not a positive
// number (nothing fetched yet), reading it again every frame.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class AdsManager;

class InapLoop : public engine::Behaviour {
  WH_COMPONENT(InapLoop, engine::Behaviour)
 public:
  float MissionTimer = 60;
  bool OnceActive = false;
  bool stop = false;
  std::vector<engine::Ref<engine::GameObject>> inappanels;
  int currentpanel = 0;
  engine::Ref<engine::GameObject> adbreak;  // must be set
  engine::Ref<engine::Text> breaktime;      // must be set
  engine::Ref<engine::Text> time;           // must be set
  engine::Ref<AdsManager> mediation;        // found at creation; not scene data

  static constexpr float kOverlaySeconds = 5;
  static constexpr float kCountdownTextSeconds = 60;

  // Ends a break: counting again from "AdTimeGP", the panel and overlay off, an interstitial.
  void InapCross();
  // The skip button: counting again from "AdTimeGP", with no ad and no break counted.
  void Cross();
  // Whether the last "AdTimeGP" read gave no usable interval, so the timer waits for one.
  bool idle() const { return idle_; }

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<InapLoop>& t);

 private:
  // Reached only by a call by name from scene data.
  void timestop();
  void HoldBreak();
  // MissionTimer = "AdTimeGP"; idle when that is not a positive finite number.
  void ReadInterval();
  engine::GameObject* CurrentPanel() const;

  bool idle_ = false;
};

}  // namespace game
