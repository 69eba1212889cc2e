#pragma once
// The navigation system behind NavMesh and NavMeshAgent: one baked mesh and one crowd per engine.
#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"

#include <memory>

namespace engine {

class NavMeshAgent;

class NavWorld : public EngineSystem {
 public:
  explicit NavWorld(Engine& engine);
  ~NavWorld() override;

  // The running engine's navigation; throws when no engine runs.
  static NavWorld& Current();

  bool Build();
  void Clear();
  bool built() const;
  int tileCount() const;
  int polygonCount() const;
  bool CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path);
  bool SamplePosition(const Vec3& point, float maxDistance, Vec3& hit, int areaMask);
  // The nearest mesh point within the snapping extent.
  bool Snap(const Vec3& point, Vec3& hit, int areaMask = NavMesh::AllAreas);

  // ---- agents -----------------------------------------------------------------------
  void Register(NavMeshAgent& agent);
  void Unregister(NavMeshAgent& agent);
  bool RequestDestination(NavMeshAgent& agent, const Vec3& target);
  void ResetPath(NavMeshAgent& agent);
  bool Warp(NavMeshAgent& agent, const Vec3& position);
  float RemainingDistance(const NavMeshAgent& agent) const;
  bool PathPending(const NavMeshAgent& agent) const;
  bool HasPath(const NavMeshAgent& agent) const;
  NavMeshPathStatus PathStatus(const NavMeshAgent& agent) const;
  Vec3 Velocity(const NavMeshAgent& agent) const;
  bool OnMesh(const NavMeshAgent& agent) const;

  void OnSceneLoaded() override;
  void Input() override;  // the agents' step, just before Update

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
