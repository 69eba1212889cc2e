/*
 * Drains hunger every frame and turns an empty bar into health loss, showing both on the HUD and
 * through warning panels. Update runs HandleHunger, which calls TakeDamage once a second while
 * hunger is at zero; food, healing and refills come in through the other public calls. Hunger is
 * held as a float, so small drains per frame add up, and is rounded only for display and
 * comparison.
 */
#include "game/gameplay/player_health.h"

#include "game/frontend/ui_manager.h"

#include <algorithm>

namespace game {

using engine::math::Clamp;

WH_REGISTER_COMPONENT(PlayerHealth)
void PlayerHealth::Reflect(engine::TypeBuilder<PlayerHealth>& t) {
  WH_FIELDS(t, maxHealth, maxHunger, warning, warningPanel, hungerPanel);
  WH_METHODS(t, CrossPanel);
}

int PlayerHealth::currentHunger() const { return engine::RoundHalfToEven(currentHungerFloat); }

void PlayerHealth::Awake() {
  if (Instance) {
    engine::Destroy(gameObject());
    return;
  }
  Instance = this;
}

void PlayerHealth::Start() {
  currentHealth_ = maxHealth;
  currentHungerFloat = static_cast<float>(maxHunger);
  if (auto ui = UIManager::Instance) {
    ui->UpdateHealth(maxHealth, maxHealth);
    ui->UpdateHunger(currentHunger(), maxHunger);
  }
}

void PlayerHealth::Update() { HandleHunger(); }

void PlayerHealth::HandleHunger() {
  const int h = currentHunger();
  // With a maximum of 100 the base drain is 100 / 120, about 0.83 a second. At 20 hunger it is
  // halved, at 10 it is a third, and at 5 a quarter, about 0.21.
  const int divisor = h < 6 ? 4 : h < 16 ? 3 : h <= 25 ? 2 : 1;
  if (currentHungerFloat > 0) {
    currentHungerFloat -= engine::Time::deltaTime() * maxHunger / (divisor * hungerDecreaseTime);
    currentHungerFloat = Clamp(currentHungerFloat, 0.0f, static_cast<float>(maxHunger));
    ShowHunger();
  } else {
    hungerDamageTimer -= engine::Time::deltaTime();
    // The timer runs only at zero hunger, so a countdown broken off by food carries on from where
    // it stood.
    if (hungerDamageTimer <= 0) {
      TakeDamage(1);
      hungerDamageTimer = 1;
    }
  }

  const int rounded = currentHunger();
  for (int level : kHungerLevels) {
    // On reaching 25 the first level matches and lastThreshold becomes 25, which shuts that level
    // out on later frames; 15 matches only once hunger has fallen that far.
    if (level >= rounded && level < lastThreshold) {
      if (!dismissedHungerPanel) hungerPanel->SetActive(true);
      lastThreshold = level;
      dismissedHungerPanel = false;
      break;  // one level a frame
    }
  }
  // Just above the top level the warnings are armed again, so the next fall to 25 counts as new.
  if (rounded >= 26) {
    hungerPanel->SetActive(false);
    dismissedHungerPanel = false;
    lastThreshold = INT_MAX;
  }
}

void PlayerHealth::TakeDamage(int damage) {
  // In 64 bits, so a huge damage or heal cannot overflow before the clamp.
  currentHealth_ = static_cast<int>(std::clamp<int64_t>(int64_t{currentHealth_} - damage, 0, maxHealth));
  ShowHealth();
  if (currentHealth_ <= 0) UIManager::Instance->FailPanel->SetActive(true);
  if (currentHealth_ <= kWarningHealth) {
    // Leaves a warning that is already showing or sounding alone, so repeated hits do not restart
    // the sound.
    if (warningPanel->activeSelf() || warning->isPlaying()) return;
    warningPanel->SetActive(true);
    warning->Play();
  } else {
    warningPanel->SetActive(false);
    if (warning->isPlaying()) warning->Stop();
  }
}

void PlayerHealth::Heal(int amount) {
  currentHealth_ = static_cast<int>(std::clamp<int64_t>(int64_t{currentHealth_} + amount, 0, maxHealth));
  ShowHealth();
}

void PlayerHealth::EatFood(int hungerValue) {
  currentHungerFloat = Clamp(currentHungerFloat + static_cast<float>(hungerValue), 0.0f, static_cast<float>(maxHunger));
  ShowHunger();
}

void PlayerHealth::HungerFull() {
  currentHealth_ = maxHealth;
  currentHungerFloat = static_cast<float>(maxHunger);
  // Shown at once, so a paid refill does not leave the old health on the bar.
  ShowHealth();
  ShowHunger();
}

void PlayerHealth::CrossPanel() {
  dismissedHungerPanel = true;
  hungerPanel->SetActive(false);
}

void PlayerHealth::ShowHealth() {
  if (auto ui = UIManager::Instance) ui->UpdateHealth(currentHealth_, maxHealth);
}

void PlayerHealth::ShowHunger() {
  if (auto ui = UIManager::Instance) ui->UpdateHunger(currentHunger(), maxHunger);
}

}  // namespace game
