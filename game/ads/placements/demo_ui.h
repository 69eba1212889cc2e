#pragma once
// The developer's ad test panel: six immediate-mode buttons, each trying one ad format through
// AdsManager::instance. It sets the shared skin's button style, so later GUI buttons share it.
#include "engine/engine_api.h"

#include <functional>
#include <string_view>

namespace game {

class DemoUi : public engine::Behaviour {
  WH_COMPONENT(DemoUi, engine::Behaviour)
 public:
  static constexpr int Margin = 200;
  engine::Vec2 scrollPosition{0, 0};

  static constexpr int kButtonFontSize = 25;
  static constexpr float kButtonWidth = 300;
  static constexpr float kButtonHeight = 70;
  static constexpr float kButtonGap = 5;

  void CreateButton(std::string_view buttonText, const std::function<void()>& onClickHandler);

  void Show_Banner();
  void Show_MediumBanner();
  void Show_Interstitial();
  void ShowReward_Interstitial();
  void Show_Rewarded();
  void Show_OpenApp();
  // The test button's reward: a line to see, nothing granted.
  void Rewarded();

  void OnGUI() override;

  static void Reflect(engine::TypeBuilder<DemoUi>& t);
};

}  // namespace game
