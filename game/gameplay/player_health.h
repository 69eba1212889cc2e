#pragma once
// The player's health and hunger. Hunger drains every frame, more slowly the emptier the bar;
// an empty bar costs 1 health a second. Low health brings up a warning panel and sound, 0 health
// the HUD's fail panel, and the hunger panel warns once at each of the levels 25, 15 and 5.
#include "engine/engine_api.h"

#include <climits>

namespace game {

class PlayerHealth : public engine::Behaviour {
  WH_COMPONENT(PlayerHealth, engine::Behaviour)
  static inline engine::StaticRef<PlayerHealth> Instance;

  int maxHealth = 100;
  int maxHunger = 100;
  float currentHungerFloat = 0;
  static constexpr float hungerDecreaseTime = 120;  // a full bar at the base rate; fixed
  float hungerDamageTimer = 1;
  bool dismissedHungerPanel = false;
  int lastThreshold = INT_MAX;  // the lowest level already warned about
  engine::Ref<engine::AudioSource> warning;
  engine::Ref<engine::GameObject> warningPanel;
  engine::Ref<engine::GameObject> hungerPanel;

  static constexpr int kHungerLevels[] = {25, 15, 5};
  static constexpr int kWarningHealth = 20;

  int currentHealth() const { return currentHealth_; }
  // Hunger rounded with halves to the even neighbour: what the divisor, the levels and the HUD use.
  int currentHunger() const;
  int CurrentHealth() const { return currentHealth_; }
  int MaxHealth() const { return maxHealth; }
  int CurrentHunger() const { return currentHunger(); }
  int MaxHunger() const { return maxHunger; }

  void TakeDamage(int damage);
  void Heal(int amount);
  void EatFood(int hungerValue);
  void HungerFull();
  void CrossPanel();

  void Awake() override;
  void Start() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<PlayerHealth>& t);

 private:
  void HandleHunger();
  void ShowHealth();
  void ShowHunger();

  int currentHealth_ = 0;
};

}  // namespace game
