/*
 * Owns the Detour mesh, path query and agent crowd, and moves the agents' objects with them. Build
 * collects the active surfaces and obstacles as triangles, has them baked, and sets up the mesh
 * first, then the query and the crowd, which both refer to it. Enabled agents stay listed across
 * rebuilds, and crowdIndex_ ties each to its slot in the present crowd. Every Input carries
 * outside moves and changed settings into the crowd, updates it and writes the new positions back
 * to the objects.
 */
#include "engine/nav/nav_world.h"

#include "engine/core/log.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_bake.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <limits>

namespace engine {

// CalculatePath hands the path's 32-bit buffers to Detour as polygon references; wider references
// would overrun them.
static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "NavMeshPath keeps polygon refs as 32-bit values");

namespace {

const SystemRegistrar<NavWorld> kRegistrar;

// How far a point may be from the mesh and still be snapped onto it.
constexpr float kSnapExtents[3] = {1.0f, 2.0f, 1.0f};
// Limits the polygons and corners of one query. The buffers in NavMeshPath and the straight
// scratch below are sized from it.
constexpr int kMaxPathPolys = 2048;
constexpr int kQueryNodes = 8192;
constexpr int kCylinderSides = 12;
constexpr float kCrowdMaxRadius = 2.0f;
constexpr float kArriveDistance = 0.05f;  // closer than this counts as there when stoppingDistance is 0
// Smaller differences between an object and its placed_ position are not taken as a move.
constexpr float kMovedByCode = 1e-3f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Describe(const Vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
  return buf;
}

// An exact comparison: the slightest difference between two surfaces brings the warning in Build.
bool SameSettings(const nav::BakeSettings& a, const nav::BakeSettings& b) {
  return a.cellSize == b.cellSize && a.cellHeight == b.cellHeight && a.agentRadius == b.agentRadius &&
         a.agentHeight == b.agentHeight && a.agentMaxClimb == b.agentMaxClimb && a.agentMaxSlope == b.agentMaxSlope &&
         a.tileSize == b.tileSize;
}

template <typename T>
bool Active(const Ref<T>& r) {
  return r && r->isActiveAndEnabled();
}

}  // namespace

// ---- the system -------------------------------------------------------------------------------

struct NavWorld::Impl {
  // The fill comes first, as it would wipe out the walkable area's own cost.
  explicit Impl(Engine& e) : engine(e) {
    std::fill(std::begin(areaCosts), std::end(areaCosts), 1.0f);
    areaCosts[NavMesh::WalkableArea] = kWalkableAreaCost;
  }
  ~Impl() { Free(); }

  // Used for single queries and for the crowd's filter alike, so both weigh areas the same way.
  void ApplyCosts(dtQueryFilter& f) const {
    for (int i = 0; i < DT_MAX_AREAS; ++i) f.setAreaCost(i, areaCosts[i]);
  }

  dtQueryFilter Filter(int areaMask) const {
    dtQueryFilter f;
    // Polygon flags are area bits, so the mask serves directly. AllAreas is -1 and becomes 0xffff,
    // mask 1 matches the flag the baker sets, and mask 2 matches no baked polygon. Areas from 16
    // up have no bit here.
    f.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    f.setExcludeFlags(0);
    ApplyCosts(f);
    return f;
  }

  Engine& engine;
  float areaCosts[DT_MAX_AREAS];
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  int crowdCapacity = 64;
  int tiles = 0, polys = 0;
  // The pointers are not owned. An agent must be unregistered before it is destroyed.
  std::vector<NavMeshAgent*> agents;  // enabled agents, in or out of the crowd
  // Scratch for an agent's remaining distance.
  std::vector<float> straight = std::vector<float>(kMaxPathPolys * 3);

  // The crowd and the query refer to the mesh, so they are freed ahead of it. Pointers are nulled
  // so that a second call does nothing harmful. Agents stay listed without a slot, ready for
  // RebuildCrowd.
  void Free() {
    if (crowd) dtFreeCrowd(crowd);
    if (query) dtFreeNavMeshQuery(query);
    if (mesh) dtFreeNavMesh(mesh);
    crowd = nullptr;
    query = nullptr;
    mesh = nullptr;
    tiles = polys = 0;
    for (NavMeshAgent* a : agents) a->crowdIndex_ = -1;
  }

  // Detour reports success even when no polygon lies in the search box and then leaves ref at 0,
  // so both are tested. The extents are half sizes, and hit means something only when this returns
  // true.
  bool Nearest(const Vec3& p, const float* extents, const dtQueryFilter& filter, dtPolyRef& ref, Vec3& hit) const {
    ref = 0;
    if (!query || !Finite(p)) return false;
    const dtStatus st = query->findNearestPoly(&p.x, extents, &filter, &ref, &hit.x);
    return dtStatusSucceed(st) && ref != 0;
  }

  // Run for every agent in each step, so a changed field takes effect at the next one. A bad value
  // is replaced by its lower bound.
  dtCrowdAgentParams ParamsFor(NavMeshAgent& a) const {
    auto sane = [&](float v, float lo, const char* name) {
      if (std::isfinite(v) && v >= lo) return v;
      // One flag covers all four fields, so an agent warns once: with radius -1 and height NaN it
      // uses 0.05 and 0.1 but reports only the radius.
      if (!a.warnedParams_) {
        Log::Warning("NavMeshAgent on '" + a.gameObject().path() + "': " + name + " " + std::to_string(v) +
                     " is out of range; using " + std::to_string(lo));
        a.warnedParams_ = true;
      }
      return lo;
    };
    dtCrowdAgentParams p{};
    p.radius = sane(a.radius, 0.05f, "radius");
    p.height = sane(a.height, 0.1f, "height");
    p.maxAcceleration = sane(a.acceleration, 0.0f, "acceleration");
    const float speed = sane(a.speed, 0.0f, "speed");
    // A speed limit of zero holds a stopped or arrived agent while its path stays in the crowd.
    p.maxSpeed = a.stopped_ || a.arrived_ ? 0.0f : speed;
    // Both ranges grow with the agent: a radius of 0.5 gives 6 m and 15 m.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 3;
    // Filter 0 is the one that carries the area costs.
    p.queryFilterType = 0;
    p.separationWeight = 2;
    return p;
  }

  // Null means the agent has no slot, because it is disabled or there is no crowd. An agent off
  // the mesh does have one, so callers must still look at its state.
  const dtCrowdAgent* AgentOf(const NavMeshAgent& a) const {
    if (!crowd || a.crowdIndex_ < 0) return nullptr;
    const dtCrowdAgent* ag = crowd->getAgent(a.crowdIndex_);
    return ag && ag->active ? ag : nullptr;
  }

  // Clears the actual, the avoidance-adjusted and the desired velocity. The crowd limits changes
  // of speed by the acceleration, so a zero speed limit alone would let the agent coast.
  static void Halt(dtCrowdAgent& ag) {
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
  }

  // Only files the request; the path is planned during later crowd updates. It searches with the
  // crowd's own filter, so the goal is a polygon the planner may enter.
  bool RequestMove(NavMeshAgent& a) {
    const dtCrowdAgent* ag = AgentOf(a);
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) return false;
    dtPolyRef ref;
    Vec3 hit;
    if (!Nearest(a.destination_, kSnapExtents, *crowd->getFilter(0), ref, hit)) return false;
    // An agent still marked as arrived would keep a speed limit of zero and not set off.
    a.arrived_ = false;
    return crowd->requestMoveTarget(a.crowdIndex_, ref, &hit.x);
  }

  // Puts the agent into the crowd where its object stands; off the mesh it waits, invalid.
  void AddToCrowd(NavMeshAgent& a) {
    // The agent remains in the list, and RebuildCrowd adds it once there is a mesh.
    if (!crowd) return;
    Vec3 pos = a.transform().position();
    dtPolyRef ref;
    Vec3 snapped;
    const bool onMesh = Nearest(pos, kSnapExtents, *crowd->getFilter(0), ref, snapped);
    const dtCrowdAgentParams params = ParamsFor(a);
    const int idx = crowd->addAgent(onMesh ? &snapped.x : &pos.x, &params);
    // A negative index means all slots are taken. The rebuild adds every listed agent again, this
    // one included, so nothing is left to do here. It makes room for the whole list, so the nested
    // AddToCrowd calls do not run out again.
    if (idx < 0) {
      RebuildCrowd(crowdCapacity * 2);
      return;
    }
    a.crowdIndex_ = idx;
    dtCrowdAgent* ag = crowd->getEditableAgent(idx);
    // Detour looks for a polygon in a box of its own, wider than kSnapExtents, and may have found
    // one too far away. Forcing the state keeps the object from jumping there.
    if (!onMesh) ag->state = DT_CROWDAGENT_STATE_INVALID;
    if (ag->state != DT_CROWDAGENT_STATE_INVALID) a.transform().SetPosition(Vec3(ag->npos[0], ag->npos[1], ag->npos[2]));
    // Read back from the transform, as Step compares it with what the transform returns and not
    // with the crowd's figure.
    a.placed_ = a.transform().position();
    // Picks up a destination given while the agent was disabled or before there was a mesh, and
    // asks again after a rebuild or a move.
    if (a.hasDestination_) RequestMove(a);
  }

  void RemoveFromCrowd(NavMeshAgent& a) {
    if (crowd && a.crowdIndex_ >= 0) crowd->removeAgent(a.crowdIndex_);
    a.crowdIndex_ = -1;
  }

  // Replaces the crowd, for a new mesh or for more slots. Velocities and planned paths go with the
  // old one; destinations live in the agents and are requested again. The capacity doubles until
  // everyone fits: 64 with 150 agents becomes 256.
  void RebuildCrowd(int capacity) {
    if (crowd) dtFreeCrowd(crowd);
    crowd = nullptr;
    for (NavMeshAgent* a : agents) a->crowdIndex_ = -1;
    if (!mesh) return;
    while (capacity < static_cast<int>(agents.size())) capacity *= 2;
    crowdCapacity = capacity;
    crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(capacity, kCrowdMaxRadius, mesh)) {
      Log::Error("Navigation: the agent crowd could not be made");
      if (crowd) dtFreeCrowd(crowd);
      crowd = nullptr;
      return;
    }
    // A new crowd starts with Detour's default costs, so the current ones go in before any agent
    // plans.
    ApplyCosts(*crowd->getEditableFilter(0));
    for (NavMeshAgent* a : agents) AddToCrowd(*a);
  }

  // The length still to walk, from the cheapest source that has it: the distance to the goal once
  // arrived, the crowd's own corners if they reach the goal, else a straight path worked out along
  // the corridor. From (0,0,0) by a corner at (3,0,0) to a goal at (3,0,4) it gives 3 + 4 = 7.
  float Remaining(const NavMeshAgent& a, const dtCrowdAgent& ag) {
    const Vec3 pos(ag.npos[0], ag.npos[1], ag.npos[2]);
    const float* target = ag.corridor.getTarget();
    // At the goal the crowd's corners may still be those of before the last move.
    if (a.arrived_) return math::Distance(pos, Vec3(target[0], target[1], target[2]));
    // The crowd's next few corners; when the goal is among them they are the whole path.
    if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) {
      float d = 0;
      Vec3 prev = pos;
      for (int i = 0; i < ag.ncorners; ++i) {
        const Vec3 c(ag.cornerVerts[i * 3], ag.cornerVerts[i * 3 + 1], ag.cornerVerts[i * 3 + 2]);
        d += math::Distance(prev, c);
        prev = c;
      }
      return d;
    }
    // The crowd keeps just a few corners, so a distant goal needs the whole corridor. The result
    // goes into the shared scratch buffer, so two calls must not run at once.
    int n = 0;
    const dtStatus st = query->findStraightPath(ag.npos, target, ag.corridor.getPath(), ag.corridor.getPathCount(),
                                                straight.data(), nullptr, nullptr, &n, kMaxPathPolys);
    // The straight line is the fallback; it can be shorter than the real way.
    if (dtStatusFailed(st) || n == 0) return math::Distance(pos, Vec3(target[0], target[1], target[2]));
    float d = 0;
    Vec3 prev = pos;
    for (int i = 0; i < n; ++i) {
      const Vec3 c(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
      d += math::Distance(prev, c);
      prev = c;
    }
    return d;
  }

  // Turns the object about the up axis by at most angularSpeed * dt. Below 0.05 m/s it keeps its
  // heading, as so small a velocity gives no steady direction. The rotation is built from the yaw
  // alone, so any tilt of the object is lost.
  static void Face(NavMeshAgent& a, const Vec3& velocity, float dt) {
    const Vec3 flat(velocity.x, 0, velocity.z);
    if (math::Length(flat) < 0.05f || !(a.angularSpeed > 0)) return;
    Transform& t = a.transform();
    const Vec3 f = t.forward();
    const float current = std::atan2(f.x, f.z) * math::kRad2Deg;
    const float wanted = std::atan2(flat.x, flat.z) * math::kRad2Deg;
    // Wraps the turn to the shorter way round. From 170 to -170 degrees the plain difference is
    // -340, which becomes 20; at 120 degrees per second and a dt of 0.05 the object turns 6 of
    // them, to 176.
    float delta = std::remainder(wanted - current, 360.0f);
    const float step = a.angularSpeed * dt;
    delta = std::clamp(delta, -step, step);
    t.SetRotation(math::AngleAxis(current + delta, math::kUp));
  }

  // Needs a crowd and a dt above zero, which Input checks. Objects and settings go into the crowd
  // before the update, and positions come out after it; the other way round, the crowd would
  // overwrite moves made by code.
  void Step(float dt) {
    for (NavMeshAgent* a : agents) {
      if (a->crowdIndex_ < 0) continue;
      // Moved by code since the last step: the agent goes where the object was put.
      if (math::Distance(a->transform().position(), a->placed_) > kMovedByCode) {
        // The new slot starts without velocity or path, and AddToCrowd requests the destination
        // again from the new place.
        RemoveFromCrowd(*a);
        AddToCrowd(*a);
        if (a->crowdIndex_ < 0) continue;
      }
      const dtCrowdAgentParams p = ParamsFor(*a);
      crowd->updateAgentParameters(a->crowdIndex_, &p);
      // Done before the update, so the agent does not move on with its old velocity.
      if (p.maxSpeed == 0) Halt(*crowd->getEditableAgent(a->crowdIndex_));
    }
    crowd->update(dt, nullptr);
    for (NavMeshAgent* a : agents) {
      dtCrowdAgent* ag = a->crowdIndex_ >= 0 ? crowd->getEditableAgent(a->crowdIndex_) : nullptr;
      // Agents off the mesh are skipped, so their objects stay where they were put.
      if (!ag || ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
      const Vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);
      a->transform().SetPosition(pos);
      a->placed_ = a->transform().position();
      Face(*a, Vec3(ag->vel[0], ag->vel[1], ag->vel[2]), dt);
      // Until the target is valid the corridor does not yet lead to the destination, and its
      // length says nothing about arrival.
      if (a->hasDestination_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        const bool was = a->arrived_;
        // Worked out anew each step, so an agent pushed away from its goal loses the mark and
        // walks again from the next step. A stoppingDistance of 2 stops it with 2 m left, and 0
        // with 0.05 m left.
        a->arrived_ = Remaining(*a, *ag) <= std::max(a->stoppingDistance, kArriveDistance);
        if (a->arrived_ && !was) {
          Halt(*ag);
          // Without a stopping distance the agent ends exactly on the goal.
          if (a->stoppingDistance < kArriveDistance) {
            // The jump is at most kArriveDistance long. The crowd's position changes along with
            // the object's, or the next step would pull the object back.
            dtVcopy(ag->npos, ag->corridor.getTarget());
            a->transform().SetPosition(Vec3(ag->npos[0], ag->npos[1], ag->npos[2]));
            a->placed_ = a->transform().position();
          }
        }
      }
    }
  }
};

NavWorld::NavWorld(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
NavWorld::~NavWorld() = default;

// Throws when the engine has no navigation system, so agent calls, including enabling one, throw
// there as well.
NavWorld& NavWorld::Current() {
  auto* w = Engine::Current().system<NavWorld>();
  if (!w) throw std::logic_error("the navigation system is not part of this engine");
  return *w;
}

bool NavWorld::built() const { return impl_->mesh != nullptr; }
int NavWorld::tileCount() const { return impl_->tiles; }
int NavWorld::polygonCount() const { return impl_->polys; }

void NavWorld::Clear() {
  impl_->Free();
}

// Each failure ends in Clear and false, so no half-made mesh is left behind. An invalid or
// inactive component is left out and does not stop the rest.
bool NavWorld::Build() {
  Impl& m = *impl_;
  const auto started = std::chrono::steady_clock::now();
  nav::BakeGeometry geom;
  nav::BakeSettings settings;
  const NavMeshSurface* first = nullptr;
  int surfaces = 0;
  for (const auto& ref : m.engine.FindObjectsOfType<NavMeshSurface>()) {
    if (!Active(ref)) continue;
    const NavMeshSurface& s = *ref;
    if (std::string e = s.Validate(); !e.empty()) {
      Log::Error("NavMeshSurface on '" + s.gameObject().path() + "' is left out of the navigation mesh: " + e);
      continue;
    }
    const nav::BakeSettings mine = nav::SettingsOf(s);
    // Invalid surfaces were skipped above, so the settings come from the first one that can be
    // baked.
    if (!first) {
      first = &s;
      settings = mine;
    } else if (!SameSettings(mine, settings)) {
      Log::Warning("NavMeshSurface on '" + s.gameObject().path() + "' has bake settings unlike those of '" +
                   first->gameObject().path() + "'; the first surface's settings are used");
    }
    Vec3 c[8];
    for (int i = 0; i < 8; ++i) {
      // Builds the corner order AddBox expects. Corner 5 has bits 0 and 2 set, so its signs are
      // (0.5, -0.5, 0.5), and a size of (10, 2, 10) puts it at (5, -1, 5) in local space.
      const Vec3 sign((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
      c[i] = s.transform().TransformPoint(sign * s.size);
    }
    geom.AddBox(c, true);
    ++surfaces;
  }
  if (surfaces == 0) {
    Log::Warning("Navigation mesh is empty: no active NavMeshSurface could be baked");
    Clear();
    return false;
  }

  std::vector<Vec3> bottom(kCylinderSides), top(kCylinderSides);
  for (const auto& ref : m.engine.FindObjectsOfType<NavMeshObstacle>()) {
    if (!Active(ref)) continue;
    const NavMeshObstacle& o = *ref;
    if (std::string e = o.Validate(); !e.empty()) {
      Log::Error("NavMeshObstacle on '" + o.gameObject().path() + "' is left out of the navigation mesh: " + e);
      continue;
    }
    const Transform& t = o.transform();
    if (o.shape == NavMeshObstacleShape::Box) {
      Vec3 c[8];
      for (int i = 0; i < 8; ++i) {
        const Vec3 sign((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        c[i] = t.TransformPoint(o.center + sign * o.size);
      }
      geom.AddBox(c, false);
    } else {
      // The polygon's edges lie outside the circle, so the whole cylinder is cut.
      const float r = o.radius / std::cos(math::kPi / kCylinderSides);
      for (int i = 0; i < kCylinderSides; ++i) {
        const float a = 2 * math::kPi * i / kCylinderSides;
        const Vec3 ring(r * std::cos(a), 0, r * std::sin(a));
        // The transform is applied to each finished corner, so the object's rotation and scale
        // shape the prism, and both rings use the same angle so that their corners pair up.
        bottom[i] = t.TransformPoint(o.center + ring - Vec3(0, o.height / 2, 0));
        top[i] = t.TransformPoint(o.center + ring + Vec3(0, o.height / 2, 0));
      }
      geom.AddPrism(bottom, top);
    }
  }

  nav::BakeResult baked = nav::Bake(geom, settings);
  if (!baked.error.empty()) {
    Log::Error("Navigation mesh was not built: " + baked.error);
    Clear();
    return false;
  }

  // Drops the old mesh only now that new tiles are ready. Agents remain listed and rejoin in
  // RebuildCrowd.
  Clear();
  // Tiles get just enough bits for the grid and polygons the rest. A 3 by 2 grid needs 3 bits for
  // its 6 tiles, leaving 19 bits or 524288 polygons per tile.
  int tileBits = 0, polyBits = 0;
  while ((1 << tileBits) < baked.tilesX * baked.tilesZ) ++tileBits;
  // The 22 must equal kRefBits in the baker, which has already refused grids that would not fit.
  polyBits = 22 - tileBits;
  dtNavMeshParams params{};
  // Origin and tile size must be the ones used for baking, as Detour uses them to find the tile
  // under a position.
  dtVcopy(params.orig, &baked.origin.x);
  params.tileWidth = params.tileHeight = baked.tileWorldSize;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  m.mesh = dtAllocNavMesh();
  if (!m.mesh || dtStatusFailed(m.mesh->init(&params))) {
    Log::Error("Navigation mesh was not built: Detour refused the mesh layout");
    Clear();
    return false;
  }
  for (auto& tile : baked.tiles) {
    // With DT_TILE_FREE_DATA the mesh owns the block once addTile succeeds. Hence release comes
    // after it: a refused tile still belongs to TileData, and an accepted one must not be freed
    // twice.
    if (dtStatusFailed(m.mesh->addTile(tile.data(), tile.size(), DT_TILE_FREE_DATA, 0, nullptr))) {
      Log::Error("Navigation mesh was not built: Detour refused a tile");
      Clear();
      return false;
    }
    tile.release();
    ++m.tiles;
  }
  for (int i = 0; i < m.mesh->getMaxTiles(); ++i) {
    // The cast picks the const overload of getTile, the public one. Slots without a header are
    // unused.
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(m.mesh)->getTile(i);
    if (tile && tile->header) m.polys += tile->header->polyCount;
  }
  m.query = dtAllocNavMeshQuery();
  if (!m.query || dtStatusFailed(m.query->init(m.mesh, kQueryNodes))) {
    Log::Error("Navigation mesh was not built: no memory for the path search");
    Clear();
    return false;
  }
  m.RebuildCrowd(m.crowdCapacity);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Log::Info("Navigation mesh built: " + std::to_string(m.tiles) + " tiles, " + std::to_string(m.polys) + " polygons in " +
            std::to_string(static_cast<int>(ms)) + " ms");
  return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them and pulls it into straight
// corners. Every early return leaves the path invalid and empty, as Clear has run first.
bool NavWorld::CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path) {
  Impl& m = *impl_;
  path.Clear();
  if (!m.query) return false;
  // Only the first query on a path sizes its buffers; later ones reuse them.
  if (path.polys_.size() < kMaxPathPolys) {
    path.polys_.resize(kMaxPathPolys);
    path.points_.resize(kMaxPathPolys * 3);
    path.flags_.resize(kMaxPathPolys);
    path.refs_.resize(kMaxPathPolys);
    path.corners_.reserve(kMaxPathPolys);
  }
  const dtQueryFilter filter = m.Filter(areaMask);
  dtPolyRef startRef, endRef;
  Vec3 start, end;
  if (!m.Nearest(from, kSnapExtents, filter, startRef, start)) return false;
  if (!m.Nearest(to, kSnapExtents, filter, endRef, end)) return false;
  auto* polys = reinterpret_cast<dtPolyRef*>(path.polys_.data());
  int n = 0;
  const dtStatus st = m.query->findPath(startRef, endRef, &start.x, &end.x, &filter, polys, &n, kMaxPathPolys);
  if (dtStatusFailed(st) || n == 0) return false;
  // The last polygon is checked as well as the status, so a chain that ends short of the goal for
  // any reason counts as partial.
  const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[n - 1] != endRef;
  // A partial path ends at the reachable point nearest the target.
  if (partial) m.query->closestPointOnPoly(polys[n - 1], &to.x, &end.x, nullptr);
  int count = 0;
  const dtStatus sst = m.query->findStraightPath(&start.x, &end.x, polys, n, path.points_.data(), path.flags_.data(),
                                                 reinterpret_cast<dtPolyRef*>(path.refs_.data()), &count, kMaxPathPolys);
  if (dtStatusFailed(sst) || count == 0) return false;
  for (int i = 0; i < count; ++i)
    path.corners_.emplace_back(path.points_[i * 3], path.points_[i * 3 + 1], path.points_[i * 3 + 2]);
  path.status_ = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  return true;
}

bool NavWorld::SetAreaCost(int area, float cost) {
  if (area < 0 || area >= DT_MAX_AREAS || !std::isfinite(cost) || !(cost > 0)) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Navigation: area cost %g for area %d refused (areas 0 to %d, costs above 0)", cost,
                  area, DT_MAX_AREAS - 1);
    Log::Warning(buf);
    return false;
  }
  impl_->areaCosts[area] = cost;
  // Queries copy the costs on each call, but the crowd keeps a filter of its own that has to be
  // updated.
  if (impl_->crowd) impl_->ApplyCosts(*impl_->crowd->getEditableFilter(0));
  return true;
}

float NavWorld::GetAreaCost(int area) const {
  // A bad index gives 0, a cost that SetAreaCost refuses.
  return area >= 0 && area < DT_MAX_AREAS ? impl_->areaCosts[area] : 0.0f;
}

bool NavWorld::SamplePosition(const Vec3& point, float maxDistance, Vec3& hit, int areaMask) {
  if (!(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
  const float ext[3] = {maxDistance, maxDistance, maxDistance};
  dtPolyRef ref;
  Vec3 found;
  if (!impl_->Nearest(point, ext, impl_->Filter(areaMask), ref, found)) return false;
  // The search box reaches further at its corners than maxDistance, up to 1.73 m for 1 m, so the
  // real distance is checked. The caller's hit is written only on success.
  if (math::Distance(found, point) > maxDistance) return false;
  hit = found;
  return true;
}

// Uses the same reach as AddToCrowd, RequestMove and CalculatePath, so they agree on what counts
// as near the mesh.
bool NavWorld::Snap(const Vec3& point, Vec3& hit, int areaMask) {
  dtPolyRef ref;
  return impl_->Nearest(point, kSnapExtents, impl_->Filter(areaMask), ref, hit);
}

// ---- agents -------------------------------------------------------------------------------------

void NavWorld::Register(NavMeshAgent& agent) {
  auto& list = impl_->agents;
  if (std::find(list.begin(), list.end(), &agent) != list.end()) return;
  // Listed before it is added: if the crowd is full, the rebuild takes its agents from this list
  // and would miss one not yet in it.
  list.push_back(&agent);
  impl_->AddToCrowd(agent);
}

void NavWorld::Unregister(NavMeshAgent& agent) {
  impl_->RemoveFromCrowd(agent);
  std::erase(impl_->agents, &agent);
}

bool NavWorld::RequestDestination(NavMeshAgent& a, const Vec3& target) {
  if (!Finite(target)) {
    Log::Warning("NavMeshAgent on '" + a.gameObject().path() + "': destination " + Describe(target) + " is not a point");
    return false;
  }
  if (!built()) {
    // With no mesh to snap to, the raw point is kept; RequestMove snaps it once a crowd exists.
    a.destination_ = target;
    a.hasDestination_ = true;
    a.arrived_ = false;
    return true;
  }
  Vec3 snapped;
  if (!Snap(target, snapped)) return false;
  const dtCrowdAgent* ag = impl_->AgentOf(a);
  // An enabled agent off the mesh is refused, whereas a disabled one has no slot, passes this test
  // and has its destination kept for later.
  if (ag && ag->state == DT_CROWDAGENT_STATE_INVALID) {
    Log::Warning("NavMeshAgent on '" + a.gameObject().path() + "' is not on the navigation mesh; SetDestination ignored");
    return false;
  }
  a.destination_ = snapped;
  a.hasDestination_ = true;
  a.arrived_ = false;
  if (ag) impl_->RequestMove(a);
  return true;
}

// The flags are cleared even for an agent outside the crowd, so a destination kept while it was
// disabled is dropped too.
void NavWorld::ResetPath(NavMeshAgent& a) {
  a.hasDestination_ = false;
  a.arrived_ = false;
  if (impl_->AgentOf(a)) impl_->crowd->resetMoveTarget(a.crowdIndex_);
}

bool NavWorld::Warp(NavMeshAgent& a, const Vec3& position) {
  if (!Finite(position)) {
    Log::Warning("NavMeshAgent on '" + a.gameObject().path() + "': warp target " + Describe(position) + " is not a point");
    return false;
  }
  Vec3 to = position;
  if (built() && !Snap(position, to)) {
    Log::Warning("NavMeshAgent on '" + a.gameObject().path() + "': no navigation mesh near " + Describe(position) +
                 "; warp refused");
    return false;
  }
  a.transform().SetPosition(to);
  // Without this the next Step would take the warp for a move by code and add the agent a second
  // time.
  a.placed_ = a.transform().position();
  // Leaving and rejoining puts the agent in the crowd at the new place and plans its destination
  // afresh. A disabled agent has only its object moved.
  if (a.crowdIndex_ >= 0) {
    impl_->RemoveFromCrowd(a);
    impl_->AddToCrowd(a);
  }
  return true;
}

float NavWorld::RemainingDistance(const NavMeshAgent& a) const {
  if (!a.hasDestination_) return 0;
  const dtCrowdAgent* ag = impl_->AgentOf(a);
  // Infinity keeps a test such as remainingDistance() < 1 from passing before there is a path to
  // measure.
  if (!ag || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() == 0)
    return std::numeric_limits<float>::infinity();
  return impl_->Remaining(a, *ag);
}

bool NavWorld::PathPending(const NavMeshAgent& a) const {
  const dtCrowdAgent* ag = impl_->AgentOf(a);
  if (!ag) return false;
  // The stages between a request and its finished path. A failed request is not pending, and
  // neither is an agent without a slot.
  return ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING || ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavWorld::HasPath(const NavMeshAgent& a) const {
  const dtCrowdAgent* ag = impl_->AgentOf(a);
  return a.hasDestination_ && ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0;
}

NavMeshPathStatus NavWorld::PathStatus(const NavMeshAgent& a) const {
  if (!HasPath(a)) return NavMeshPathStatus::PathInvalid;
  // HasPath is true only if AgentOf found a slot, so the pointer is not null here.
  return impl_->AgentOf(a)->partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

Vec3 NavWorld::Velocity(const NavMeshAgent& a) const {
  const dtCrowdAgent* ag = impl_->AgentOf(a);
  if (!ag || ag->state != DT_CROWDAGENT_STATE_WALKING) return Vec3(0);
  return Vec3(ag->vel[0], ag->vel[1], ag->vel[2]);
}

bool NavWorld::OnMesh(const NavMeshAgent& a) const {
  const dtCrowdAgent* ag = impl_->AgentOf(a);
  return ag && ag->state == DT_CROWDAGENT_STATE_WALKING;
}

void NavWorld::OnSceneLoaded() {
  bool any = false;
  // Looking first spares scenes without navigation the warning Build gives for an empty mesh;
  // Clear then drops the mesh of the scene before.
  for (const auto& s : impl_->engine.FindObjectsOfType<NavMeshSurface>()) any |= Active(s);
  if (any) Build();
  else Clear();
}

void NavWorld::Input() {
  const float dt = impl_->engine.time().deltaTime;
  // Paused: the crowd's collision step would still push agents, so nothing runs.
  if (!impl_->crowd || !(dt > 0)) return;
  impl_->Step(dt);
}

}  // namespace engine
