#include "game/gameplay/random_object_spawner.h"

namespace game {

WH_REGISTER_COMPONENT(RandomObjectSpawner)
void RandomObjectSpawner::Reflect(engine::TypeBuilder<RandomObjectSpawner>& t) {}

}  // namespace game
