#include "game/gameplay/animal_health.h"

namespace game {

WH_REGISTER_COMPONENT(AnimalHealth)
void AnimalHealth::Reflect(engine::TypeBuilder<AnimalHealth>& t) {}

void AnimalHealth::TakeDamage(int damage) {}

}  // namespace game
