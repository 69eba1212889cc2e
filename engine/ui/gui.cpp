/*
 * Lays out immediate-mode widgets as they are called and records each one in a pass, published
 * when the pass ends. The facade checks sizes, finds the running engine's context and forwards to
 * it; the context keeps a stack of open groups whose cursors decide where the next child goes.
 * Closing a horizontal or vertical group makes its children's total size one child of the group
 * around it. Presses go from pending to armed at the input step, buttons use them up during
 * layout, and the end of the pass drops the rest. Scroll content measured in one pass limits
 * scroll positions in the next.
 */
#include "engine/ui/gui.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The screen size is refreshed on each call, but the root group copies it as its clip only when it
// is created, so a resize in the middle of a pass reaches the root in the next one.
GuiContext& Ctx() {
  if (Engine::HasCurrent()) {
    Engine& e = Engine::Current();
    if (auto* ui = e.system<UiSystem>()) {
      ui->gui().SetScreen({0, 0, static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())});
      return ui->gui();
    }
  }
  // Drawing with no engine is a slip, not a reason to stop: it goes to a context nobody reads.
  static GuiContext orphan;
  Log::Error("Gui: no engine with UI is running; the call draws nothing");
  return orphan;
}

const char* BeginName(GuiKind k) {
  switch (k) {
    case GuiKind::Area: return "BeginArea";
    case GuiKind::ScrollView: return "BeginScrollView";
    case GuiKind::Horizontal: return "BeginHorizontal";
    case GuiKind::Vertical: return "BeginVertical";
    default: return GuiKindName(k);
  }
}

bool UsableSize(float v) { return std::isfinite(v) && v >= 0; }

}  // namespace

const char* GuiKindName(GuiKind k) {
  switch (k) {
    case GuiKind::Area: return "Area";
    case GuiKind::ScrollView: return "ScrollView";
    case GuiKind::Horizontal: return "Horizontal";
    case GuiKind::Vertical: return "Vertical";
    case GuiKind::Button: return "Button";
    case GuiKind::Label: return "Label";
    case GuiKind::Space: return "Space";
  }
  return "?";
}

// ---- the pass ---------------------------------------------------------------------------------

const GuiItem* GuiPass::Find(GuiKind kind, std::string_view label) const {
  // The result points into items, so one taken from the last pass must not be kept beyond the next
  // EndPass, which replaces that pass.
  for (const auto& i : items)
    if (i.kind == kind && (label.empty() || i.label == label)) return &i;
  return nullptr;
}

std::vector<const GuiItem*> GuiPass::All(GuiKind kind) const {
  std::vector<const GuiItem*> out;
  for (const auto& i : items)
    if (i.kind == kind) out.push_back(&i);
  return out;
}

// ---- the context ------------------------------------------------------------------------------

GuiContext::Group& GuiContext::Top() {
  // The root is made on first use. It has no record in the pass, hence SIZE_MAX; EndGroup and
  // EndPass both stop before closing it, so that index is not looked up.
  if (stack_.empty()) stack_.push_back({GuiKind::Vertical, SIZE_MAX, {0, 0}, {0, 0}, {0, 0}, screen_});
  return stack_.back();
}

Vec2 GuiContext::ContentOrigin() const {
  // Rows and columns are skipped: an area begun inside a row is placed from the enclosing area or
  // scroll view, not from the row's cursor. A scroll view's origin already includes its scroll, so
  // areas inside it move with it.
  for (auto g = stack_.rbegin(); g != stack_.rend(); ++g)
    if (g->kind == GuiKind::Area || g->kind == GuiKind::ScrollView) return g->origin;
  return {0, 0};
}

size_t GuiContext::Record(GuiKind kind, std::string_view label, Rect rect, const GuiStyle* style) {
  Group& top = Top();
  // The root is left out of the depth, so a top-level item has depth 0. Groups are recorded before
  // they are pushed and so don't count themselves.
  GuiItem item{kind, std::string(label), rect, top.clip, static_cast<int>(stack_.size()) - 1, {}};
  if (style) item.style = *style;
  current_.items.push_back(std::move(item));
  return current_.items.size() - 1;
}

Rect GuiContext::Place(Vec2 size) {
  Group& g = Top();
  // In a row, children of 40 x 20 and 60 x 30 land at x offsets 0 and 40 and give an extent of 100
  // x 30; in a column the same two give 60 x 50.
  const Rect r{g.cursor.x, g.cursor.y, size.x, size.y};
  if (g.kind == GuiKind::Horizontal) {
    g.cursor.x += size.x;
    g.extent = {g.extent.x + size.x, std::max(g.extent.y, size.y)};
  } else {
    g.cursor.y += size.y;
    g.extent = {std::max(g.extent.x, size.x), g.extent.y + size.y};
  }
  return r;
}

Vec2 GuiContext::HeldScroll(Vec2 scroll, Vec2 view) const {
  Vec2 s{std::isfinite(scroll.x) ? std::max(scroll.x, 0.0f) : 0.0f, std::isfinite(scroll.y) ? std::max(scroll.y, 0.0f) : 0.0f};
  // scrollViews_ is the index the next scroll view will get, so views are matched between passes
  // by order. Content 300 high in a view 100 high leaves 200 of room, so a scroll of 250 becomes
  // 200. A view with no counterpart in the last pass gets only the lower bound of 0.
  if (scrollViews_ < lastContent_.size()) {
    const Vec2 room = glm::max(lastContent_[scrollViews_] - view, Vec2(0, 0));
    s = glm::min(s, room);
  }
  return s;
}

void GuiContext::BeginGroup(GuiKind kind, const char* call, Rect area, Vec2 scroll) {
  // Not to be read after a push_back below, which may move the groups in memory.
  Group& parent = Top();
  const Rect clip = parent.clip;
  switch (kind) {
    case GuiKind::Area: {
      const Vec2 base = ContentOrigin();
      const Rect r{base.x + area.x, base.y + area.y, area.width, area.height};
      const size_t i = Record(kind, {}, r);
      stack_.push_back({kind, i, r.min(), r.min(), {0, 0}, r});
      break;
    }
    case GuiKind::ScrollView: {
      // The view's size is known up front, so it takes its room in the parent here and not in
      // Close. Only the content shifts: a view at y 100 scrolled by 30 starts its content at y 70.
      const Rect view = Place(area.size());
      const size_t i = Record(kind, {}, view);
      const Vec2 origin = view.min() - scroll;
      stack_.push_back({kind, i, origin, origin, {0, 0}, view, scrollViews_++});
      break;
    }
    default: {
      // The size is not known until the children are laid out, so the record starts empty and the
      // parent's cursor stays put; Close fills in both.
      const Vec2 at = parent.cursor;
      const size_t i = Record(kind, {}, {at.x, at.y, 0, 0});
      stack_.push_back({kind, i, at, at, {0, 0}, clip});
      break;
    }
  }
}

void GuiContext::EndGroup(GuiKind kind, const char* call) {
  if (stack_.size() <= 1) {
    Log::Error(std::string("Gui::") + call + ": no group is open; ignored");
    return;
  }
  // A mismatched end leaves the stack as it is: EndVertical inside an open row closes nothing, and
  // the row still waits for its own end.
  if (stack_.back().kind != kind) {
    Log::Error(std::string("Gui::") + call + ": the innermost open group was made by " + BeginName(stack_.back().kind) +
               "; ignored");
    return;
  }
  Close();
}

void GuiContext::Close() {
  // Copied because the pop destroys it. The pop must come first, so that Place below moves the
  // parent's cursor and not the closing group's own.
  const Group g = stack_.back();
  stack_.pop_back();
  GuiItem& item = current_.items[g.item];
  switch (g.kind) {
    case GuiKind::Area: break;  // placed where it was asked for; takes no room in its parent
    case GuiKind::ScrollView:
      item.contentSize = g.extent;
      // A nested scroll view closes before the one around it, so index 1 can arrive before index
      // 0.
      if (content_.size() <= g.scrollIndex) content_.resize(g.scrollIndex + 1);
      content_[g.scrollIndex] = g.extent;
      break;
    default:
      item.rect = {g.origin.x, g.origin.y, g.extent.x, g.extent.y};
      Place(g.extent);
      break;
  }
}

bool GuiContext::TakePress(std::string_view label) {
  auto it = std::find(armed_.begin(), armed_.end(), label);
  if (it == armed_.end()) return false;
  // One entry goes per button, so two presses of the same label work two buttons with that label
  // in one pass.
  armed_.erase(it);
  return true;
}

void GuiContext::ArmPresses() {
  armed_.insert(armed_.end(), pendingPresses.begin(), pendingPresses.end());
  pendingPresses.clear();
}

void GuiContext::EndPass(Rect screen) {
  screen_ = screen;
  // Open groups must close before current_ and content_ are moved out, since Close writes sizes
  // into both.
  if (stack_.size() > 1) {
    std::string open;
    for (size_t i = 1; i < stack_.size(); ++i) open += std::string(i > 1 ? ", " : "") + BeginName(stack_[i].kind);
    Log::Error("Gui: " + std::to_string(stack_.size() - 1) + " group(s) left open at the end of the pass (" + open +
               "); closed there");
    while (stack_.size() > 1) Close();
  }
  for (const auto& label : armed_)
    Log::Warning("Gui::PressButton: no button labelled '" + label + "' was laid out in the pass; the press is dropped");
  armed_.clear();
  last_ = std::move(current_);
  current_ = {};
  // With the root gone, the next call to Top starts again at the top-left corner, clipped to the
  // new screen.
  stack_.clear();
  lastContent_ = std::move(content_);
  content_.clear();
  scrollViews_ = 0;
}

// ---- the facade ---------------------------------------------------------------------------------

void Gui::BeginArea(const Rect& area) {
  Rect r = area;
  if (!UsableSize(r.width) || !UsableSize(r.height) || !std::isfinite(r.x) || !std::isfinite(r.y)) {
    Log::Error("Gui::BeginArea: the rect is not a finite rect of positive size; an empty one is used");
    // The group still opens with an empty rect, so the matching EndArea finds it.
    r = {};
  }
  Ctx().BeginGroup(GuiKind::Area, "BeginArea", r);
}
void Gui::EndArea() { Ctx().EndGroup(GuiKind::Area, "EndArea"); }

Vec2 Gui::BeginScrollView(Vec2 scrollPosition, float width, float height) {
  GuiContext& c = Ctx();
  if (!UsableSize(width) || !UsableSize(height)) {
    Log::Error("Gui::BeginScrollView: the view's size (" + std::to_string(width) + " x " + std::to_string(height) +
               ") is not a size; an empty view is used");
    width = height = 0;
  }
  // Must come before BeginGroup, which advances the scroll view count that HeldScroll reads.
  const Vec2 held = c.HeldScroll(scrollPosition, {width, height});
  c.BeginGroup(GuiKind::ScrollView, "BeginScrollView", {0, 0, width, height}, held);
  return held;
}
void Gui::EndScrollView() { Ctx().EndGroup(GuiKind::ScrollView, "EndScrollView"); }

void Gui::BeginHorizontal() { Ctx().BeginGroup(GuiKind::Horizontal, "BeginHorizontal"); }
void Gui::EndHorizontal() { Ctx().EndGroup(GuiKind::Horizontal, "EndHorizontal"); }
void Gui::BeginVertical() { Ctx().BeginGroup(GuiKind::Vertical, "BeginVertical"); }
void Gui::EndVertical() { Ctx().EndGroup(GuiKind::Vertical, "EndVertical"); }

bool Gui::Button(std::string_view label, float width, float height) {
  GuiContext& c = Ctx();
  const GuiStyle style = c.skin.button;
  if (!UsableSize(width) || !UsableSize(height)) {
    Log::Error("Gui::Button '" + std::string(label) + "': the size (" + std::to_string(width) + " x " +
               std::to_string(height) + ") is not a size; the label's size is used");
    width = height = 0;
  }
  // Room round the label, as a drawn button has.
  const Vec2 fit = MeasureText(label, style.fontSize) + Vec2(16, 8);
  // Each side falls back on its own: at font size 14 a one-line button given only a width of 100
  // is 100 x 25.5, the height being 17.5 for the line plus 8.
  const Rect r = c.Place({width > 0 ? width : fit.x, height > 0 ? height : fit.y});
  const size_t i = c.Record(GuiKind::Button, label, r, &style);
  const bool clicked = c.TakePress(label);
  c.item(i).clicked = clicked;
  return clicked;
}

void Gui::Space(float pixels) {
  GuiContext& c = Ctx();
  if (!UsableSize(pixels)) {
    Log::Error("Gui::Space: " + std::to_string(pixels) + " is not a number of pixels; no space is added");
    pixels = 0;
  }
  // Space runs along the group: across in a horizontal one, down otherwise.
  const Rect r = c.Place(c.inHorizontal() ? Vec2(pixels, 0) : Vec2(0, pixels));
  c.Record(GuiKind::Space, {}, r);
}

void Gui::Label(std::string_view text) {
  GuiContext& c = Ctx();
  const GuiStyle style = c.skin.label;
  const Rect r = c.Place(MeasureText(text, style.fontSize));
  c.Record(GuiKind::Label, text, r, &style);
}

// Items copy their style when laid out, so a change to the skin affects only widgets called after
// it.
GuiSkin& Gui::skin() { return Ctx().skin; }

void Gui::PressButton(std::string label) { Ctx().pendingPresses.push_back(std::move(label)); }

const GuiPass& Gui::lastPass() { return Ctx().lastPass(); }

Vec2 Gui::MeasureText(std::string_view text, int fontSize) {
  // "Hi\nabc" at size 14 has a widest line of 3 glyphs and 2 lines, giving 21 x 35. Empty text
  // still takes one line's height.
  const float size = static_cast<float>(std::max(fontSize, 1));
  size_t lines = 1, glyphs = 0, widest = 0;
  for (unsigned char ch : text) {
    if (ch == '\n') {
      ++lines;
      glyphs = 0;
    } else if ((ch & 0xC0) != 0x80) {  // UTF-8 continuation bytes are part of the glyph before
      widest = std::max(widest, ++glyphs);
    }
  }
  return {static_cast<float>(widest) * size * 0.5f, static_cast<float>(lines) * size * 1.25f};
}

}  // namespace engine
