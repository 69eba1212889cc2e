#pragma once
// A trigger listener shared by the physics tests (registered in triggers_test.cpp).
#include "engine/core/game_object.h"
#include "engine/physics/physics.h"

#include <stdexcept>
#include <string>
#include <vector>

// What one object heard; kept outside the component, which may be destroyed.
struct Heard {
  int enters = 0, stays = 0, exits = 0;
  std::vector<std::string> others;
  float enterX = 0, exitX = 0;
};

// Counts trigger callbacks on its object and notes the mover's x at each enter and exit.
class TriggerLog : public engine::Behaviour {
  WH_COMPONENT(TriggerLog, engine::Component)
 public:
  Heard* heard = nullptr;
  engine::Ref<engine::GameObject> mover;
  bool destroyOtherOnEnter = false;
  bool deactivateSelfOnEnter = false;
  bool throwOnEnter = false;

  void OnTriggerEnter(engine::Collider& other) override {
    ++heard->enters;
    heard->others.push_back(other.gameObject().name());
    if (mover) heard->enterX = mover->transform().position().x;
    if (throwOnEnter) throw std::runtime_error("boom");
    if (destroyOtherOnEnter) engine::Destroy(other.gameObject());
    if (deactivateSelfOnEnter) gameObject().SetActive(false);
  }
  void OnTriggerStay(engine::Collider&) override { ++heard->stays; }
  void OnTriggerExit(engine::Collider&) override {
    ++heard->exits;
    if (mover) heard->exitX = mover->transform().position().x;
  }
};
