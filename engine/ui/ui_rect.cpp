#include "engine/ui/ui_rect.h"

#include "engine/core/engine.h"

namespace engine {

WH_REGISTER_COMPONENT(Canvas)
void Canvas::Reflect(TypeBuilder<Canvas>& t) {
  WH_FIELDS(t, sortingOrder);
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
  const Vec2 lo = parent.min() + anchorMin * parent.size();
  const Vec2 hi = parent.min() + anchorMax * parent.size();
  const Vec2 size = (hi - lo) + sizeDelta;
  const Vec2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
  const Vec2 corner = pivotAt - size * pivot;
  return {corner.x, corner.y, size.x, size.y};
}

Rect ParentRectOf(const GameObject& object) {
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
  return Place(parent, anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta);
}

Rect UiRect::windowRect() const {
  const Rect r = screenRect();
  return {r.x, Canvas::ScreenRect().height - (r.y + r.height), r.width, r.height};
}

}  // namespace engine
