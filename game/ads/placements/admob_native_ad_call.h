#pragma once
// A native-ad panel kept for the scenes that carry it: its fields are scene data and it does
// nothing; native ads are not served by this game.
#include "engine/engine_api.h"

#include <string>

namespace game {

class AdmobNativeAdCall : public engine::Behaviour {
  WH_COMPONENT(AdmobNativeAdCall, engine::Behaviour)
 public:
  std::string adUnitId;
  float requestTimer = 0;
  engine::Ref<engine::GameObject> adPanel;
  engine::Ref<engine::Image> adIcon;
  engine::Ref<engine::Image> adChoices;
  engine::Ref<engine::Image> adImage;
  engine::Ref<engine::Text> adHeadline;
  engine::Ref<engine::Text> adCallToAction;
  engine::Ref<engine::Text> adAdvertiser;

  static void Reflect(engine::TypeBuilder<AdmobNativeAdCall>& t);
};

}  // namespace game
