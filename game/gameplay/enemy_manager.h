#pragma once
// The player's attack mode: weapon models, the attack keys, tree and animal contacts, footsteps,
// and the sound source the night enemies scream on. It spawns nothing, whatever its name says.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class EnemyManager : public engine::Behaviour {
  WH_COMPONENT(EnemyManager, engine::Behaviour)
 public:
  static inline engine::StaticRef<EnemyManager> ins;  // set at creation, never cleared

  engine::Ref<engine::GameObject> player;  // replaced on the first frame by the live object of its name
  engine::Ref<engine::GameObject> attackButton;
  engine::Ref<engine::GameObject> handButton;
  engine::Ref<engine::GameObject> BaseBat;
  engine::Ref<engine::GameObject> triggerObject;
  engine::AudioClip batSound;
  engine::Ref<engine::Animator> playerAnimator;  // taken on the first frame
  int armsLayerIndex = -1;                       // taken on the first frame
  int attackModeKey = 113;                       // Q
  int attackKey = 112;                           // P
  int handKey = 104;                             // H
  std::vector<engine::AudioClip> footstepClips;  // a clip with no name is unset
  engine::Ref<engine::AudioSource> audioSource;  // footsteps
  engine::Ref<engine::AudioSource> soundSource;  // the bat, and the night enemies' scream
  float stepTimer = 0;                           // seconds to the next footstep

  static constexpr const char* FirstTimeKey = "HasReceivedTarget";
  static constexpr const char* UnlockedKey = "AttackUnlocked";
  static constexpr const char* WeaponKey = "weapon";
  static constexpr const char* AttackState = "Attack 0";
  static constexpr const char* ArmsLayer = "onlyarms";
  static constexpr int kAttackCost = 2;
  static constexpr float kResetSeconds = 1;
  static constexpr float kMovingMagnitude = 0.1f;
  static constexpr float kSlowStep = 0.6f;   // seconds between steps at a crawl
  static constexpr float kFastStep = 0.25f;  // and at full speed

  // Shows the held weapon model ("weapon", default 0) and hides the others.
  void EnableAttackMode();
  // One swing with the held weapon: 2 health, the pose ends 1 s later.
  void PerformAttack();
  // The attack pose alone, for as long as a tree or animal is touched.
  void PerformAttackLoop();
  void ExitAttack();
  void PlayFootstep();
  engine::Routine ResetAttack();

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<EnemyManager>& t);

 private:
  // The checks an attack passes: a held model that is switched on, and the player's animator.
  bool CanAttack() const;
  void BeginPose();
  void EndPose();
  void OnContact(engine::Collider& other);
};

}  // namespace game
