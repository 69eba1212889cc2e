#pragma once
// The start-up splash: a loading bar over timeToLoad seconds, then the main menu (build index 1).
#include "engine/engine_api.h"

namespace game {

class Splash : public engine::Behaviour {
  WH_COMPONENT(Splash, engine::Behaviour)
  static constexpr int kMenuScene = 1;

  engine::Ref<engine::Image> FillBar;
  engine::Ref<engine::Text> percentageText;
  float timeToLoad = 2;

  engine::Routine LoadingScene();

  void Start() override;

  static void Reflect(engine::TypeBuilder<Splash>& t);
};

}  // namespace game
