#pragma once
// The baker: world-space boxes and prisms in, navigation tiles out as opaque blobs that the
// navigation system hands to its mesh. Tiles are baked in parallel.
#include "engine/math/math.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class NavMeshSurface;
}

namespace engine::nav {

struct BakeSettings {
  float cellSize = 0.25f;
  float cellHeight = 0.2f;
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45.0f;
  int tileSize = 64;
};

// Triangles wound so that the cross product of (b - a) and (c - a) points out of the solid.
struct BakeGeometry {
  std::vector<Vec3> verts;
  std::vector<int> tris;        // three per triangle
  std::vector<uint8_t> ground;  // per triangle: 1 may be walked on (slope permitting), 0 blocks
  Vec3 groundMin{0}, groundMax{0};
  bool hasGround = false;

  // Corners indexed by bits: x = bit 0, y = bit 1, z = bit 2 (0 low, 1 high side in local space).
  void AddBox(const Vec3 (&corners)[8], bool isGround);
  // A closed prism from a bottom and a top ring of equal size, rings counter-clockwise seen from above.
  void AddPrism(const std::vector<Vec3>& bottom, const std::vector<Vec3>& top);
};

// Detour tile data; freed with the allocator it was made with unless released to a mesh.
class TileData {
 public:
  TileData() = default;
  TileData(unsigned char* data, int size) : data_(data), size_(size) {}
  TileData(TileData&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr; }
  TileData& operator=(TileData&& o) noexcept;
  ~TileData();
  unsigned char* release() {
    auto* d = data_;
    data_ = nullptr;
    return d;
  }
  unsigned char* data() const { return data_; }
  int size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  int size_ = 0;
};

struct BakeResult {
  std::string error;  // empty on success
  Vec3 origin{0};
  float tileWorldSize = 0;
  int tilesX = 0, tilesZ = 0;
  int maxPolysPerTile = 0;
  std::vector<TileData> tiles;  // non-empty tiles only
};

std::string ValidateSettings(const BakeSettings& s);
// The bake settings a surface gives in its fields.
BakeSettings SettingsOf(const NavMeshSurface& surface);
BakeResult Bake(const BakeGeometry& geometry, const BakeSettings& settings);

}  // namespace engine::nav
