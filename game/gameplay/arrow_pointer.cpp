#include "game/gameplay/arrow_pointer.h"

namespace game {

WH_REGISTER_COMPONENT(ArrowPointer)
void ArrowPointer::Reflect(engine::TypeBuilder<ArrowPointer>& t) { WH_FIELDS(t, target); }

void ArrowPointer::Update() {
  if (!target) return;
  engine::Vec3 flat = target->transform().position() - transform().position();
  flat.y = 0;
  // Straight above or below: LookRotation of a zero direction gives the identity.
  transform().SetRotation(engine::math::LookRotation(flat, engine::math::kUp));
}

}  // namespace game
