#pragma once
// The immediate-mode GUI for components' OnGUI: areas, scroll views, horizontal and vertical
// groups, buttons, labels and space, laid out as they are called. Each call maps onto one of a
// desktop immediate-mode toolkit (a window or child region, a group or same-line run, a button,
// a text line, a dummy), which draws them later. Headless, every pass is recorded with its laid-out
// rects so tests read them, and a test presses a button by its label.
//
// Rects here are window pixels: the origin at the top-left of the screen, y down. Without an area,
// widgets stack down from the top-left corner. A pass is every call between two frames' render
// steps, OnGUI of all components in one frame.
#include "engine/math/math.h"
#include "engine/ui/rect.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct GuiStyle {
  int fontSize = 14;
  bool bold = false;
  Color textColor{1, 1, 1, 1};
};

// Shared by every component and kept from pass to pass.
struct GuiSkin {
  GuiStyle button;
  GuiStyle label;
};

enum class GuiKind { Area, ScrollView, Horizontal, Vertical, Button, Label, Space };
const char* GuiKindName(GuiKind k);

struct GuiItem {
  GuiKind kind;
  std::string label;  // a button's label or a label's text
  Rect rect;          // groups: the rect their content took; scroll views and areas: the view
  Rect clip;          // the area or scroll view it shows in (the screen at the top level)
  int depth = 0;      // open groups around it
  GuiStyle style;     // buttons and labels: the skin's style when laid out
  bool clicked = false;
  Vec2 contentSize{0, 0};  // scroll views: the size of what they hold
};

struct GuiPass {
  std::vector<GuiItem> items;  // in call order; a group comes before what it holds
  // The first item of this kind (with this label, when one is given); nullptr when none.
  const GuiItem* Find(GuiKind kind, std::string_view label = {}) const;
  std::vector<const GuiItem*> All(GuiKind kind) const;
};

struct Gui {
  static void BeginArea(const Rect& area);
  static void EndArea();
  // Returns the scroll position held within what the view held in the last pass.
  static Vec2 BeginScrollView(Vec2 scrollPosition, float width, float height);
  static void EndScrollView();
  static void BeginHorizontal();
  static void EndHorizontal();
  static void BeginVertical();
  static void EndVertical();
  // True in the pass it was clicked in. A size of 0 fits the label.
  static bool Button(std::string_view label, float width = 0, float height = 0);
  static void Space(float pixels);
  static void Label(std::string_view text);

  static GuiSkin& skin();

  // Headless: the first button with this label returns true in the next pass, once.
  static void PressButton(std::string label);
  // The last finished pass.
  static const GuiPass& lastPass();

  // Headless text measure: glyphs fontSize/2 wide, lines fontSize*5/4 high.
  static Vec2 MeasureText(std::string_view text, int fontSize);
};

// The state behind Gui for one engine; UiSystem owns it and ends a pass at each render step.
class GuiContext {
 public:
  void BeginGroup(GuiKind kind, const char* call, Rect area = {}, Vec2 scroll = {0, 0});
  void EndGroup(GuiKind kind, const char* call);
  Rect Place(Vec2 size);
  size_t Record(GuiKind kind, std::string_view label, Rect rect, const GuiStyle* style = nullptr);
  GuiItem& item(size_t i) { return current_.items[i]; }
  bool TakePress(std::string_view label);
  bool inHorizontal() { return Top().kind == GuiKind::Horizontal; }
  Vec2 HeldScroll(Vec2 scroll, Vec2 view) const;

  void ArmPresses();        // the input step: presses asked for before it take effect
  void EndPass(Rect screen);  // closes what was left open, then publishes the pass

  GuiSkin skin;
  std::vector<std::string> pendingPresses;
  const GuiPass& lastPass() const { return last_; }
  void SetScreen(Rect screen) { screen_ = screen; }

 private:
  struct Group {
    GuiKind kind;
    size_t item;       // its record in the pass
    Vec2 origin;       // where its content starts
    Vec2 cursor;       // where the next child goes
    Vec2 extent{0, 0};  // what its children took
    Rect clip;
    size_t scrollIndex = 0;  // scroll views: their place among this pass's scroll views
  };
  Group& Top();
  void Close();
  Vec2 ContentOrigin() const;

  Rect screen_{0, 0, 1920, 1080};
  std::vector<Group> stack_;  // [0]: the pass's root, a vertical run at the screen's top-left
  GuiPass current_, last_;
  std::vector<std::string> armed_;
  size_t scrollViews_ = 0;            // scroll views begun in this pass
  std::vector<Vec2> lastContent_;     // each scroll view's content size in the last pass
  std::vector<Vec2> content_;
};

}  // namespace engine
