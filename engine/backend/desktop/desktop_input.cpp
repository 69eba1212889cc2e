#include "engine/backend/desktop/desktop_input.h"

#include "engine/input/input.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_stick.h"
#include "engine/render/overlay.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine::desktop {

namespace {

// The overlay as it stands, laid out for the window the pointer is in (its boxes scale with the
// window, so this matches what was drawn into the drawable).
std::vector<OverlayQuad> OverlayNow(Engine& engine, Vec2 windowSize) {
  return Overlay::Get(engine).Collect(static_cast<int>(std::lround(windowSize.x)),
                                     static_cast<int>(std::lround(windowSize.y)));
}

// The game's key codes for the keys it asks about.
int KeyCodeOf(int sdlKey) {
  switch (sdlKey) {
    case SDLK_q: return 113;
    case SDLK_p: return 112;
    case SDLK_h: return 104;
    default: return 0;
  }
}

}  // namespace

// The immediate-mode GUI's button under a point in window pixels of the engine's screen (origin
// top-left), as the last pass laid it out, shown inside its area; the last one drawn is on top.
namespace {
const GuiItem* GuiButtonAt(Vec2 p) {
  const GuiItem* hit = nullptr;
  for (const GuiItem* item : Gui::lastPass().All(GuiKind::Button)) {
    const bool inClip = item->clip.width <= 0 || item->clip.height <= 0 || item->clip.Contains(p);
    if (inClip && item->rect.Contains(p)) hit = item;
  }
  return hit;
}
}  // namespace

Vec2 DesktopInput::ToScreen(const Engine& engine, Vec2 w, Vec2 size) const {
  const float sw = static_cast<float>(engine.screenWidth()), sh = static_cast<float>(engine.screenHeight());
  const float x = size.x > 0 ? w.x * sw / size.x : w.x;
  const float y = size.y > 0 ? w.y * sh / size.y : w.y;
  return {x, sh - y};
}

void DesktopInput::DragTo(const Pointer& pointer, Vec2 p) {
  Slider* s = pointer.dragging.Get();
  if (!s) return;
  auto ui = s->GetComponent<UiRect>();
  if (!ui) return;
  const Rect r = ui->screenRect();
  const bool across = r.width >= r.height;
  const float t = across ? (r.width > 0 ? (p.x - r.x) / r.width : 0) : (r.height > 0 ? (p.y - r.y) / r.height : 0);
  const float clamped = std::fmin(1.0f, std::fmax(0.0f, t));
  UiSystem::Drag(pointer.dragging, s->minValue() + (s->maxValue() - s->minValue()) * clamped);
}

void DesktopInput::Steer(const Pointer& pointer, Vec2 p) {
  TouchStick* stick = pointer.stick.Get();
  if (!stick) return;
  auto ui = stick->GetComponent<UiRect>();
  if (!ui) return;
  const Rect r = ui->screenRect();
  stick->Hold(p, r.center(), std::min(r.width, r.height) * 0.5f);
}

bool DesktopInput::StickHeld() const {
  return std::any_of(pointers_.begin(), pointers_.end(), [](const auto& p) {
    const TouchStick* s = p.second.stick.Get();
    return s && s->held();
  });
}

void DesktopInput::PointerDown(Engine& engine, Vec2 windowPoint, Vec2 windowSize, int64_t id) {
  // A second down with no up between (an up lost with the focus) starts afresh, clicking nothing.
  if (auto it = pointers_.find(id); it != pointers_.end()) {
    const Pointer lost = std::move(it->second);
    pointers_.erase(it);
    LetGo(lost);
  }
  Pointer& pointer = pointers_[id];
  // A test ad covers the app: what lies under it is not touched.
  const std::vector<OverlayQuad> quads = OverlayNow(engine, windowSize);
  if (const OverlayQuad* q = OverlayQuadAt(quads, windowPoint.x, windowPoint.y)) {
    pointer.overlay = true;
    pointer.overlayLabel = q->label;
    return;
  }
  const Vec2 p = ToScreen(engine, windowPoint, windowSize);
  // The immediate-mode GUI draws over the canvases, so it is first to take a tap.
  if (const GuiItem* g = GuiButtonAt({p.x, engine.screenHeight() - p.y})) {
    pointer.guiPress = g->label;
    return;
  }
  if ((pointer.pressed = UiSystem::ButtonAt(p))) return;
  // An on-screen key with no button of its own is held while the pointer is down on it.
  if ((pointer.held = UiSystem::TappedAt<TouchButton>(p))) {
    pointer.held->Press();
    return;
  }
  if (auto stick = UiSystem::TappedAt<TouchStick>(p)) {
    // A second finger on a stick already held does not take it over.
    if (!stick->held()) {
      pointer.stick = stick;
      Steer(pointer, p);
    }
    return;
  }
  pointer.dragging = UiSystem::TappedAt<Slider>(p);
  DragTo(pointer, p);
}

void DesktopInput::PointerMove(Engine& engine, Vec2 windowPoint, Vec2 windowSize, int64_t id) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  const Pointer& pointer = it->second;
  if (pointer.dragging) DragTo(pointer, ToScreen(engine, windowPoint, windowSize));
  if (pointer.stick) Steer(pointer, ToScreen(engine, windowPoint, windowSize));
}

void DesktopInput::PointerUp(Engine& engine, Vec2 windowPoint, Vec2 windowSize, int64_t id) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  const Pointer pointer = std::move(it->second);
  pointers_.erase(it);
  if (pointer.overlay) {
    const std::vector<OverlayQuad> quads = OverlayNow(engine, windowSize);
    const OverlayQuad* q = OverlayQuadAt(quads, windowPoint.x, windowPoint.y);
    if (q && q->label == pointer.overlayLabel && q->onClick) q->onClick();
    return;
  }
  const Vec2 p = ToScreen(engine, windowPoint, windowSize);
  LetGo(pointer);
  if (pointer.dragging) DragTo(pointer, p);
  // A press dragged off its button and let go elsewhere is no click.
  if (pointer.pressed && UiSystem::ButtonAt(p) == pointer.pressed) UiSystem::Click(pointer.pressed);
  if (!pointer.guiPress.empty()) {
    const GuiItem* g = GuiButtonAt({p.x, engine.screenHeight() - p.y});
    if (g && g->label == pointer.guiPress) Gui::PressButton(pointer.guiPress);
  }
}

void DesktopInput::LetGo(const Pointer& pointer) {
  if (TouchButton* t = pointer.held.Get()) t->Release();
  if (TouchStick* s = pointer.stick.Get(); s && s->held()) {
    s->Release();
    // Keys still down take the stick back.
    if (left_ || right_ || up_ || down_) SteerByKeys();
  }
}

std::vector<const Button*> DesktopInput::pressed() const {
  std::vector<const Button*> out;
  for (const auto& [id, pointer] : pointers_)
    if (const Button* b = pointer.pressed.Get()) out.push_back(b);
  return out;
}

Ref<Button> DesktopInput::PauseButton(Engine& engine) {
  for (const auto& b : engine.FindObjectsOfType<Button>()) {
    if (!b->usable()) continue;
    for (const Binding& binding : b->onClick.bindings())
      if (binding.method == "Pause" && binding.type && binding.type->name == "UIManager") return b;
  }
  return {};
}

void DesktopInput::Key(Engine& engine, int sdlKey, bool down) {
  switch (sdlKey) {
    case SDLK_a: case SDLK_LEFT: left_ = down; break;
    case SDLK_d: case SDLK_RIGHT: right_ = down; break;
    case SDLK_w: case SDLK_UP: up_ = down; break;
    case SDLK_s: case SDLK_DOWN: down_ = down; break;
    case SDLK_ESCAPE:
      // Out of focus a full-screen ad is up (or another app): the key is not the game's.
      if (down && engine.focused())
        if (auto pause = PauseButton(engine)) UiSystem::Click(pause);
      return;
    default:
      if (const int code = KeyCodeOf(sdlKey)) {
        if (down) Input::PressKey(code);
        else Input::ReleaseKey(code);
      }
      return;
  }
  // A stick held on screen steers alone: the keys take over when it is let go.
  if (!StickHeld()) SteerByKeys();
}

void DesktopInput::AfterEvents() {
  if ((left_ || right_ || up_ || down_) && !StickHeld()) SteerByKeys();
}

void DesktopInput::SteerByKeys() {
  Vec2 stick{static_cast<float>(right_) - static_cast<float>(left_),
             static_cast<float>(up_) - static_cast<float>(down_)};
  const float length = std::sqrt(stick.x * stick.x + stick.y * stick.y);
  if (length > 1) stick = stick / length;
  Input::SetStick(stick);
}

bool DesktopInput::Handle(Engine& engine, const SDL_Event& e, Vec2 size) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as finger events too; their copies as mouse events are skipped.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      if (const Vec2 p{static_cast<float>(e.button.x), static_cast<float>(e.button.y)}; e.type == SDL_MOUSEBUTTONDOWN)
        PointerDown(engine, p, size, kMouse);
      else
        PointerUp(engine, p, size, kMouse);
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        PointerMove(engine, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}, size, kMouse);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are 0..1 across the window.
      const Vec2 p{e.tfinger.x * size.x, e.tfinger.y * size.y};
      const int64_t finger = e.tfinger.fingerId;
      if (e.type == SDL_FINGERDOWN) PointerDown(engine, p, size, finger);
      else if (e.type == SDL_FINGERUP) PointerUp(engine, p, size, finger);
      else PointerMove(engine, p, size, finger);
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) return true;
      Key(engine, e.key.keysym.sym, e.type == SDL_KEYDOWN);
      return true;
    default:
      return false;
  }
}

}  // namespace engine::desktop
