#pragma once
// A medium-rectangle holder: enabling it shows the medium rectangle when IsShowMedium is set;
// disabling it always hides it, so a holder never leaves one behind.
#include "engine/engine_api.h"

namespace game {

class AdsManager;

class ShowMediumRectangle : public engine::Behaviour {
  WH_COMPONENT(ShowMediumRectangle, engine::Behaviour)
 public:
  engine::Ref<AdsManager> mediation;  // found at creation; not scene data
  bool IsShowMedium = false;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  static void Reflect(engine::TypeBuilder<ShowMediumRectangle>& t);
};

}  // namespace game
