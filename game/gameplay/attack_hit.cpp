#include "game/gameplay/attack_hit.h"

#include "game/gameplay/tree_choppable.h"
#include "game/gameplay/tree_part.h"

namespace game {

using engine::Vec3;

WH_REGISTER_COMPONENT(AttackHit)
void AttackHit::Reflect(engine::TypeBuilder<AttackHit>& t) {
  WH_FIELDS(t, damage, treeTag, onlyWhenAttacking, playerAnimator);
}

void AttackHit::Start() {
  if (auto player = engine::GameObject::FindWithTag("Player")) playerAnimator = player->GetComponent<engine::Animator>();
}

void AttackHit::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag(treeTag)) return;
  engine::Ref<TreeChoppable> tree;
  if (auto part = other.GetComponent<TreePart>()) tree = part->owner;
  else tree = other.gameObject().GetComponentInParent<TreeChoppable>();
  if (!tree) return;
  // The swing's animation holds "Attack" true; a weapon merely brushing a tree does nothing.
  if (onlyWhenAttacking && playerAnimator && !playerAnimator->GetBool("Attack")) return;
  const Vec3 weapon = transform().position();
  const Vec3 struck = other.transform().position();
  const Vec3 hitPoint = other.ClosestPoint(weapon);
  // Towards the weapon: a tree felled by a swing falls away from it.
  const Vec3 hitNormal =
      glm::length(weapon - struck) < TreeChoppable::kMinNormalLength ? Vec3(0) : glm::normalize(weapon - struck);
  tree->TakeHit(damage, hitPoint, hitNormal);
}

}  // namespace game
