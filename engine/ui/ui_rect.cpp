/*
 * Works out UI rects on demand: each walks up its transform parents to the nearest UiRect or
 * Canvas and is placed in that rect by its anchors. Nothing is cached here, so a changed field,
 * parent or screen size shows at the next call. Offsets and sizes are scaled by the canvas before
 * placement, while anchors are fractions of the parent's actual pixels.
 */
#include "engine/ui/ui_rect.h"

#include "engine/core/engine.h"

#include <algorithm>

namespace engine {

WH_REGISTER_COMPONENT(Canvas)
void Canvas::Reflect(TypeBuilder<Canvas>& t) {
  WH_FIELDS(t, sortingOrder, referenceResolution);
}

namespace {
const Canvas* CanvasOf(const GameObject& object) {
  // The walk starts at the object itself, so with nested canvases the innermost one decides scale
  // and order.
  for (const Transform* t = &object.transform(); t; t = t->parent())
    if (auto c = t->gameObject().GetComponent<Canvas>()) return c.Get();
  return nullptr;
}
}  // namespace

float Canvas::ScaleOf(const GameObject& object) {
  const Canvas* c = CanvasOf(object);
  if (!c) return 1;
  const Vec2 ref = c->referenceResolution;
  // A reference that is no size (or not a number) lays out in plain pixels.
  if (!(ref.x > 0) || !(ref.y > 0)) return 1;
  const Rect screen = ScreenRect();
  if (!(screen.width > 0) || !(screen.height > 0)) return 1;
  // A 1280 x 720 reference on a 1920 x 1200 screen gives ratios 1.5 and 1.67, so the scale is 1.5.
  return std::min(screen.width / ref.x, screen.height / ref.y);
}

int Canvas::SortingOrderOf(const GameObject& object) {
  const Canvas* c = CanvasOf(object);
  return c ? c->sortingOrder : 0;
}

Rect Canvas::ScreenRect() {
  if (!Engine::HasCurrent()) return {};
  const Engine& e = Engine::Current();
  return {0, 0, static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())};
}

WH_REGISTER_COMPONENT(UiRect)
void UiRect::Reflect(TypeBuilder<UiRect>& t) {
  WH_FIELDS(t, anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta);
}

Rect UiRect::Place(const Rect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition,
                   Vec2 sizeDelta) {
  // In a parent 200 x 100 at the origin, anchors and pivot at 0.5, offset (10, 0) and size 50 x 20
  // put the pivot at (110, 50) and the corner at (85, 40).
  const Vec2 lo = parent.min() + anchorMin * parent.size();
  const Vec2 hi = parent.min() + anchorMax * parent.size();
  const Vec2 size = (hi - lo) + sizeDelta;
  const Vec2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
  const Vec2 corner = pivotAt - size * pivot;
  return {corner.x, corner.y, size.x, size.y};
}

Rect ParentRectOf(const GameObject& object) {
  // The canvas is asked first because it overrides a UiRect on the same object.
  if (object.GetComponent<Canvas>()) return Canvas::ScreenRect();
  if (auto r = object.GetComponent<UiRect>()) return r->screenRect();
  const Transform* up = object.transform().parent();
  return up ? ParentRectOf(up->gameObject()) : Canvas::ScreenRect();
}

Rect UiRect::screenRect() const {
  const GameObject& self = gameObject();
  if (self.GetComponent<Canvas>()) return Canvas::ScreenRect();
  const Transform* up = self.transform().parent();
  const Rect parent = up ? ParentRectOf(up->gameObject()) : Canvas::ScreenRect();
  const float scale = Canvas::ScaleOf(self);
  return Place(parent, anchorMin, anchorMax, pivot, anchoredPosition * scale, sizeDelta * scale);
}

Rect UiRect::windowRect() const {
  const Rect r = screenRect();
  // On a screen 1080 high, a rect at y 100 and 50 high gets y 930.
  return {r.x, Canvas::ScreenRect().height - (r.y + r.height), r.width, r.height};
}

std::vector<Ref<UiRect>> UiRectsInDrawOrder() {
  std::vector<Ref<UiRect>> rects;
  if (!Engine::HasCurrent()) return rects;
  for (auto& r : Engine::Current().FindObjectsOfType<UiRect>())
    if (r->isActiveAndEnabled()) rects.push_back(r);
  std::stable_sort(rects.begin(), rects.end(), [](const Ref<UiRect>& x, const Ref<UiRect>& y) {
    return Canvas::SortingOrderOf(x->gameObject()) < Canvas::SortingOrderOf(y->gameObject());
  });
  return rects;
}

}  // namespace engine
