#pragma once
// The campfire. Wood flies into it from the player's inventory one piece at a time: while unlit
// each piece adds fuel progress until the fire lights (completing a fire mission); while lit each
// piece adds burn time up to burnDuration, and when the time runs out the fire goes out and its
// progress starts again. The night enemies' safe zone reads IsBurning.
#include "game/gameplay/item_base.h"

namespace game {

class PlayerInventory;

class Fire : public ItemBase {
  WH_COMPONENT(Fire, ItemBase)
  int targetProgress = 100;
  int progressPerWood = 10;
  float burnDuration = 120;
  engine::Ref<engine::ParticleSystem> fireParticles;
  engine::Ref<engine::AudioSource> fireSound;
  engine::AudioClip dropSound;                       // a clip with no name is unset
  engine::Ref<engine::GameObject> woodVisualTemplate;  // "template:Name" in scene data
  float flyDuration = 0.5f;
  float flyHeight = 1.5f;
  int currentProgress = 0;
  bool isBurning = false;
  float burnTimer = 0;
  engine::RoutineHandle autoFeedRoutine;

  static constexpr float kFeedPause = 0.25f;

  bool IsBurning() const { return isBurning; }
  void AddWoodToFire(int woodAmount);
  // The fire button's action.
  void OnClickAddWood();
  // The campfire is an item only by its type: picking it up does nothing.
  void OnPickUp(engine::Ref<engine::GameObject> picker) override {}

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<Fire>& t);

 private:
  void StartFire();
  void ExtinguishFire();
  void UpdateFireVisuals();
  engine::Routine FlyWoodToFire(engine::Ref<PlayerInventory> inv);
  engine::Routine AutoFeedWood(engine::Ref<PlayerInventory> inv);
  void Land(const engine::Ref<PlayerInventory>& inv);
};

}  // namespace game
