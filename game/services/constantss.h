#pragma once
// Static values of the analytics side that nothing reads.
#include "engine/engine_api.h"

#include <string>

namespace game {

// Values nothing reads.
struct Constantss {
  static inline engine::StaticValue<std::string> adsRemoteConfigStatus{"1"};
  static inline engine::StaticValue<bool> isGamePaused{false};
  static inline engine::StaticValue<bool> isAdPlaying{false};
  static inline engine::StaticValue<bool> showInterstitial{true};
  static inline engine::StaticValue<bool> ChangeMode{true};
};

}  // namespace game
