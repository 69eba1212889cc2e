#pragma once
// Walks an agent round a looping list of waypoints, pausing at each point it reaches. The first
// arrival moves on at once; every later one waits waitTime seconds.
#include "engine/engine_api.h"

#include <vector>

namespace game {

class PatrolLoop : public engine::Behaviour {
  WH_COMPONENT(PatrolLoop, engine::Behaviour)
 public:
  engine::Ref<engine::NavMeshAgent> agent;  // when not set, the own object's agent
  // Unset entries are passed over to the next set one.
  std::vector<engine::Ref<engine::GameObject>> waypoints;
  float waitTime = 2;  // seconds
  int currentIndex = 0;
  float waitTimer = 0;

  void Start() override;
  void Update() override;

  static void Reflect(engine::TypeBuilder<PatrolLoop>& t);

 private:
  void GoToNextPoint();
  // Sends the agent to the first set waypoint from `index` on, which becomes currentIndex; with
  // none set the agent keeps what it was doing.
  void SendToPointFrom(int index);
};

}  // namespace game
