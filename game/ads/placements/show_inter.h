#pragma once
// An interstitial trigger: each time its object becomes active it asks for the general
// interstitial.
#include "engine/engine_api.h"

namespace game {

class ShowInter : public engine::Behaviour {
  WH_COMPONENT(ShowInter, engine::Behaviour)
 public:
  void OnEnable() override;
};

}  // namespace game
