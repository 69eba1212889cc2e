#pragma once
// Reward callbacks: no arguments, no result. A reward may arrive after the scene that asked for it
// is gone, so a callback names its receiver by a weak handle, resolves it when called, and only
// warns when the receiver is gone.
#include "engine/engine_api.h"

#include <functional>
#include <string>

namespace game {

using RewardUserDelegate = std::function<void()>;

template <typename T>
RewardUserDelegate MakeRewardDelegate(engine::Ref<T> receiver, void (T::*method)(), std::string what) {
  return [receiver, method, what = std::move(what)] {
    if (T* t = receiver.Get()) {
      (t->*method)();
    } else {
      engine::Log::Warning("reward for " + what + " dropped: its receiver is gone");
    }
  };
}

}  // namespace game
