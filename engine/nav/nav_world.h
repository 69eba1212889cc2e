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

  // What a metre in an area costs the path searches of queries and agents alike. With one area
  // the cost only weighs the distance walked against the straight-line estimate to the goal:
  // below 1 the search leans towards the goal and opens far fewer polygons. On a 200 m forest
  // 0.8 cuts the slowest queries' time to about a quarter; single paths come out a few percent
  // longer or shorter, the total walk over many stays the same.
  static constexpr float kWalkableAreaCost = 0.8f;
  // False (with a warning, nothing changed) for an area outside 0..63 or a cost not above 0.
  bool SetAreaCost(int area, float cost);
  float GetAreaCost(int area) const;  // 0 for an area outside 0..63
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
