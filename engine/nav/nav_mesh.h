#pragma once
// Navigation: the walkable mesh baked from the scene's NavMeshSurface and NavMeshObstacle
// components, and path queries on it. The mesh is baked when a scene loads; code-built worlds call
// NavMesh::Build() once their surfaces and obstacles are in place. Obstacles are static: moving one
// takes effect at the next Build.
#include "engine/core/component.h"
#include "engine/math/math.h"

#include <cstdint>
#include <vector>

namespace engine {

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

// A reusable path: once its buffers exist (after the first query) a query allocates nothing.
class NavMeshPath {
 public:
  NavMeshPathStatus status() const { return status_; }
  // Straight-path corners on the mesh surface, start and end included. Empty when invalid.
  const std::vector<Vec3>& corners() const { return corners_; }
  // Summed length of the corner segments.
  float length() const;
  void Clear();

 private:
  friend class NavWorld;
  NavMeshPathStatus status_ = NavMeshPathStatus::PathInvalid;
  std::vector<Vec3> corners_;
  // Query scratch kept between queries.
  std::vector<uint32_t> polys_;
  std::vector<float> points_;
  std::vector<uint8_t> flags_;
  std::vector<uint32_t> refs_;
};

// The running engine's navigation mesh.
struct NavMesh {
  static constexpr int AllAreas = -1;
  static constexpr int WalkableArea = 0;  // the one area the baker makes; bit 0 of an area mask

  // Bakes from the active, enabled surfaces and obstacles. False (with an error line naming the
  // cause) when nothing could be baked; the previous mesh is then dropped.
  static bool Build();
  static void Clear();
  static bool IsBuilt();
  // False with an invalid path when the start (or the end) has no mesh near it, or no area of the
  // mask is usable; true for a complete path and for a partial one that gets as close as it can.
  static bool CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path);
  // The nearest mesh point within maxDistance of `point`.
  static bool SamplePosition(const Vec3& point, float maxDistance, Vec3& hit, int areaMask = AllAreas);
};

// Walkable ground: a box centred on its object (following its rotation and scale), `size` giving
// the x and z extent and the y thickness. Its top is what agents walk on. The bake settings of the
// first surface hold for the whole mesh.
class NavMeshSurface : public Component {
  WH_COMPONENT(NavMeshSurface, Component)
  static void Reflect(TypeBuilder<NavMeshSurface>& t);
 public:
  Vec3 size{10, 0, 10};
  float cellSize = 0.25f;    // horizontal voxel, metres
  float cellHeight = 0.2f;   // vertical voxel, metres
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45.0f;  // degrees
  int tileSize = 64;            // cells per tile side

  // Empty when the settings can be baked, else what is wrong with them.
  std::string Validate() const;
};

enum class NavMeshObstacleShape { Box, Cylinder };

// A static obstacle cut out of the mesh (with the agent radius around it). Centred on its object
// plus `center` (local), following the object's rotation and scale; a cylinder's axis is the
// object's up.
class NavMeshObstacle : public Component {
  WH_COMPONENT(NavMeshObstacle, Component)
  static void Reflect(TypeBuilder<NavMeshObstacle>& t);
 public:
  NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};   // box
  float radius = 0.5f;  // cylinder
  float height = 2.0f;  // cylinder

  std::string Validate() const;
};

}  // namespace engine
