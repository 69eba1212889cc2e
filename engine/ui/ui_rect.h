#pragma once
// Screen-space layout of the UI: a Canvas roots a tree of UiRects, each placed by anchors in its
// parent's rect. Rects are in screen pixels with the origin at the bottom-left corner and y up,
// as the anchors read ((0,0) is the bottom-left of the parent, (1,1) its top-right).
#include "engine/core/component.h"
#include "engine/ui/rect.h"

namespace engine {

// The root of a screen-space UI: it covers the whole screen, whatever UiRect its object has.
class Canvas : public Component {
  WH_COMPONENT(Canvas, Component)
  static void Reflect(TypeBuilder<Canvas>& t);
 public:
  int sortingOrder = 0;  // canvases draw in rising order
  static Rect ScreenRect();
};

class UiRect : public Component {
  WH_COMPONENT(UiRect, Component)
  static void Reflect(TypeBuilder<UiRect>& t);
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};  // the pivot's offset from the anchors' reference point
  Vec2 sizeDelta{100, 100};     // the size beyond the distance between the anchors

  // The rect in screen pixels, from the screen size and the parents' rects (the nearest parent
  // with a UiRect or a Canvas; none means the screen).
  Rect screenRect() const;
  // The same rect with the origin at the top-left and y down, as a window draws.
  Rect windowRect() const;
  bool Contains(Vec2 screenPoint) const { return screenRect().Contains(screenPoint); }

  // Placement of a child rect within a parent rect, with the anchoring above.
  static Rect Place(const Rect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition,
                    Vec2 sizeDelta);
};

// The rect a child of `object` is placed in.
Rect ParentRectOf(const GameObject& object);

}  // namespace engine
