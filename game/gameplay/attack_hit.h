#pragma once
// A weapon's trigger: strikes the trees it enters while the player attacks.
#include "engine/engine_api.h"

#include <string>

namespace game {

class AttackHit : public engine::Behaviour {
  WH_COMPONENT(AttackHit, engine::Behaviour)
 public:
  int damage = 1;
  std::string treeTag = "Tree";
  bool onlyWhenAttacking = true;
  engine::Ref<engine::Animator> playerAnimator;  // the "Player" object's, taken on the first frame

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<AttackHit>& t);
};

}  // namespace game
