/*
 * Shows the game's state on the HUD and handles its buttons. Gameplay code pushes numbers, texts
 * and campfires in through the Update, Show and Hide methods, which skip widgets that are not set.
 * Awake finds the button components and hides their objects, and Start applies the saved volumes.
 * Pause stops scaled time; Resume, home and retry start it again, and the last two also run the
 * shared loading bar to change scene.
 */
#include "game/frontend/ui_manager.h"

#include "game/frontend/loading_ad.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/player_pickup_radius.h"

namespace game {

using engine::Format;
using engine::Ref;

WH_REGISTER_COMPONENT(UIManager)
void UIManager::Reflect(engine::TypeBuilder<UIManager>& t) {
  WH_FIELDS(t, player, FireButton, PickupButton, PausePanel, FailPanel, CompletePanel, LoadingPanel, AdLoadingPanel,
            healthSlider, healthText, hungerSlider, hungerText, appleText, woodText, fireProgressSlider,
            fireProgressText, missionTitleText, missionDescriptionText, soundSources, musicSource, FillBar,
            percentageText, timeToLoad);
  WH_METHODS(t, Pause, Resume, OnPickupButtonClicked, home, retry);
}

namespace {
// The maximum first, so the value is not held down by the previous one.
void ShowBar(const Ref<engine::Slider>& bar, int current, int max) {
  // With an old maximum of 50, setting 80 of 100 value-first would stop at 50.
  bar->SetMaxValue(static_cast<float>(max));
  bar->SetValue(static_cast<float>(current));
}
}  // namespace

void UIManager::Awake() {
  // The first live instance keeps the static; a later one destroys its own object.
  if (!Instance) Instance = this;
  else engine::Destroy(gameObject());  // the rest of creation still runs for this one
  if (PickupButton) {
    _pickupBtn = PickupButton->GetComponent<engine::Button>();
    PickupButton->SetActive(false);
  }
  if (FireButton) {
    _fireBtn = FireButton->GetComponent<engine::Button>();
    FireButton->SetActive(false);
  }
}

void UIManager::Start() {
  if (player) pickupRadius = player->GetComponent<PlayerPickupRadius>();
  // The fallback is 1, so a game scene entered with no saved volume plays at full volume.
  const float sound = engine::Prefs::GetFloat("Sound", 1);
  const float music = engine::Prefs::GetFloat("Music", 1);
  for (const auto& source : soundSources)
    if (source) source->SetVolume(sound);
  if (musicSource) musicSource->SetVolume(music);
}

void UIManager::UpdateHealth(int current, int max) {
  if (healthSlider) ShowBar(healthSlider, current, max);
  if (healthText) healthText->text = Format("{0} / {1}", current, max);
}

void UIManager::UpdateHunger(int currentHunger, int maxHunger) {
  if (hungerSlider) ShowBar(hungerSlider, currentHunger, maxHunger);
  if (hungerText) hungerText->text = Format("{0} / {1}", currentHunger, maxHunger);
}

void UIManager::UpdateApples(int count) {
  if (appleText) appleText->text = Format("Apples # {0}", count);
}

void UIManager::UpdateWood(int count) {
  if (woodText) woodText->text = Format("Wood # {0}", count);
}

void UIManager::UpdateFireProgress(int current, int target) {
  if (!fireProgressSlider) return;  // without the bar, not even the text is written
  ShowBar(fireProgressSlider, current, target);
  if (fireProgressText) fireProgressText->text = Format("{0} / {1}", current, target);
}

void UIManager::ShowPickup(Ref<ItemBase> item) {
  // The item is remembered even when there is no button to show.
  currentItem = item;
  if (PickupButton) PickupButton->SetActive(true);
}

void UIManager::HidePickup() {
  currentItem.Reset();
  if (PickupButton) PickupButton->SetActive(false);
}

// Undoes ShowFireFor: besides hiding the button it drops the listener, so the campfire that was
// left is no longer bound to it.
void UIManager::HideFire() {
  if (!FireButton || !_fireBtn) return;
  FireButton->SetActive(false);
  _fireBtn->onClick.RemoveAllListeners();
}

void UIManager::UpdateMissionText(const std::string& title, const std::string& description) {
  if (missionTitleText) missionTitleText->text = title;
  if (missionDescriptionText) missionDescriptionText->text = description;
}

// Clears any description left by the previous mission.
void UIManager::UpdateMissionText(const std::string& title) { UpdateMissionText(title, ""); }

void UIManager::Pause() {
  // Scaled frame time becomes 0, so anything that advances by deltaTime stands still, loading bars
  // included.
  engine::Time::SetTimeScale(0);
  PausePanel->SetActive(true);
}

void UIManager::Resume() {
  engine::Time::SetTimeScale(1);
  PausePanel->SetActive(false);
}

void UIManager::OnPickupButtonClicked() {
  // Acts on everything in range and does not consult currentItem.
  if (pickupRadius.HoldsReference()) pickupRadius->PickupAllInRange();
}

void UIManager::ShowFireFor(Ref<Fire> fire) {
  // A null campfire is refused here, before the listener below captures it and dereferences it on
  // a click.
  if (!FireButton || !_fireBtn || !fire) return;
  FireButton->SetActive(true);
  _fireBtn->onClick.RemoveAllListeners();  // never two campfires on one button
  // The handle is captured by value, since the parameter is gone by the time of the click.
  _fireBtn->onClick.AddListener([fire] { fire->OnClickAddWood(); });
}

void UIManager::home() {
  StartRoutine(LoadingScene(kMenuScene));
  // After Pause the scale is still 0, and the bar's steps would add nothing, so the scene would
  // never load.
  engine::Time::SetTimeScale(1);
  // This panel comes in addition to LoadingPanel, which the routine itself activates.
  AdLoadingPanel->SetActive(true);
}

void UIManager::retry() {
  StartRoutine(LoadingScene(kGameScene));
  engine::Time::SetTimeScale(1);
  LoadingPanel->SetActive(true);
}

// Shared by home and retry. It uses the panel, the day cycle, the bar and its text unchecked, so
// all must exist in the scene.
engine::Routine UIManager::LoadingScene(int scene) {
  LoadingPanel->SetActive(true);
  // The cycle is reset as the bar begins, before the new scene is asked for.
  DayNightCycle::ins->ResetCycle();
  ResetLoadingBar(*FillBar, *percentageText, timeToLoad, "UIManager");
  while (!LoadingBarStep(*FillBar, *percentageText, timeToLoad, scene)) co_await engine::NextFrame();
}

}  // namespace game
