#pragma once
// A screen rectangle in pixels: a corner and a size.
#include "engine/math/math.h"

#include <ostream>

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Closed at the low edges and open at the high ones, so that rects side by side share no point.
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }

  friend bool operator==(const Rect&, const Rect&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{x " << r.x << ", y " << r.y << ", w " << r.width << ", h " << r.height << "}";
  }
};

}  // namespace engine
