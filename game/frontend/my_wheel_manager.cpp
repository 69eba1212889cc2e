#include "game/frontend/my_wheel_manager.h"

#include <algorithm>

namespace game {

using engine::Quat;

WH_REGISTER_COMPONENT(MyWheelManager)
void MyWheelManager::Reflect(engine::TypeBuilder<MyWheelManager>& t) {
  WH_FIELDS(t, sections, spinDuration, extraSpins, winPanel, winText);
  WH_METHODS(t, SpinFromRewarded, SpinAgainButton);
}

void MyWheelManager::Awake() { ins = this; }

void MyWheelManager::SpinFromRewarded() {
  if (isSpinning) return;
  isSpinning = true;
  StartRoutine(Spin());
}

void MyWheelManager::SpinAgainButton() {
  if (winPanel) winPanel->SetActive(false);
  isSpinning = false;
}

float MyWheelManager::EaseOutCubic(float t) {
  const float u = 1 - t;
  return 1 - u * u * u;
}

engine::Routine MyWheelManager::Spin() {
  // No slices would make the slice angle infinite and the turn a NaN.
  const int count = std::max(sections, 1);
  const int resultIndex = engine::Random::Range(0, count);
  const float slice = 360.0f / static_cast<float>(count);
  // In floats throughout: a large extraSpins must not overflow an int product.
  const float totalAngle = static_cast<float>(extraSpins) * 360.0f +
                           (slice * static_cast<float>(resultIndex) + slice * 0.5f);
  const Quat startRotation = transform().rotation();
  float currentTime = 0;
  // R on the right: the wheel turns about its own y axis as it stood when the spin began.
  const auto turnedBy = [&](float angle) { return startRotation * engine::math::AngleAxis(-angle, engine::math::kUp); };

  while (currentTime < spinDuration) {
    currentTime += engine::Time::deltaTime();
    const float e = std::clamp(EaseOutCubic(currentTime / spinDuration), 0.0f, 1.0f);
    transform().SetRotation(turnedBy(totalAngle * e));
    co_await engine::NextFrame();
  }
  transform().SetRotation(turnedBy(totalAngle));
  co_await engine::WaitForSeconds(kRestSeconds);
  GiveReward(resultIndex);
}

void MyWheelManager::GiveReward(int index) {
  if (winPanel && winText) {
    winPanel->SetActive(true);
    winText->text = "";
  }
  engine::Log::Info(engine::Format("Wheel stopped at slice: {0} => {1}", index, ""));
}

}  // namespace game
