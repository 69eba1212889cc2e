/*
 * Holds the value checks and the forwarding behind the public navigation types. The static NavMesh
 * calls go to the current NavWorld, so they need an engine that has that system. Surfaces and
 * obstacles merely carry values; NavWorld::Build reads them and leaves out those whose Validate
 * returns a text.
 */
#include "engine/nav/nav_mesh.h"

#include "engine/nav/nav_bake.h"
#include "engine/nav/nav_world.h"

#include <cmath>
#include <cstdio>

namespace engine {

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Bad(const char* field, const Vec3& v, const char* rule) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s (%g, %g, %g) %s", field, v.x, v.y, v.z, rule);
  return buf;
}

std::string Bad(const char* field, float v, const char* rule) {
  char buf[120];
  std::snprintf(buf, sizeof buf, "%s %g %s", field, v, rule);
  return buf;
}

}  // namespace

// ---- NavMeshPath ----------------------------------------------------------------------------

float NavMeshPath::length() const {
  float d = 0;
  // Starts at the second corner, so a path with no corners or just one has length 0.
  for (size_t i = 1; i < corners_.size(); ++i) d += math::Distance(corners_[i - 1], corners_[i]);
  return d;
}

void NavMeshPath::Clear() {
  status_ = NavMeshPathStatus::PathInvalid;
  // The vector keeps its capacity, so a reused path need not allocate again.
  corners_.clear();
}

// ---- NavMesh --------------------------------------------------------------------------------------

bool NavMesh::Build() { return NavWorld::Current().Build(); }
void NavMesh::Clear() { NavWorld::Current().Clear(); }
bool NavMesh::IsBuilt() { return NavWorld::Current().built(); }
bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path) {
  return NavWorld::Current().CalculatePath(from, to, areaMask, path);
}
bool NavMesh::SamplePosition(const Vec3& point, float maxDistance, Vec3& hit, int areaMask) {
  return NavWorld::Current().SamplePosition(point, maxDistance, hit, areaMask);
}

// ---- components -------------------------------------------------------------------------------

WH_REGISTER_COMPONENT(NavMeshSurface)
void NavMeshSurface::Reflect(TypeBuilder<NavMeshSurface>& t) {
  WH_FIELDS(t, size, cellSize, cellHeight, agentRadius, agentHeight, agentMaxClimb, agentMaxSlope, tileSize);
}

std::string NavMeshSurface::Validate() const {
  // A thickness of 0 is allowed, and is the default: a flat sheet still has a top face to walk on.
  if (!Finite(size) || !(size.x > 0) || !(size.z > 0) || !(size.y >= 0))
    return Bad("size", size, "needs x and z above 0 and y not below 0");
  // Checks the same converted settings that Build later bakes with.
  return nav::ValidateSettings(nav::SettingsOf(*this));
}

nav::BakeSettings nav::SettingsOf(const NavMeshSurface& s) {
  // Filled by position, so the order must match the fields of BakeSettings. Two floats swapped
  // here would still compile.
  return {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope, s.tileSize};
}

WH_REGISTER_COMPONENT(NavMeshObstacle)
void NavMeshObstacle::Reflect(TypeBuilder<NavMeshObstacle>& t) {
  WH_FIELDS(t, shape, center, size, radius, height);
}

std::string NavMeshObstacle::Validate() const {
  if (!Finite(center)) return Bad("center", center, "is not a point");
  // Only the chosen shape's fields are checked, so a bad radius does not matter on a box.
  switch (shape) {
    case NavMeshObstacleShape::Box:
      if (!Finite(size) || !(size.x > 0) || !(size.y > 0) || !(size.z > 0)) return Bad("size", size, "needs every side above 0");
      return {};
    case NavMeshObstacleShape::Cylinder:
      if (!std::isfinite(radius) || !(radius > 0)) return Bad("radius", radius, "must be above 0");
      if (!std::isfinite(height) || !(height > 0)) return Bad("height", height, "must be above 0");
      return {};
  }
  // Reached when the stored number is outside the enum, such as 2.
  return "shape " + std::to_string(static_cast<int>(shape)) + " is neither Box (0) nor Cylinder (1)";
}

}  // namespace engine
