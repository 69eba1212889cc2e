#include "game/gameplay/patrol_loop.h"

namespace game {

WH_REGISTER_COMPONENT(PatrolLoop)
void PatrolLoop::Reflect(engine::TypeBuilder<PatrolLoop>& t) {
  WH_FIELDS(t, agent, waypoints, waitTime, currentIndex, waitTimer);
}

void PatrolLoop::Start() {
  if (!agent) agent = GetComponent<engine::NavMeshAgent>();
  if (!waypoints.empty()) SendToPointFrom(currentIndex);
}

void PatrolLoop::Update() {
  if (waypoints.empty() || !agent || agent->pathPending()) return;
  if (agent->remainingDistance() > agent->stoppingDistance) return;
  if (waitTimer > 0) {
    waitTimer -= engine::Time::deltaTime();
  } else {
    GoToNextPoint();
    waitTimer = waitTime;
  }
}

void PatrolLoop::GoToNextPoint() {
  // Taken modulo first, so an index from scene data near the int limit cannot overflow.
  SendToPointFrom(currentIndex % static_cast<int>(waypoints.size()) + 1);
}

void PatrolLoop::SendToPointFrom(int index) {
  const int n = static_cast<int>(waypoints.size());
  // Scene data may hold any index; the loop wraps it either way.
  const int first = (index % n + n) % n;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    if (!waypoints[i]) continue;
    currentIndex = i;
    agent->SetDestination(waypoints[i]->transform().position());
    return;
  }
}

}  // namespace game
