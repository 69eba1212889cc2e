#pragma once
// An animal's health: every touch of the player's axe costs 25; at 0 the animal dies (completing
// the kill mission when it is current), stops where it is, tips onto its side and is switched off
// a little later.
#include "engine/engine_api.h"

namespace game {

class PatrolLoop;

class AnimalHealth : public engine::Behaviour {
  WH_COMPONENT(AnimalHealth, engine::Behaviour)
 public:
  int maxHealth = 100;
  int currentHealth = 0;  // filled to maxHealth on the first frame
  bool isDead = false;
  float deathRotationZ = 90;  // degrees
  float deathDelay = 2;       // seconds of scaled time
  engine::Ref<engine::Slider> healthSlider;
  engine::Ref<engine::Text> healthText;
  engine::Ref<engine::AudioSource> hitSound;
  engine::Ref<engine::AudioSource> deathSound;
  engine::Ref<engine::NavMeshAgent> agent;  // the own object's, taken on the first frame
  engine::Ref<PatrolLoop> patrolScript;     // likewise

  static constexpr int kAxeDamage = 25;
  static constexpr int kKillMissionId = 21;
  static constexpr const char* kAxeTag = "Axe";

  void TakeDamage(int damage);
  // The delayed call by name that removes the dead animal.
  void DisableAnimal();

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<AnimalHealth>& t);

 private:
  void Die();
  void UpdateHealthUI();
};

}  // namespace game
