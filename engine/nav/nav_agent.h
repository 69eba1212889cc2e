#pragma once
// An agent that walks its object over the navigation mesh, avoiding other agents.
//
// Agents move once a frame, in the systems' input step, just before Update, in scaled time: at
// time scale 0 they stand still and plan nothing. A destination set in one frame is planned at
// the next such step, so pathPending() stays true until then (longer for a long path, which the
// planner spreads over a few frames). The object is moved onto the mesh and turned towards its
// motion; moving the object from code places the agent where it was put.
//
// Everything set while the object is switched off (destination, isStopped, speed, a warp) is kept
// and takes effect when it is switched on; a disabled agent is left out of the crowd and does not
// move.
#include "engine/core/component.h"
#include "engine/nav/nav_mesh.h"

namespace engine {

class NavMeshAgent : public Component {
  WH_COMPONENT(NavMeshAgent, Component)
  static void Reflect(TypeBuilder<NavMeshAgent>& t);
 public:
  float speed = 3.5f;          // metres per second
  float angularSpeed = 120.0f;  // degrees per second
  float acceleration = 8.0f;   // metres per second squared
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;

  // False (and the destination unchanged) when the target has no mesh near it, or the agent is
  // switched on but off the mesh. Before any mesh is baked the destination is kept as given.
  bool SetDestination(const Vec3& target);
  Vec3 destination() const { return destination_; }
  bool hasDestination() const { return hasDestination_; }
  void ResetPath();

  // A stopped agent halts at once and keeps its path; a new destination does not restart it.
  bool isStopped() const { return stopped_; }
  void SetIsStopped(bool stopped) { stopped_ = stopped; }

  // Moves the agent and its object to the nearest mesh point at once, keeping the destination.
  // False when the point has no mesh near it; before any mesh is baked the object is moved as given.
  bool Warp(const Vec3& position);

  // Metres along the path to the destination. Infinite while the path is pending or missing, zero
  // with no destination.
  float remainingDistance() const;
  bool pathPending() const;
  bool hasPath() const;
  NavMeshPathStatus pathStatus() const;
  Vec3 velocity() const;
  bool isOnNavMesh() const;

  // A path query from the agent's position; the agent's own path is untouched.
  bool CalculatePath(const Vec3& target, NavMeshPath& path) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavWorld;
  bool stopped_ = false;
  bool hasDestination_ = false;
  bool arrived_ = false;
  bool warnedParams_ = false;
  Vec3 destination_{0};
  Vec3 placed_{0};       // where the agent last put its object
  int crowdIndex_ = -1;  // -1: not in the crowd
};

}  // namespace engine
