#pragma once
// Sits on a campfire's trigger and hands that campfire to the HUD's fire button when the player
// walks in; the campfire itself hides the button again on the way out.
#include "engine/engine_api.h"

namespace game {

class Fire;

class FireButtonRelay : public engine::Behaviour {
  WH_COMPONENT(FireButtonRelay, engine::Behaviour)
  engine::Ref<Fire> fire;

  void OnTriggerEnter(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<FireButtonRelay>& t);
};

}  // namespace game
