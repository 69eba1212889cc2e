/*
 * Turns axe contacts into damage, and the loss of the last health into one death. A contact goes
 * through TakeDamage, which lowers the health, refreshes the display and hands over to Die at 0.
 * Die sets isDead before anything else, and both ways in test it, so later hits change nothing.
 */
#include "game/gameplay/animal_health.h"

#include "game/gameplay/mission_manager.h"
#include "game/gameplay/patrol_loop.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace game {

using engine::Format;
using engine::Log;

WH_REGISTER_COMPONENT(AnimalHealth)
void AnimalHealth::Reflect(engine::TypeBuilder<AnimalHealth>& t) {
  WH_FIELDS(t, maxHealth, currentHealth, isDead, deathRotationZ, deathDelay, healthSlider, healthText, hitSound,
            deathSound, agent, patrolScript);
  // Die asks for this method by its name in a string, so a rename has to be made in both places.
  WH_METHODS(t, DisableAnimal);
}

void AnimalHealth::Start() {
  currentHealth = maxHealth;
  UpdateHealthUI();
  agent = GetComponent<engine::NavMeshAgent>();
  patrolScript = GetComponent<PatrolLoop>();
}

void AnimalHealth::OnTriggerEnter(engine::Collider& other) {
  if (isDead || !other.gameObject().CompareTag(kAxeTag)) return;
  TakeDamage(kAxeDamage);
}

void AnimalHealth::TakeDamage(int damage) {
  if (isDead) return;
  // In 64 bits, so no damage however large (or negative) can overflow the health.
  const int64_t left = static_cast<int64_t>(currentHealth) - damage;
  // With the default values four hits kill: 100, 75, 50, 25, 0. A hit of 25 on 10 health gives
  // -15, stored as 0.
  currentHealth = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
  Log::Info(Format("{0} took {1} damage. HP: {2}", gameObject().name(), damage, currentHealth));
  if (hitSound) hitSound->Play();
  UpdateHealthUI();
  if (currentHealth <= 0) Die();
}

void AnimalHealth::Die() {
  isDead = true;
  currentHealth = 0;
  if (auto missions = MissionManager::Instance) {
    // Only a kill made while mission 21 is current completes it; an earlier kill is not remembered
    // here.
    if (missions->GetCurrentMissionId() == kKillMissionId) missions->CompleteMission();
  }
  Log::Info(gameObject().name() + " has died!");
  if (deathSound) deathSound->Play();
  if (agent) agent->SetEnabled(false);
  if (patrolScript) patrolScript->SetEnabled(false);
  // Only the roll changes: the animal falls onto its side facing where it faced.
  const engine::Vec3 e = transform().eulerAngles();
  transform().SetEulerAngles({e.x, e.y, deathRotationZ});
  UpdateHealthUI();
  Invoke("DisableAnimal", deathDelay);
}

void AnimalHealth::DisableAnimal() { gameObject().SetActive(false); }

void AnimalHealth::UpdateHealthUI() {
  if (healthSlider) {
    // The maximum goes first, so the value is set against the range it belongs to.
    healthSlider->SetMaxValue(static_cast<float>(maxHealth));
    healthSlider->SetValue(static_cast<float>(currentHealth));
  }
  if (healthText) healthText->text = Format("{0} / {1}", currentHealth, maxHealth);
}

}  // namespace game
