#pragma once
// The player's attack mode: weapon models, the attack keys, tree and animal contacts, footsteps,
// and the sound source the night enemies scream on.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class EnemyManager : public engine::Behaviour {
  WH_COMPONENT(EnemyManager, engine::Behaviour)
 public:
  static inline engine::StaticRef<EnemyManager> ins;

  engine::Ref<engine::AudioSource> soundSource;

  void EnableAttackMode();
  void PerformAttackLoop();

  static void Reflect(engine::TypeBuilder<EnemyManager>& t);
};

}  // namespace game
