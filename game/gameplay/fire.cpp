/*
 * Burns wood that flies in from the player's inventory. Contact with the player starts a routine
 * that feeds piece after piece, and the button starts single flights of its own; both kinds end in
 * Land, which takes the wood from the inventory and hands it to AddWoodToFire. There it raises
 * currentProgress while the fire is unlit, or burnTimer once it is lit. Update drains burnTimer
 * and puts the fire out at zero, so the same HUD bar shows fuel first and remaining burn time
 * afterwards.
 */
#include "game/gameplay/fire.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/mission_manager.h"
#include "game/gameplay/player_inventory.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace game {

using engine::Log;
using engine::Ref;
using engine::Vec3;

WH_REGISTER_COMPONENT(Fire)
void Fire::Reflect(engine::TypeBuilder<Fire>& t) {
  WH_FIELDS(t, targetProgress, progressPerWood, burnDuration, fireParticles, fireSound, dropSound, woodVisualTemplate,
            flyDuration, flyHeight, currentProgress, isBurning, burnTimer);
  WH_METHODS(t, OnClickAddWood);
}

void Fire::Start() {
  if (fireParticles) fireParticles->Stop();
  if (auto ui = UIManager::Instance) ui->UpdateFireProgress(currentProgress, targetProgress);
}

void Fire::Update() {
  if (!isBurning) return;
  burnTimer -= engine::Time::deltaTime();
  if (auto ui = UIManager::Instance) {
    // A non-number (a burnDuration of 0) rounds to 0 rather than to undefined behaviour.
    const float share = engine::math::Clamp(burnTimer / burnDuration, 0.0f, 1.0f);
    // With the defaults, 60 of 120 seconds left give a share of 0.5, shown as 50 of 100.
    ui->UpdateFireProgress(engine::RoundHalfToEven(share * static_cast<float>(targetProgress)), targetProgress);
  }
  if (burnTimer <= 0) ExtinguishFire();
}

void Fire::AddWoodToFire(int woodAmount) {
  if (woodAmount <= 0) return;
  // In 64 bits, so a huge amount clamps at the target instead of overflowing.
  const int64_t amount = int64_t{woodAmount} * progressPerWood;
  if (!isBurning) {
    const int64_t progress = std::clamp<int64_t>(int64_t{currentProgress} + amount, INT_MIN, INT_MAX);
    currentProgress = engine::math::Clamp(static_cast<int>(progress), 0, targetProgress);
    if (auto ui = UIManager::Instance) ui->UpdateFireProgress(currentProgress, targetProgress);
    if (fireSound && dropSound.valid()) fireSound->PlayOneShot(dropSound);
    // With the defaults the tenth piece brings progress to 100 and lights the fire. StartFire
    // comes before the visuals are updated, so they already see isBurning and take full size.
    if (currentProgress >= targetProgress) StartFire();
    UpdateFireVisuals();
  } else {
    // With the defaults one piece is worth 120 * 10 / 100 = 12 seconds. The cap keeps the timer at
    // burnDuration: a piece landing with 115 seconds left adds only 5, though the wood is spent.
    burnTimer = std::min(burnTimer + burnDuration * (static_cast<float>(amount) / static_cast<float>(targetProgress)),
                         burnDuration);
  }
}

void Fire::StartFire() {
  if (isBurning) return;
  burnTimer = burnDuration;
  isBurning = true;
  Log::Info("[Fire] started");
  if (fireParticles) {
    // ExtinguishFire switches this object off, so a relit fire has to switch it on before playing.
    fireParticles->gameObject().SetActive(true);
    fireParticles->Play();
  }
  if (fireSound) fireSound->Play();
  UpdateFireVisuals();
  if (auto missions = MissionManager::Instance) {
    const int id = missions->GetCurrentMissionId();
    // Only the moment of lighting counts: a fire already burning when one of these missions begins
    // has to go out and be lit again. The id is read once, so one lighting completes at most one
    // mission.
    if (id == 1 || id == 3 || id == 5 || id == 7 || id == 9) missions->CompleteMission();
  }
}

void Fire::ExtinguishFire() {
  isBurning = false;
  currentProgress = 0;
  burnTimer = 0;
  Log::Info("[Fire] extinguished");
  if (fireParticles) {
    fireParticles->Stop();
    fireParticles->gameObject().SetActive(false);
  }
  if (fireSound) fireSound->Stop();
  if (auto ui = UIManager::Instance) ui->UpdateFireProgress(0, targetProgress);
}

void Fire::UpdateFireVisuals() {
  if (!fireParticles) return;
  float t = 1;
  // A target of 0 or less counts as full, which avoids the division. Half the fuel gives t = 0.5,
  // a scale of 0.625 and an emission rate of 27.5.
  if (!isBurning) t = targetProgress > 0 ? static_cast<float>(currentProgress) / static_cast<float>(targetProgress) : 1;
  t = engine::math::Clamp01(t);
  fireParticles->transform().SetLocalScale(Vec3(0.25f + 0.75f * t));
  fireParticles->SetEmissionRateOverTime(5 + 45 * t);
}

void Fire::Land(const Ref<PlayerInventory>& inv) {
  // The wood leaves the inventory only as it lands: a piece with nothing left to spend adds nothing.
  if (!inv || !inv->RemoveWood(1)) return;
  AddWoodToFire(1);
  if (auto ui = UIManager::Instance) ui->UpdateWood(inv->woodCount);
}

// Needs a set inv, which both callers check before starting it.
engine::Routine Fire::FlyWoodToFire(Ref<PlayerInventory> inv) {
  if (!woodVisualTemplate) {
    Log::Warning("[Fire] No wood visual template assigned; the wood goes into the fire unseen.");
    Land(inv);
    co_return;
  }
  const Vec3 start = inv->transform().position() + Vec3(0, 1, 0);
  const Vec3 end = transform().position() + Vec3(0, 0.5f, 0);
  // The middle control point of a quadratic curve, which the wood does not reach: at t = 0.5 its
  // weight is one half, so a flyHeight of 1.5 lifts the path 0.75 above the straight line.
  const Vec3 mid = (start + end) * 0.5f + Vec3(0, flyHeight, 0);
  Ref<engine::GameObject> flyingWood = engine::Instantiate(*woodVisualTemplate, start, engine::math::Identity());
  float elapsed = 0;
  while (elapsed < flyDuration) {
    elapsed += engine::Time::deltaTime();
    const float t = elapsed / flyDuration;  // not clamped: the last point may lie a little past the end
    const float u = 1 - t;
    flyingWood->transform().SetPosition(start * (u * u) + mid * (2 * u * t) + end * (t * t));
    co_await engine::NextFrame();
  }
  engine::Destroy(flyingWood);
  Land(inv);
}

engine::Routine Fire::AutoFeedWood(Ref<PlayerInventory> inv) {
  // Tested again after each piece, because flights started by the button draw on the same wood.
  while (inv && inv->woodCount > 0) {
    co_await StartRoutine(FlyWoodToFire(inv));
    co_await engine::WaitForSeconds(kFeedPause);
  }
  autoFeedRoutine.Reset();
}

void Fire::OnTriggerEnter(engine::Collider& other) {
  engine::GameObject& g = other.gameObject();
  if (!g.CompareTag("Player") || autoFeedRoutine.HoldsReference()) return;
  autoFeedRoutine = StartRoutine(AutoFeedWood(g.GetComponent<PlayerInventory>()));
}

void Fire::OnTriggerExit(engine::Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  if (auto ui = UIManager::Instance) ui->HideFire();
  // Leaving ends the feeding loop, and clearing the handle lets the next entry start a new one.
  if (autoFeedRoutine.HoldsReference()) {
    StopRoutine(autoFeedRoutine);
    autoFeedRoutine.Reset();
  }
}

void Fire::OnClickAddWood() {
  auto inv = PlayerInventory::Instance;
  if (!inv) {
    Log::Warning("[Fire] No PlayerInventory found.");
    return;
  }
  if (inv->woodCount <= 0) {
    Log::Info("[Fire] Player has no wood to add.");
    return;
  }
  // This flight is not held in autoFeedRoutine, so leaving the trigger does not stop it through
  // that handle. Quick clicks can overlap: with one wood left, two pieces may fly, and Land
  // refuses the second.
  StartRoutine(FlyWoodToFire(inv));
}

}  // namespace game
