#include "game/gameplay/enemy_manager.h"

#include "game/gameplay/player_health.h"
#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/weapons_manager.h"

namespace game {

using engine::Input;
using engine::Prefs;

WH_REGISTER_COMPONENT(EnemyManager)
void EnemyManager::Reflect(engine::TypeBuilder<EnemyManager>& t) {
  WH_FIELDS(t, player, attackButton, handButton, BaseBat, triggerObject, batSound, attackModeKey, attackKey, handKey,
            footstepClips, audioSource, soundSource);
  WH_METHODS(t, EnableAttackMode, PerformAttack, PerformAttackLoop, ExitAttack);
}

namespace {
void Show(const engine::Ref<engine::GameObject>& g, bool on) {
  if (g) g->SetActive(on);
}
}  // namespace

void EnemyManager::Awake() {
  ins = this;
  if (Prefs::HasKey(FirstTimeKey)) Show(triggerObject, false);
}

void EnemyManager::OnEnable() { Show(player, true); }

void EnemyManager::Start() {
  Show(attackButton, Prefs::GetInt(UnlockedKey, 0) == 1);
  if (!player) return;
  player = engine::GameObject::Find(player->name());
  if (!player) return;
  playerAnimator = player->GetComponent<engine::Animator>();
  if (playerAnimator) armsLayerIndex = playerAnimator->GetLayerIndex(ArmsLayer);
}

void EnemyManager::Update() {
  if (Input::GetKeyDown(attackModeKey)) EnableAttackMode();

  if (Input::GetKeyDown(attackKey)) {
    PerformAttack();  // with the model held before the key went down
    Prefs::SetInt(WeaponKey, 0);
    if (auto weapons = WeaponsManager::instance; weapons && !weapons->weapons.empty())
      Show(weapons->weapons.front(), true);
    if (soundSource) soundSource->PlayOneShot(batSound);
  }

  if (playerAnimator) {
    const float m = playerAnimator->GetFloat("InputMagnitude");
    if (m > kMovingMagnitude) {
      stepTimer -= engine::Time::deltaTime();
      if (stepTimer <= 0) {
        PlayFootstep();
        stepTimer = engine::math::Lerp(kSlowStep, kFastStep, m);
      }
    } else {
      stepTimer = 0;  // so the first step sounds on the first frame of movement
    }
  }

  if (Input::GetKeyDown(handKey)) ExitAttack();
}

void EnemyManager::OnDisable() { Prefs::SetInt(WeaponKey, -1); }

void EnemyManager::EnableAttackMode() {
  if (!playerAnimator) return;
  if (auto weapons = WeaponsManager::instance) weapons->ShowOnly(Prefs::GetInt(WeaponKey, 0));
}

bool EnemyManager::CanAttack() const {
  const int w = Prefs::GetInt(WeaponKey, -1);
  auto weapons = WeaponsManager::instance;
  if (w < 0 || !weapons || w >= static_cast<int>(weapons->weapons.size())) return false;
  const auto& model = weapons->weapons[static_cast<size_t>(w)];
  return model && model->activeSelf() && playerAnimator;
}

void EnemyManager::BeginPose() {
  // A swing under way plays on (Play leaves a current state alone): contacts come every physics
  // step, and a restart each time would hold the pose at its first frame.
  playerAnimator->Play(AttackState);
  Show(BaseBat, true);
  playerAnimator->SetLayerWeight(armsLayerIndex, 1);
}

void EnemyManager::EndPose() {
  if (!playerAnimator) return;
  playerAnimator->SetBool("Attack", false);
  playerAnimator->SetLayerWeight(armsLayerIndex, 0);
}

void EnemyManager::PerformAttack() {
  if (!CanAttack()) return;
  BeginPose();
  if (auto health = PlayerHealth::Instance) health->TakeDamage(kAttackCost);
  // Each swing ends its own pose, so quick swings each end 1 s after they began.
  StartRoutine(ResetAttack());
}

void EnemyManager::PerformAttackLoop() {
  if (CanAttack()) BeginPose();
}

engine::Routine EnemyManager::ResetAttack() {
  co_await engine::WaitForSeconds(kResetSeconds);
  EndPose();
}

void EnemyManager::ExitAttack() {
  EndPose();
  Show(handButton, false);
  Show(attackButton, false);
}

void EnemyManager::PlayFootstep() {
  if (footstepClips.empty()) return;
  const auto& clip = footstepClips[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(footstepClips.size())))];
  if (clip.valid() && audioSource) audioSource->PlayOneShot(clip);
}

void EnemyManager::OnContact(engine::Collider& other) {
  if (other.CompareTag("Tree")) {
    if (Prefs::GetInt(UnlockedKey, 0) == 0) {
      // Not stored: only an animal unlocks the button for good.
      Show(attackButton, true);
      engine::Log::Info("Attack button unlocked on first tree trigger.");
    }
    PerformAttackLoop();
  } else if (other.CompareTag("Animal")) {
    if (Prefs::GetInt(UnlockedKey, 0) == 0) {
      Show(attackButton, true);
      Prefs::SetInt(UnlockedKey, 1);
      Prefs::Save();
    }
    PerformAttackLoop();
  }
}

void EnemyManager::OnTriggerEnter(engine::Collider& other) { OnContact(other); }
void EnemyManager::OnTriggerStay(engine::Collider& other) { OnContact(other); }

void EnemyManager::OnTriggerExit(engine::Collider& other) {
  if (other.CompareTag("Tree")) {
    // An apple tree, or a tree part without its own TreeChoppable, leaves the pose on.
    auto tree = other.gameObject().GetComponent<TreeChoppable>();
    if (tree && tree->treeType == TreeType::NormalTree) ExitAttack();
  } else if (other.CompareTag("Animal")) {
    ExitAttack();
  }
}

}  // namespace game
