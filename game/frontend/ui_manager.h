#pragma once
// The in-game HUD: counters, bars, mission texts, the pickup and fire buttons, the pause panel and
// the music source. Gameplay reaches these widgets only through UIManager::Instance. Every display
// operation skips a widget that is not set, and none logs. Its buttons also act back on the game
// (pickup, fire) and leave the game scene through its loading bar (home, retry).
#include "engine/engine_api.h"

#include <string>
#include <vector>

namespace game {

class Fire;
class ItemBase;
class PlayerPickupRadius;

class UIManager : public engine::Behaviour {
  WH_COMPONENT(UIManager, engine::Behaviour)
  // The live HUD: set by the first HUD created while it is unset, never cleared.
  static inline engine::StaticRef<UIManager> Instance;

  engine::Ref<engine::GameObject> player;
  engine::Ref<PlayerPickupRadius> pickupRadius;  // not scene data
  engine::Ref<ItemBase> currentItem;             // not scene data; read by nothing
  engine::Ref<engine::GameObject> FireButton;
  engine::Ref<engine::GameObject> PickupButton;
  engine::Ref<engine::GameObject> PausePanel;  // must be set
  engine::Ref<engine::GameObject> FailPanel;
  engine::Ref<engine::GameObject> CompletePanel;
  engine::Ref<engine::GameObject> LoadingPanel;
  engine::Ref<engine::GameObject> AdLoadingPanel;
  engine::Ref<engine::Slider> healthSlider;
  engine::Ref<engine::Text> healthText;
  engine::Ref<engine::Slider> hungerSlider;
  engine::Ref<engine::Text> hungerText;
  engine::Ref<engine::Text> appleText;
  engine::Ref<engine::Text> woodText;
  engine::Ref<engine::Slider> fireProgressSlider;
  engine::Ref<engine::Text> fireProgressText;
  engine::Ref<engine::Button> _pickupBtn;  // not scene data; read by nothing
  engine::Ref<engine::Button> _fireBtn;    // not scene data
  engine::Ref<engine::Text> missionTitleText;
  engine::Ref<engine::Text> missionDescriptionText;
  std::vector<engine::Ref<engine::AudioSource>> soundSources;
  engine::Ref<engine::AudioSource> musicSource;
  engine::Ref<engine::Image> FillBar;
  engine::Ref<engine::Text> percentageText;
  float timeToLoad = 4;

  void UpdateHealth(int current, int max);
  void UpdateHunger(int currentHunger, int maxHunger);
  void UpdateApples(int count);
  void UpdateWood(int count);
  void UpdateFireProgress(int current, int target);
  void ShowPickup(engine::Ref<ItemBase> item);
  void HidePickup();
  void HideFire();
  void UpdateMissionText(const std::string& title, const std::string& description);
  void UpdateMissionText(const std::string& title);
  void Pause();
  void Resume();

  static constexpr int kMenuScene = 1;
  static constexpr int kGameScene = 2;
  // Collects everything in the player's reach; nothing before the first frame found the radius.
  void OnPickupButtonClicked();
  // Shows the fire button and makes it feed this campfire only.
  void ShowFireFor(engine::Ref<Fire> fire);
  // Both start the loading bar first, so a press during a pause adds nothing in that first step.
  void home();
  void retry();
  // The HUD's loading bar: shows LoadingPanel and resets the day/night cycle before the bar.
  engine::Routine LoadingScene(int scene);

  void Awake() override;
  void Start() override;

  static void Reflect(engine::TypeBuilder<UIManager>& t);
};

}  // namespace game
