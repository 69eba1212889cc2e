#pragma once
// The spin wheel: a press picks a random slice, the wheel turns several whole turns with an
// ease-out and stops in the middle of that slice, then the win panel shows. It grants nothing:
// the result is only logged.
#include "engine/engine_api.h"

namespace game {

class MyWheelManager : public engine::Behaviour {
  WH_COMPONENT(MyWheelManager, engine::Behaviour)
  static inline engine::StaticRef<MyWheelManager> ins;  // read by nothing

  int sections = 8;        // below 1 counts as 1
  float spinDuration = 4;  // seconds of scaled time
  int extraSpins = 5;
  engine::Ref<engine::GameObject> winPanel;
  engine::Ref<engine::Text> winText;
  bool isSpinning = false;  // not scene data

  static constexpr float kRestSeconds = 1;

  // Button handlers, bound in the scene.
  void SpinFromRewarded();
  void SpinAgainButton();

  void Awake() override;

  static void Reflect(engine::TypeBuilder<MyWheelManager>& t);

 private:
  engine::Routine Spin();
  void GiveReward(int index);
  static float EaseOutCubic(float t);
};

}  // namespace game
