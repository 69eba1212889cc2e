/*
 * Turns boxes and prisms into Detour navigation tiles. Bake checks the settings, converts them to
 * cell counts, sorts the triangles into a grid of tiles and lets several threads run BakeTile over
 * that grid. The threads share one read-only Job, a counter that deals out tile numbers and a
 * single error text. Once they have been joined, the non-empty tiles are gathered and checked
 * against the room in Detour's polygon references.
 */
#include "engine/nav/nav_bake.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace engine::nav {

// ---- geometry -------------------------------------------------------------------------------

void BakeGeometry::AddBox(const Vec3 (&c)[8], bool isGround) {
  // Corners are numbered by the bits given in the header, and each face is wound so that its
  // normal points outwards. The first face is the top: from corner 2 (0,1,0) the edges to 6
  // (0,1,1) and 7 (1,1,1) are (0,0,1) and (1,0,1), whose cross product is (0,1,0), straight up.
  static constexpr int kQuads[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {1, 3, 7, 5}, {0, 4, 6, 2}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  // A mirroring transform turns the faces inside out; wind them back so the top stays walkable.
  const bool mirrored = glm::dot(glm::cross(c[1] - c[0], c[2] - c[0]), c[4] - c[0]) < 0;
  // Shapes share one vertex list, so this shape's indices are shifted by the number of vertices
  // already there.
  const int base = static_cast<int>(verts.size());
  for (const Vec3& v : c) verts.push_back(v);
  auto tri = [&](int a, int b, int d) {
    if (mirrored) std::swap(b, d);
    tris.insert(tris.end(), {base + a, base + b, base + d});
    ground.push_back(isGround ? 1 : 0);
  };
  for (const auto& q : kQuads) {
    tri(q[0], q[1], q[2]);
    tri(q[0], q[2], q[3]);
  }
  if (isGround) {
    Vec3 lo = c[0], hi = c[0];
    for (const Vec3& v : c) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    // The first ground box replaces the bounds, as the zero defaults would otherwise pull the
    // world origin into them. Blocking boxes do not widen them, so an obstacle beyond the ground
    // adds no tiles.
    groundMin = hasGround ? glm::min(groundMin, lo) : lo;
    groundMax = hasGround ? glm::max(groundMax, hi) : hi;
    hasGround = true;
  }
}

// Each side takes two triangles and each end a fan from its first corner. Rings of 12 corners give
// 24 side and 20 end triangles, 44 in all. If the rings differ in size, the surplus corners are
// dropped; fewer than three corners add nothing.
void BakeGeometry::AddPrism(const std::vector<Vec3>& bottom, const std::vector<Vec3>& top) {
  // Blocking triangles: their winding does not matter.
  const int n = static_cast<int>(std::min(bottom.size(), top.size()));
  if (n < 3) return;
  // The bottom ring starts at b0 and the top ring at b0 + n, so adding n to a bottom index gives
  // the corner above it.
  const int b0 = static_cast<int>(verts.size());
  verts.insert(verts.end(), bottom.begin(), bottom.begin() + n);
  verts.insert(verts.end(), top.begin(), top.begin() + n);
  auto tri = [&](int a, int b, int c) {
    tris.insert(tris.end(), {a, b, c});
    ground.push_back(0);
  };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    tri(b0 + i, b0 + n + i, b0 + n + j);
    tri(b0 + i, b0 + n + j, b0 + j);
  }
  for (int i = 1; i + 1 < n; ++i) {
    tri(b0, b0 + i, b0 + i + 1);
    tri(b0 + n, b0 + n + i + 1, b0 + n + i);
  }
}

// Frees the tile held so far before taking over the other's. The source's pointer is cleared so
// that two destructors do not free the same block; its size is left alone, so test data(), not
// size(), for emptiness.
TileData& TileData::operator=(TileData&& o) noexcept {
  if (this != &o) {
    if (data_) dtFree(data_);
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
  }
  return *this;
}

TileData::~TileData() {
  if (data_) dtFree(data_);
}

// ---- settings -------------------------------------------------------------------------------

namespace {

bool Finite(float v) { return std::isfinite(v); }

// A format with a single placeholder leaves b unused. Integers passed here become doubles, so the
// formats use %g for them as well.
std::string Format(const char* fmt, double a, double b = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Detour packs tile, polygon and salt into 32 bits and wants at least 10 for the salt.
constexpr int kRefBits = 22;
// The number of bits needed to number v things: 5 gives 3, because 4 is too few and 8 is enough. A
// value of 1 or less gives 0.
int Log2Ceil(int v) {
  int bits = 0;
  while ((1 << bits) < v) ++bits;
  return bits;
}

}  // namespace

// Returns the first rule broken, or an empty string. NaN would slip through the plain comparisons,
// hence the Finite test ahead of them. The agent-size check comes last because it divides by cell
// sizes that must already be known to be above zero.
std::string ValidateSettings(const BakeSettings& s) {
  if (!Finite(s.cellSize) || s.cellSize < 0.01f) return Format("cellSize %g must be at least 0.01", s.cellSize);
  if (!Finite(s.cellHeight) || s.cellHeight < 0.01f) return Format("cellHeight %g must be at least 0.01", s.cellHeight);
  if (!Finite(s.agentRadius) || s.agentRadius < 0) return Format("agentRadius %g must not be negative", s.agentRadius);
  if (!Finite(s.agentHeight) || s.agentHeight <= 0) return Format("agentHeight %g must be above 0", s.agentHeight);
  if (!Finite(s.agentMaxClimb) || s.agentMaxClimb < 0) return Format("agentMaxClimb %g must not be negative", s.agentMaxClimb);
  if (!Finite(s.agentMaxSlope) || s.agentMaxSlope < 0 || s.agentMaxSlope >= 90)
    return Format("agentMaxSlope %g must be from 0 up to (not including) 90 degrees", s.agentMaxSlope);
  if (s.tileSize < 16 || s.tileSize > 1024) return Format("tileSize %g must be from 16 to 1024 cells", s.tileSize);
  if (s.agentRadius / s.cellSize > 255 || s.agentHeight / s.cellHeight > 255 || s.agentMaxClimb / s.cellHeight > 255)
    return "the agent is too large for the cell size (at most 255 cells)";
  return {};
}

// ---- tiles ------------------------------------------------------------------------------------

namespace {

// Keeps the first error Recast reports.
class Context : public rcContext {
 public:
  // Passing true switches logging on; without it Recast's messages would not reach doLog.
  Context() : rcContext(true) {}
  // The worker reads this after each tile: text here means failure, while an empty tile without
  // text just had nothing to walk on.
  std::string error;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int) override {
    if (category == RC_LOG_ERROR && error.empty()) error = msg;
  }
};

// What the workers share. Bake fills it before the first thread starts and it is only read from
// then on, so it needs no lock. The geometry and settings are references and must outlive the job.
struct Job {
  Job(const BakeGeometry& g, const BakeSettings& bs) : geom(g), s(bs) {}
  const BakeGeometry& geom;
  const BakeSettings& s;
  rcConfig base{};
  Vec3 origin{0};
  float tileWorld = 0;
  int tilesX = 0, tilesZ = 0;
  std::vector<uint8_t> areas;                 // per triangle
  std::vector<std::vector<int>> tileTris;     // per tile: triangles touching it with its border
};

// Frees a Recast object on every way out of BakeTile. Copying is deleted because two owners would
// free it twice. The pointer may be null after a failed allocation, so it is tested before the
// object is used.
template <typename T, void (*Free)(T*)>
struct Owned {
  T* p;
  explicit Owned(T* q) : p(q) {}
  ~Owned() {
    if (p) Free(p);
  }
  Owned(const Owned&) = delete;
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
};

// Bakes one tile; empty data for a tile with nothing walkable, or an error.
TileData BakeTile(const Job& job, int tx, int tz, Context& ctx, int& polyCount) {
  // Set before the first return, so an empty or failed tile counts no polygons.
  polyCount = 0;
  // A copy of its own, as the bounds differ per tile and the other workers read job.base.
  rcConfig cfg = job.base;
  // The tile is voxelized with a border on every side, so that erosion and regions at its edge
  // take account of what lies next door. With the default settings the border is 5 cells or 1.25 m
  // and a tile is 16 m, so tile 1 of a grid starting at x = 0 covers 14.75 to 33.25.
  const float border = cfg.borderSize * cfg.cs;
  cfg.bmin[0] = job.origin.x + tx * job.tileWorld - border;
  cfg.bmin[2] = job.origin.z + tz * job.tileWorld - border;
  cfg.bmax[0] = job.origin.x + (tx + 1) * job.tileWorld + border;
  cfg.bmax[2] = job.origin.z + (tz + 1) * job.tileWorld + border;

  const auto& tris = job.tileTris[tz * job.tilesX + tx];
  bool anyGround = false;
  // A tile touched only by blocking or too steep triangles can hold no mesh, so the voxel work is
  // skipped.
  for (int t : tris) anyGround |= job.areas[t] != RC_NULL_AREA;
  if (!anyGround) return {};

  Owned<rcHeightfield, rcFreeHeightField> hf(rcAllocHeightfield());
  if (!hf.p || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return {};
  const auto& v = job.geom.verts;
  for (int t : tris) {
    const int* idx = &job.geom.tris[t * 3];
    // Blocking triangles are drawn as well, with the null area, so that their spans take up the
    // room an agent would need.
    if (!rcRasterizeTriangle(&ctx, &v[idx[0]].x, &v[idx[1]].x, &v[idx[2]].x, job.areas[t], *hf, cfg.walkableClimb))
      return {};
  }
  // Low hanging obstacles are not let through: a short obstacle still blocks.
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  // Drops ground with too little headroom: a 2 m agent at cellHeight 0.2 needs 10 free cells above
  // the span.
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) return {};
  // Pulls the walkable area back from walls and drops by the agent's radius, so path searches can
  // treat the agent as a point. It has to come before the regions, which are built from what is
  // left.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return {};
  // Layer partitioning: fewer polygons around obstacles than watershed, and quicker path searches.
  if (!rcBuildLayerRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea)) return {};

  Owned<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
  if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return {};
  // Nothing left after erosion is a normal outcome, so the tile is empty without an error.
  if (cset->nconts == 0) return {};
  Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return {};
  if (pmesh->npolys == 0) return {};
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return {};

  // One area; its flag is the area's bit, so an area mask is an include-flags filter.
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Read before the area is overwritten. Recast's walkable marker becomes area 0, the index of
    // NavMesh::WalkableArea, and flag 1 is bit 0 of an area mask.
    const bool walkable = pmesh->areas[i] == RC_WALKABLE_AREA;
    pmesh->areas[i] = 0;
    pmesh->flags[i] = walkable ? 1 : 0;
  }
  // Vertex indices are 16 bits wide. Testing here gives a message that says what to change, where
  // Detour would just fail.
  if (pmesh->nverts >= 0xffff) {
    ctx.error = "a tile has too many vertices; lower tileSize";
    return {};
  }

  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  // Detour wants these three in world units, whereas cfg holds them in cells.
  p.walkableHeight = job.s.agentHeight;
  p.walkableRadius = job.s.agentRadius;
  p.walkableClimb = job.s.agentMaxClimb;
  p.tileX = tx;
  // Detour's second tile coordinate is the grid's z.
  p.tileY = tz;
  p.tileLayer = 0;
  rcVcopy(p.bmin, pmesh->bmin);
  // Polygon vertices are stored as cell offsets from bmin, so lowering bmin lowers them all.
  // Detail vertices are world positions and have to be lowered one by one in the loop below; doing
  // only one of the two would pull the surfaces apart.
  p.bmin[1] -= cfg.ch * 0.5f;
  for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[i * 3 + 1] -= cfg.ch * 0.5f;
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) {
    ctx.error = "Detour could not make a tile";
    return {};
  }
  polyCount = pmesh->npolys;
  // Ownership of Detour's block passes to the TileData here.
  return TileData(data, size);
}

}  // namespace

BakeResult Bake(const BakeGeometry& geom, const BakeSettings& s) {
  BakeResult out;
  if (std::string e = ValidateSettings(s); !e.empty()) {
    out.error = e;
    return out;
  }
  if (!geom.hasGround) {
    out.error = "there is no walkable surface";
    return out;
  }

  Job job(geom, s);
  rcConfig& cfg = job.base;
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Height and radius round up and climb rounds down, so rounding does not grant an agent room or
  // steps it lacks. A radius of 0.6 in cells of 0.25 is 2.4 and becomes 3; a climb of 0.5 at
  // cellHeight 0.2 is 2.5 and becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 2.0f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = s.tileSize;
  // The border must be wider than the erosion, which eats inwards from the edge of the voxel
  // field. The default radius of 2 cells gives a border of 5 and a field of 64 + 10 = 74 cells a
  // side.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = s.cellSize * 6;
  cfg.detailSampleMaxError = s.cellHeight;

  // Room above the highest ground for the agent's head, so overhangs are seen.
  const Vec3 lo = geom.groundMin - Vec3(0, 1, 0);
  const Vec3 hi = geom.groundMax + Vec3(0, s.agentHeight + 1, 0);
  // The height includes the margins added above, 4 m for a 2 m agent. At cellHeight 0.2 the limit
  // is 1600 m.
  if ((hi.y - lo.y) / s.cellHeight > 8000) {
    out.error = Format("the ground spans %g m in height, too much for cellHeight %g", hi.y - lo.y, s.cellHeight);
    return out;
  }
  // Span tops are rounded up to whole cells; with round heights half way up a cell, and the
  // result lowered by half a cell, the mesh lies within half a cell of the ground.
  cfg.bmin[1] = std::floor(lo.y) - s.cellHeight * 0.5f;
  cfg.bmax[1] = hi.y;
  job.origin = lo;
  job.tileWorld = s.tileSize * s.cellSize;
  const double tilesX = std::ceil((hi.x - lo.x) / job.tileWorld), tilesZ = std::ceil((hi.z - lo.z) / job.tileWorld);
  // Compared as doubles, before the casts to int, so that a huge count cannot overflow.
  if (tilesX * tilesZ > (1 << 16)) {
    out.error = Format("the ground needs %g tiles, more than 65536; raise cellSize or tileSize", tilesX * tilesZ);
    return out;
  }
  // Ground with no extent along an axis would give zero tiles there.
  job.tilesX = std::max(1, static_cast<int>(tilesX));
  job.tilesZ = std::max(1, static_cast<int>(tilesZ));

  const int triCount = static_cast<int>(geom.tris.size() / 3);
  job.areas.resize(triCount);
  // A unit normal's y is the cosine of the slope. With 45 degrees the limit is 0.707: a 30 degree
  // ramp has 0.866 and may be walked on, while a box's upright sides have 0 and its underside -1.
  const float walkableY = std::cos(s.agentMaxSlope * math::kDeg2Rad);
  job.tileTris.resize(static_cast<size_t>(job.tilesX) * job.tilesZ);
  const float border = cfg.borderSize * cfg.cs;
  for (int t = 0; t < triCount; ++t) {
    const Vec3& a = geom.verts[geom.tris[t * 3]];
    const Vec3& b = geom.verts[geom.tris[t * 3 + 1]];
    const Vec3& c = geom.verts[geom.tris[t * 3 + 2]];
    const Vec3 n = math::Normalize(glm::cross(b - a, c - a));
    job.areas[t] = geom.ground[t] && n.y > walkableY ? RC_WALKABLE_AREA : RC_NULL_AREA;
    const Vec3 tmin = glm::min(a, glm::min(b, c)), tmax = glm::max(a, glm::max(b, c));
    // The triangle still has its entry in areas, which is indexed by triangle number, but goes
    // into no tile.
    if (tmax.y < lo.y || tmin.y > hi.y) continue;
    // The triangle is widened by the border, so tiles that see it only in their margin receive it
    // too. With 16 m tiles and a 1.25 m border, one spanning x 14.8 to 15 reaches 16.25 and is
    // listed in tile 1 as well as tile 0. Outside the grid the range comes out empty.
    const int x0 = std::max(0, static_cast<int>(std::floor((tmin.x - border - lo.x) / job.tileWorld)));
    const int x1 = std::min(job.tilesX - 1, static_cast<int>(std::floor((tmax.x + border - lo.x) / job.tileWorld)));
    const int z0 = std::max(0, static_cast<int>(std::floor((tmin.z - border - lo.z) / job.tileWorld)));
    const int z1 = std::min(job.tilesZ - 1, static_cast<int>(std::floor((tmax.z + border - lo.z) / job.tileWorld)));
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) job.tileTris[z * job.tilesX + x].push_back(t);
  }

  const int tileCount = job.tilesX * job.tilesZ;
  // Sized before the threads start, so each worker writes only to the elements of its own tile and
  // no lock is needed.
  std::vector<TileData> baked(tileCount);
  std::vector<int> polys(tileCount, 0);
  std::atomic<int> next{0};
  std::mutex errorMutex;
  std::string error;
  // Takes tile numbers from the counter until they run out. Number 7 in a grid 3 tiles wide is x =
  // 1, z = 2.
  auto worker = [&] {
    Context ctx;
    for (int i = next++; i < tileCount; i = next++) {
      // An exception leaving a thread's function would end the program, so it becomes an error
      // text.
      try {
        baked[i] = BakeTile(job, i % job.tilesX, i / job.tilesX, ctx, polys[i]);
      } catch (const std::exception& e) {
        ctx.error = e.what();
      }
      if (!ctx.error.empty()) {
        std::lock_guard lock(errorMutex);
        if (error.empty()) error = ctx.error;
        // Moves the counter to its end, so the other workers stop after the tile they are on.
        next = tileCount;
      }
    }
  };
  // hardware_concurrency may return 0, which the clamp raises to 1. The calling thread works too,
  // so the pool gets one thread fewer.
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::min(8, tileCount));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  if (!error.empty()) {
    out.error = "Recast failed: " + error;
    return out;
  }

  out.origin = job.origin;
  out.tileWorldSize = job.tileWorld;
  out.tilesX = job.tilesX;
  out.tilesZ = job.tilesZ;
  for (int i = 0; i < tileCount; ++i) {
    out.maxPolysPerTile = std::max(out.maxPolysPerTile, polys[i]);
    // A tile's grid position is stored inside its data, so leaving out the empty ones loses
    // nothing.
    if (baked[i].data()) out.tiles.push_back(std::move(baked[i]));
  }
  // NavWorld::Build gives the tiles their bits and the polygons the rest, so both must fit
  // together. For example, 100 tiles need 7 bits and 300 polygons need 9, 16 of the 22.
  if (Log2Ceil(tileCount) + Log2Ceil(std::max(out.maxPolysPerTile, 1)) > kRefBits) {
    out.tiles.clear();
    out.error = Format("%g tiles of up to %g polygons do not fit Detour's references; raise tileSize or cellSize",
                       tileCount, out.maxPolysPerTile);
  }
  return out;
}

}  // namespace engine::nav
