// The immediate-mode GUI: presses by label, layout of groups, the shared skin, repairs.
#include "engine/ui/gui.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

// Draws whatever the test gives it, in its OnGUI.
class Drawer : public Behaviour {
  WH_COMPONENT(Drawer, Component)
 public:
  // Test lambdas often capture locals by reference, so no frame may run once those locals are
  // gone.
  std::function<void()> draw;
  void OnGUI() override {
    // Calling an empty std::function would throw, and draw is empty until Drawing assigns it.
    if (draw) draw();
  }
};
WH_REGISTER_COMPONENT(Drawer)

class Guis : public EngineTest {
 protected:
  Ref<Drawer> Drawing(std::function<void()> draw) {
    auto d = Make("Drawer").AddComponent<Drawer>();
    d->draw = std::move(draw);
    return d;
  }
  // Throws instead of returning null, so a missing item fails the test with its kind and label. It
  // looks only at the last pass, so call it again after running more frames.
  const GuiItem& Item(GuiKind kind, const std::string& label = {}) {
    const GuiItem* i = Gui::lastPass().Find(kind, label);
    if (!i) throw std::runtime_error(std::string("no ") + GuiKindName(kind) + " '" + label + "' in the last pass");
    return *i;
  }
};

TEST_F(Guis, ButtonPressedByLabelReturnsTrueInExactlyOnePass) {
  // Frame numbers are kept instead of a count, so a button that returned true twice in frame 2
  // would show up as {2, 2}.
  std::vector<uint64_t> craftFrames, otherFrames, secondCraftFrames;
  Drawing([&] {
    if (Gui::Button("Craft", 100, 30)) craftFrames.push_back(Time::frameCount());
    if (Gui::Button("Other", 100, 30)) otherFrames.push_back(Time::frameCount());
  });
  Drawing([&] {
    if (Gui::Button("Craft", 100, 30)) secondCraftFrames.push_back(Time::frameCount());
  });
  Frames(1);
  // Frame 1 is over by now, so the press waits for frame 2. Frames 3 and 4 then show that it does
  // not repeat.
  Gui::PressButton("Craft");
  Frames(3);
  EXPECT_THAT(craftFrames, ElementsAre(2u));
  EXPECT_TRUE(otherFrames.empty());
  EXPECT_TRUE(secondCraftFrames.empty()) << "one press is taken by the first button with the label";
}

TEST_F(Guis, PressForALabelNotLaidOutIsDroppedWithAWarning) {
  int clicks = 0;
  bool show = false;
  Drawing([&] {
    if (show && Gui::Button("Late")) ++clicks;
  });
  // Queued before any frame has run. Frame 1 lays out no such button and drops the press, so the
  // button that appears in frame 2 finds nothing waiting.
  Gui::PressButton("Late");
  Frames(1);
  EXPECT_TRUE(Logged(LogLevel::Warning, "no button labelled 'Late'"));
  show = true;
  Frames(1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(Guis, GroupsLayOutSideBySideAndStackedWithSpace) {
  Drawing([] {
    Gui::BeginArea({50, 60, 400, 300});
    Gui::BeginHorizontal();
    Gui::BeginVertical();
    Gui::Button("A", 100, 30);
    // Space runs along the innermost open group: here it moves B down to 60 + 30 + 10 = 100, while
    // the later Space(20) sits directly in the row and moves the second column right, to 50 + 120
    // + 20 = 190.
    Gui::Space(10);
    Gui::Button("B", 120, 30);
    Gui::EndVertical();
    Gui::Space(20);
    Gui::BeginVertical();
    Gui::Button("C", 80, 40);
    Gui::Button("D", 80, 40);
    Gui::EndVertical();
    Gui::EndHorizontal();
    Gui::Button("Below", 60, 20);
    Gui::EndArea();
  });
  Frames(1);
  EXPECT_EQ(Item(GuiKind::Button, "A").rect, (Rect{50, 60, 100, 30}));
  EXPECT_EQ(Item(GuiKind::Button, "B").rect, (Rect{50, 100, 120, 30}));
  // The first column is as wide as its widest button; the space follows it.
  EXPECT_EQ(Item(GuiKind::Button, "C").rect, (Rect{190, 60, 80, 40}));
  EXPECT_EQ(Item(GuiKind::Button, "D").rect, (Rect{190, 100, 80, 40}));
  // Width is 120 + 20 + 80 = 220. Height is that of the taller column, 80 against 30 + 10 + 30 =
  // 70, which puts "Below" at 60 + 80 = 140.
  EXPECT_EQ(Item(GuiKind::Horizontal).rect, (Rect{50, 60, 220, 80}));
  EXPECT_EQ(Item(GuiKind::Button, "Below").rect, (Rect{50, 140, 60, 20}));
  // Three groups enclose D: the area, the row and its column.
  EXPECT_EQ(Item(GuiKind::Button, "D").depth, 3);
  EXPECT_EQ(Item(GuiKind::Button, "D").clip, (Rect{50, 60, 400, 300}));
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Guis, ScrollViewOffsetsItsContentAndHoldsTheScrollWithinIt) {
  Vec2 scroll{0, 500};
  Drawing([&] {
    Gui::Label("Title");  // 5 glyphs at 14: 35 x 17.5
    // The returned value must be stored and passed back in, as it carries the corrected scroll
    // into the next pass.
    scroll = Gui::BeginScrollView(scroll, 200, 100);
    for (int i = 0; i < 5; ++i) Gui::Button("Row " + std::to_string(i), 200, 40);
    Gui::EndScrollView();
  });
  Frames(1);  // nothing known of the content yet: only held at zero from below
  EXPECT_EQ(scroll, Vec2(0, 500));
  // The second pass knows the content height of 5 x 40 = 200 from the first, so the scroll is held
  // at 200 - 100 = 100.
  Frames(1);
  EXPECT_EQ(scroll, Vec2(0, 100)) << "200 of content in a 100 high view";
  EXPECT_EQ(Item(GuiKind::ScrollView).rect, (Rect{0, 17.5f, 200, 100}));
  EXPECT_EQ(Item(GuiKind::ScrollView).contentSize, Vec2(200, 200));
  // Row 3 starts 3 x 40 = 120 into the content, so with the scroll of 100 it lands at 37.5. The
  // corrected scroll already applies in the pass that returns it.
  EXPECT_EQ(Item(GuiKind::Button, "Row 3").rect, (Rect{0, 17.5f + 120 - 100, 200, 40}));
  EXPECT_EQ(Item(GuiKind::Button, "Row 3").clip, Item(GuiKind::ScrollView).rect);
}

TEST_F(Guis, SkinStylePersistsAcrossPassesAndComponents) {
  bool styled = false;
  Drawing([&] {
    // The style is set in the first pass only, so finding it after the second proves that the skin
    // is not reset between passes.
    if (styled) return;
    Gui::skin().button.fontSize = 22;
    Gui::skin().button.bold = true;
    Gui::skin().button.textColor = Color{1, 0.5f, 0, 1};
    styled = true;
  });
  Drawing([] { Gui::Button("OK"); });
  Frames(2);
  const GuiItem& ok = Item(GuiKind::Button, "OK");
  EXPECT_EQ(ok.style.fontSize, 22);
  EXPECT_TRUE(ok.style.bold);
  EXPECT_EQ(ok.style.textColor, (Color{1, 0.5f, 0, 1}));
  // Fitted to its label at the skin's size: 2 glyphs of 11, a line of 27.5, and the padding.
  EXPECT_EQ(ok.rect, (Rect{0, 0, 22 + 16, 27.5f + 8}));
}

struct UnbalancedCase {
  const char* name;
  std::function<void()> draw;
  const char* error;
};
// GoogleTest finds this overload by argument type and prints the case's name; otherwise it would
// dump the struct's bytes.
void PrintTo(const UnbalancedCase& c, std::ostream* os) { *os << c.name; }
class GuiRepairs : public Guis, public testing::WithParamInterface<UnbalancedCase> {};

TEST_P(GuiRepairs, UnbalancedGroupsAreLoggedAndRepairedAtTheEndOfThePass) {
  bool broken = true;
  Drawing([&] {
    // The faulty calls run in the first pass only, ahead of a button that must still be laid out.
    if (broken) GetParam().draw();
    Gui::Button("After", 50, 20);
  });
  Frames(1);
  EXPECT_TRUE(Logged(LogLevel::Error, GetParam().error));
  // Only its presence is checked here, since its place in this pass depends on the groups left
  // open before it.
  ASSERT_NE(Gui::lastPass().Find(GuiKind::Button, "After"), nullptr);
  broken = false;
  Log::ClearCapture();
  Frames(1);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
  EXPECT_EQ(Item(GuiKind::Button, "After").rect, (Rect{0, 0, 50, 20})) << "the next pass starts clean";
  // Depth 0 shows that no group from the broken pass is still open.
  EXPECT_EQ(Item(GuiKind::Button, "After").depth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiRepairs,
    testing::Values(
        UnbalancedCase{"BeginLeftOpen", [] { Gui::BeginArea({10, 10, 100, 100}), Gui::BeginHorizontal(); },
                       "2 group(s) left open at the end of the pass (BeginArea, BeginHorizontal)"},
        UnbalancedCase{"EndWithoutBegin", [] { Gui::EndVertical(); }, "Gui::EndVertical: no group is open"},
        UnbalancedCase{"EndOfTheWrongKind", [] { Gui::BeginHorizontal(), Gui::EndScrollView(), Gui::EndHorizontal(); },
                       "Gui::EndScrollView: the innermost open group was made by BeginHorizontal"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Guis, BadSizesAreLoggedAndTheLayoutGoesOn) {
  Drawing([] {
    Gui::Button("Bad", -3, 10);
    Gui::Space(std::numeric_limits<float>::quiet_NaN());
    // The refused view still opens a group, so EndScrollView has something to close.
    Gui::BeginScrollView({}, -1, 5);
    Gui::EndScrollView();
    Gui::Button("Next", 10, 10);
  });
  Frames(1);
  EXPECT_TRUE(Logged(LogLevel::Error, "Gui::Button 'Bad': the size"));
  EXPECT_TRUE(Logged(LogLevel::Error, "Gui::Space: nan"));
  EXPECT_TRUE(Logged(LogLevel::Error, "Gui::BeginScrollView: the view's size"));
  // "Bad" fitted to its label: 3 glyphs of 7 and 16 of padding, a line of 17.5 and 8.
  EXPECT_EQ(Item(GuiKind::Button, "Bad").rect, (Rect{0, 0, 37, 25.5f}));
  // Next starts right where Bad ends, at 25.5, so neither the NaN space nor the refused view takes
  // up any height.
  EXPECT_EQ(Item(GuiKind::Button, "Next").rect, (Rect{0, 25.5f, 10, 10}));
}

}  // namespace
