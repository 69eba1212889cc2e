#pragma once
// Screen-space layout of the UI: a Canvas roots a tree of UiRects, each placed by anchors in its
// parent's rect. Rects are in screen pixels with the origin at the bottom-left corner and y up,
// as the anchors read ((0,0) is the bottom-left of the parent, (1,1) its top-right).
#include "engine/core/component.h"
#include "engine/ui/rect.h"

#include <vector>

namespace engine {

// The root of a screen-space UI: it covers the whole screen, whatever UiRect its object has.
class Canvas : public Component {
  WH_COMPONENT(Canvas, Component)
  static void Reflect(TypeBuilder<Canvas>& t);
 public:
  int sortingOrder = 0;  // canvases draw in rising order
  // The size the canvas is laid out for; zero lays it out in screen pixels. On another screen its
  // offsets, sizes and font sizes scale by the smaller of the two ratios, so a layout made for
  // 1280 x 720 keeps its proportions and stays on any screen, the anchors taking up the rest.
  Vec2 referenceResolution{0, 0};

  static Rect ScreenRect();
  // The scale of the canvas `object` lies in (1 outside any canvas or without a reference).
  static float ScaleOf(const GameObject& object);
  // The sorting order of the canvas `object` lies in (0 outside any).
  static int SortingOrderOf(const GameObject& object);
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

// The active rects of the running engine back to front, as the UI draws them and taps find
// them: canvases in their sorting order, within one the objects in scene order.
std::vector<Ref<UiRect>> UiRectsInDrawOrder();

}  // namespace engine
