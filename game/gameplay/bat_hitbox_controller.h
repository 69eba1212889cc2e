#pragma once
// Switches a weapon's hitbox from the attack animation's events: off until a swing switches it on.
#include "engine/engine_api.h"

namespace game {

class BatHitboxController : public engine::Behaviour {
  WH_COMPONENT(BatHitboxController, engine::Behaviour)
 public:
  engine::Ref<engine::Collider> hitbox;  // left empty in scene data: the collider on this object

  void EnableHitbox();
  void DisableHitbox();

  void Awake() override;

  static void Reflect(engine::TypeBuilder<BatHitboxController>& t);
};

}  // namespace game
