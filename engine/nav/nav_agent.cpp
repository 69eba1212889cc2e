/*
 * Forwards an agent's calls to the current NavWorld, which holds the crowd and its paths, while
 * the component keeps only settings, flags and its destination.
 */
#include "engine/nav/nav_agent.h"

#include "engine/nav/nav_world.h"

namespace engine {

WH_REGISTER_COMPONENT(NavMeshAgent)
void NavMeshAgent::Reflect(TypeBuilder<NavMeshAgent>& t) {
  WH_FIELDS(t, speed, angularSpeed, acceleration, stoppingDistance, radius, height);
  // Listed by hand under its public name, since the private member is called stopped_.
  t.Field("isStopped", &NavMeshAgent::stopped_);
}

void NavMeshAgent::OnEnable() { NavWorld::Current().Register(*this); }
void NavMeshAgent::OnDisable() { NavWorld::Current().Unregister(*this); }

bool NavMeshAgent::SetDestination(const Vec3& target) { return NavWorld::Current().RequestDestination(*this, target); }
void NavMeshAgent::ResetPath() { NavWorld::Current().ResetPath(*this); }
bool NavMeshAgent::Warp(const Vec3& position) { return NavWorld::Current().Warp(*this, position); }
float NavMeshAgent::remainingDistance() const { return NavWorld::Current().RemainingDistance(*this); }
bool NavMeshAgent::pathPending() const { return NavWorld::Current().PathPending(*this); }
bool NavMeshAgent::hasPath() const { return NavWorld::Current().HasPath(*this); }
NavMeshPathStatus NavMeshAgent::pathStatus() const { return NavWorld::Current().PathStatus(*this); }
Vec3 NavMeshAgent::velocity() const { return NavWorld::Current().Velocity(*this); }
bool NavMeshAgent::isOnNavMesh() const { return NavWorld::Current().OnMesh(*this); }

bool NavMeshAgent::CalculatePath(const Vec3& target, NavMeshPath& path) const {
  // Starts from the object's position, not from the crowd, so a disabled agent can ask too. The
  // path is worked out within the call, unlike SetDestination, whose path is planned in a later
  // crowd step.
  return NavWorld::Current().CalculatePath(transform().position(), target, NavMesh::AllAreas, path);
}

}  // namespace engine
