#include "game/gameplay/attack_hit.h"

namespace game {

WH_REGISTER_COMPONENT(AttackHit)
void AttackHit::Reflect(engine::TypeBuilder<AttackHit>& t) {}

}  // namespace game
