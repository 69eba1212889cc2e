/*
 * Draws the ad test buttons on each GUI call and runs a button's handler as soon as it reports a
 * click. Handlers that request an ad look up the ad manager at that moment and do nothing if there
 * is none. The rewarded request also passes Rewarded as its callback, so a log line shows that the
 * reward arrived.
 */
#include "game/ads/placements/demo_ui.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(DemoUi)
void DemoUi::Reflect(engine::TypeBuilder<DemoUi>& t) {
  WH_FIELDS(t, scrollPosition);
  WH_METHODS(t, Show_Banner, Show_MediumBanner, Show_Interstitial, ShowReward_Interstitial, Show_Rewarded,
             Show_OpenApp, Rewarded);
}

void DemoUi::OnGUI() {
  const float width = static_cast<float>(engine::Application::screenWidth());
  const float height = static_cast<float>(engine::Application::screenHeight());
  // The margin is taken off both sides of the width: a 1920 wide screen gives 1920 - 400 = 1520,
  // starting at x 200. The height is not reduced.
  engine::Gui::BeginArea({static_cast<float>(Margin), static_cast<float>(Margin), width - 2 * Margin, height});
  // The view returns the new position, which must be kept for the next call or scrolling would
  // have no effect.
  scrollPosition = engine::Gui::BeginScrollView(scrollPosition, width, height);

  engine::GuiStyle& style = engine::Gui::skin().button;
  style.fontSize = kButtonFontSize;
  style.bold = true;
  style.textColor = engine::Color{0, 0, 0, 1};

  // Two columns of three buttons; each Begin needs its matching End, closed in reverse order.
  engine::Gui::BeginHorizontal();
  engine::Gui::BeginVertical();
  CreateButton("Show Banner", [this] { Show_Banner(); });
  CreateButton("Show MediumBanner", [this] { Show_MediumBanner(); });
  CreateButton("Show Interstitial", [this] { Show_Interstitial(); });
  engine::Gui::EndVertical();
  engine::Gui::BeginVertical();
  CreateButton("Show Reward Interstitial", [this] { ShowReward_Interstitial(); });
  CreateButton("Show Rewarded", [this] { Show_Rewarded(); });
  CreateButton("Show OpenApp", [this] { Show_OpenApp(); });
  engine::Gui::EndVertical();
  engine::Gui::EndHorizontal();

  engine::Gui::EndScrollView();
  engine::Gui::EndArea();
}

void DemoUi::CreateButton(std::string_view buttonText, const std::function<void()>& onClickHandler) {
  // Button both draws and reports the click, so the handler runs in the middle of the layout,
  // before the groups are closed.
  if (engine::Gui::Button(buttonText, kButtonWidth, kButtonHeight)) onClickHandler();
  engine::Gui::Space(kButtonGap);
}

void DemoUi::Show_Banner() {
  if (auto m = AdsManager::instance) m->ShowSmallBanner();
}

void DemoUi::Show_MediumBanner() {
  if (auto m = AdsManager::instance) m->ShowMediumBanner();
}

void DemoUi::Show_Interstitial() {
  if (auto m = AdsManager::instance) m->ShowInterstitial();
}

void DemoUi::ShowReward_Interstitial() {}

void DemoUi::Show_Rewarded() {
  // The panel may be gone when the reward comes; the delegate then only warns.
  if (auto m = AdsManager::instance)
    m->ShowRewardedVideo(MakeRewardDelegate(engine::Ref<DemoUi>(this), &DemoUi::Rewarded, "the test panel"));
}

void DemoUi::Show_OpenApp() {
  if (auto m = AdsManager::instance) m->ShowAppOpen();
}

void DemoUi::Rewarded() { engine::Log::Error("Get Reward 11111111111111111111 "); }

}  // namespace game
