// UI widgets: sliders, images, text, buttons, anchoring, and the UI event queue.
#include "engine/input/input.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "support/engine_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::EngineTest;

namespace {

// Checks how UI components hold values, fire events, log refusals and take their place on screen.
// Fixtures build small object trees in their member initialisers and attach listeners in SetUp;
// tests then act through setters, raw field writes, scene text or the UiSystem queue. Setters and
// direct clicks act at once, while queued clicks and drags wait for a Frames call, so the order of
// queueing, changing state and stepping matters. The anchoring tests share one canvas, panel and
// badge chain whose rects are worked out from parent to child.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A reflected component that counts its calls. The button fixture binds to it by the method name
// as text, so Ping has to stay listed in Reflect under the same name.
class Receiver : public Behaviour {
  WH_COMPONENT(Receiver, Component)
  static void Reflect(TypeBuilder<Receiver>& t);
 public:
  int pings = 0;
  void Ping() { ++pings; }
};
WH_REGISTER_COMPONENT(Receiver)
void Receiver::Reflect(TypeBuilder<Receiver>& t) {
  WH_METHODS(t, Ping);
}

// ---- Slider -----------------------------------------------------------------------------------

class Sliders : public EngineTest {
 protected:
  Ref<Slider> slider = Make("Volume").AddComponent<Slider>();
  std::vector<float> changes;
  void SetUp() override {
    slider->onValueChanged.AddListener([this](float v) { changes.push_back(v); });
  }
  // What a scene file does: writes the field with no setter in between.
  void WriteField(const char* name, float v) {
    *static_cast<float*>(Slider::StaticType().FindField(name)->address(slider.Get())) = v;
  }
};

// The maximum goes first because the default range ends at 1. With 50 in place 80 is held at 50,
// and with a minimum of 10 the -5 is held at 10. Raising the minimum fires nothing, as 50 already
// lies above it.
TEST_F(Sliders, ValueIsHeldWithinAMaximumSetBeforeIt) {
  slider->SetMaxValue(50);
  slider->SetValue(80);
  EXPECT_EQ(slider->value(), 50);
  slider->SetMinValue(10);
  slider->SetValue(-5);
  EXPECT_EQ(slider->value(), 10);
  EXPECT_THAT(changes, ElementsAre(50, 10));
}

// Narrowing the range changes the held value for good. The list is cleared first so that the event
// for 40 cannot hide whether the new maximum fired one itself.
TEST_F(Sliders, NewMaximumBelowTheValuePullsItDownAndFires) {
  slider->SetMaxValue(100);
  slider->SetValue(40);
  changes.clear();
  slider->SetMaxValue(30);
  EXPECT_EQ(slider->value(), 30);
  slider->SetMaxValue(100);  // raising it again gives nothing back
  EXPECT_EQ(slider->value(), 30);
  EXPECT_THAT(changes, ElementsAre(30));
}

// Notification depends on the held result, not on the number asked for: 7 turns 0.5 into 1 and
// fires, while 9 also ends at 1 and stays silent.
TEST_F(Sliders, ChangeEventFiresOnProgrammaticChangeOnly) {
  slider->SetValue(0.5f);
  slider->SetValue(0.5f);  // unchanged
  slider->SetValue(7);     // held at 1: a change
  slider->SetValue(9);     // held at 1 again: no change
  slider->SetMaxValue(2);  // the value stays within: no change
  slider->SetValueWithoutNotify(0.25f);
  EXPECT_THAT(changes, ElementsAre(0.5f, 1.0f));
  EXPECT_EQ(slider->value(), 0.25f);
}

// Ties go to the even neighbour, so 25.5 gives 26 but 24.5 gives 24, where rounding halves up
// would give 25. Switching whole numbers on accounts for the first 24 in the list.
TEST_F(Sliders, WholeNumbersRoundHalvesToEven) {
  slider->SetMaxValue(100);
  slider->SetValue(24.4f);
  slider->SetWholeNumbers(true);  // rounds the value it holds, and says so
  EXPECT_EQ(slider->value(), 24);
  slider->SetValue(25.5f);
  EXPECT_EQ(slider->value(), 26);
  slider->SetValue(24.5f);
  EXPECT_EQ(slider->value(), 24);
  EXPECT_THAT(changes, ElementsAre(24.4f, 24, 26, 24));
}

// A getter that merely clamped on reading would pass the first check and fail the second, because
// a maximum of 10 would uncover the raw 5. The held value has to be settled before the limit
// moves, and without an event, since readers saw 1 throughout.
TEST_F(Sliders, SceneValueOutsideTheRangeIsHeldBeforeAnyChange) {
  WriteField("value", 5);  // the range is 0..1
  EXPECT_EQ(slider->value(), 1);
  slider->SetMaxValue(10);  // must not bring back the 5 the scene wrote
  EXPECT_EQ(slider->value(), 1);
  EXPECT_THAT(changes, IsEmpty());
}

// Comparisons with NaN are false, so a plain range check can let it through. Both setters must
// keep the previous number and log an error naming the property.
TEST_F(Sliders, NonNumbersAreRefusedWithAnError) {
  slider->SetValue(0.5f);
  slider->SetValue(kNaN);
  slider->SetMaxValue(kNaN);
  EXPECT_EQ(slider->value(), 0.5f);
  EXPECT_EQ(slider->maxValue(), 1);
  EXPECT_TRUE(Logged(LogLevel::Error, "Slider.value"));
  EXPECT_TRUE(Logged(LogLevel::Error, "Slider.maxValue"));
}

// ---- Image, Text ------------------------------------------------------------------------------

struct FillCase {
  const char* name;
  float in, held;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
class ImageFill : public EngineTest, public testing::WithParamInterface<FillCase> {};

TEST_P(ImageFill, FillAmountIsHeldWithinZeroAndOne) {
  auto image = Make("Bar").AddComponent<Image>();
  image->SetFillAmount(GetParam().in);
  EXPECT_EQ(image->fillAmount(), GetParam().held);
  // Scene data bypasses the setter; the getter holds it all the same.
  *static_cast<float*>(Image::StaticType().FindField("fillAmount")->address(image.Get())) = GetParam().in;
  EXPECT_EQ(image->fillAmount(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFill,
                         testing::Values(FillCase{"BelowZeroIsZero", -0.5f, 0}, FillCase{"Zero", 0, 0},
                                         FillCase{"Quarter", 0.25f, 0.25f}, FillCase{"One", 1, 1},
                                         FillCase{"AboveOneIsOne", 1.5f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

using Images = EngineTest;

TEST_F(Images, FillAmountRefusesANonNumber) {
  auto image = Make("Bar").AddComponent<Image>();
  image->SetFillAmount(0.3f);
  image->SetFillAmount(kNaN);
  EXPECT_EQ(image->fillAmount(), 0.3f);
  EXPECT_TRUE(Logged(LogLevel::Error, "Image.fillAmount"));
}

struct MarkupCase {
  const char* name;
  const char* in;
  const char* plain;
};
void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.name; }
class RichText : public testing::TestWithParam<MarkupCase> {};

// Tags are judged one by one, not as pairs: in the malformed cases the opener stays as text while
// its closer still disappears. Colours of six and eight hex digits are accepted, the one with four
// is not.
TEST_P(RichText, SupportedMarkupIsStrippedAndTheRestShownAsWritten) {
  EXPECT_EQ(Text::StripRichText(GetParam().in), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RichText,
    testing::Values(MarkupCase{"BoldAndSize", "<b>Wood</b> x<size=20>3</size>", "Wood x3"},
                    MarkupCase{"ColourAndItalic", "<color=#FF8800>Hot</color> <i>now</i>", "Hot now"},
                    MarkupCase{"ColourWithAlpha", "<color=#11223344>alpha</color>", "alpha"},
                    MarkupCase{"Nested", "<b><i>nested</i></b>", "nested"},
                    MarkupCase{"UnderlineIsNotOurs", "<u>under</u>", "<u>under</u>"},
                    MarkupCase{"MalformedOpenerStays", "<size=big>x</size>", "<size=big>x"},
                    MarkupCase{"ShortColourStays", "<color=#FF88>x</color>", "<color=#FF88>x"},
                    MarkupCase{"LoneAnglesStay", "a < b > c", "a < b > c"},
                    MarkupCase{"UnclosedTagStays", "open <b", "open <b"},
                    MarkupCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

using Texts = EngineTest;

TEST_F(Texts, WithoutRichTextTheMarkupIsShown) {
  auto text = Make("Label").AddComponent<Text>();
  text->text = "<b>Bold</b>";
  EXPECT_EQ(text->plainText(), "Bold");
  text->richText = false;
  EXPECT_EQ(text->plainText(), "<b>Bold</b>");
}

// ---- Button -----------------------------------------------------------------------------------

class Buttons : public EngineTest {
 protected:
  GameObject& target = Make("Target");
  Ref<Receiver> receiver = target.AddComponent<Receiver>();
  Ref<Button> button = Make("Craft").AddComponent<Button>();
  int codeClicks = 0;
  void SetUp() override {
    // Pushed straight into the binding list, as opposed to the code listener on the next line. One
    // click raises both counters, and RemoveAllListeners may take away just the second kind.
    button->onClick.bindings().push_back(Binding{Ref<GameObject>(&target), &Receiver::StaticType(), "Ping", {}});
    button->onClick.AddListener([this] { ++codeClicks; });
  }
};

TEST_F(Buttons, ClickRunsBindingsAndListenersAndRemoveAllKeepsTheScenesBinding) {
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(receiver->pings, 1);
  EXPECT_EQ(codeClicks, 1);
  button->onClick.RemoveAllListeners();
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(receiver->pings, 2);
  EXPECT_EQ(codeClicks, 1);
}

TEST_F(Buttons, UnusableButtonsTakeNoClick) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"object inactive", [&] { button->gameObject().SetActive(false); }},
      {"component disabled", [&] { button->SetEnabled(false); }},
      {"not interactable", [&] { button->interactable = false; }},
  };
  for (const auto& [why, spoil] : ways) {
    // Everything is switched back on before each round, so a refusal can be put down to the one
    // setting that spoil changes.
    button->gameObject().SetActive(true);
    button->SetEnabled(true);
    button->interactable = true;
    spoil();
    EXPECT_FALSE(button->Click()) << why;
    UiSystem::Click(button);
    // Lets the queued click reach the button while it is still spoilt. Left waiting, it would run
    // under the next round's setting, or not at all after the last.
    Frames(1);
  }
  EXPECT_EQ(receiver->pings, 0);
  EXPECT_EQ(codeClicks, 0);
}

// The exception does not leave Click, which still returns true; its text goes to the error log.
// The binding and the counting listener from SetUp have both run by then.
TEST_F(Buttons, ThrowingListenerIsLoggedAndTheOthersStillRan) {
  button->onClick.AddListener([] { throw std::runtime_error("boom"); });
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(receiver->pings, 1);
  EXPECT_EQ(codeClicks, 1);
  EXPECT_TRUE(Logged(LogLevel::Error, "boom"));
}

// ---- ActiveSwitch --------------------------------------------------------------------------------

class Switches : public EngineTest {};

TEST_F(Switches, ButtonsOpenAPanelThatStartsOffAndCloseItAgain) {
  // Open's switch sits on Open but points at Panel, so the binding names Open as its object and
  // the panel is reached through target. Close is a child of the panel it switches off.
  LoadSceneText(R"({ "objects": [
    { "name": "Panel", "active": false, "components": [ { "component": "Button" } ] },
    { "name": "Open", "components": [ { "component": "ActiveSwitch", "target": "Panel" }, { "component": "Button",
        "onClick": [ { "object": "Open", "component": "ActiveSwitch", "method": "SetActive", "arg": true } ] } ] },
    { "name": "Close", "parent": "Panel", "components": [ { "component": "ActiveSwitch", "target": "Panel" },
        { "component": "Button",
          "onClick": [ { "object": "Panel/Close", "component": "ActiveSwitch", "method": "SetActive", "arg": false } ] } ] }
  ] })");
  Ref<GameObject> panel = engine().Find("Open")->GetComponent<ActiveSwitch>()->target;  // Find skips inactive objects
  ASSERT_TRUE(panel);
  ASSERT_TRUE(engine().Find("Open")->GetComponent<Button>()->Click());
  EXPECT_TRUE(panel->activeSelf());
  // The lookup by path works here because the first click made the panel active. This click then
  // switches off the button's own parent while its event is running.
  ASSERT_TRUE(engine().Find("Panel/Close")->GetComponent<Button>()->Click()) << "its own button closes it";
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

TEST_F(Switches, AnUnsetTargetIsLoggedAndNothingElseHappens) {
  Ref<ActiveSwitch> s = Make("Open").AddComponent<ActiveSwitch>();
  s->SetActive(true);
  EXPECT_TRUE(Logged(LogLevel::Error, "ActiveSwitch on 'Open' has no target to switch on"));
  EXPECT_TRUE(s->gameObject().activeSelf());
}

// ---- the UI event queue -----------------------------------------------------------------------

TEST_F(Buttons, QueuedClickRunsAtTheNextInputStepEvenWhenPaused) {
  engine().SetTimeScale(0);
  UiSystem::Click(button);
  EXPECT_EQ(codeClicks, 0);
  Frames(1);
  EXPECT_EQ(codeClicks, 1);
  EXPECT_EQ(receiver->pings, 1);
  Frames(1);
  EXPECT_EQ(codeClicks, 1);
}

// Within a frame the input is latched first and queued clicks run after it. A key pressed by a
// listener therefore misses the first frame and is seen in the second.
TEST_F(Buttons, KeyPressedByAClickShowsInTheNextFrame) {
  button->onClick.AddListener([] { Input::PressKey('p'); });
  UiSystem::Click(button);
  Frames(1);
  EXPECT_FALSE(Input::GetKeyDown('p')) << "the latch came before the click in that frame";
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown('p'));
}

// Two moments are covered: a button destroyed between queueing and its frame, whose click is
// dropped, and a button already gone at the call, which is logged at once without a frame.
TEST_F(Buttons, ClickOnAButtonDestroyedBeforeItsFrameIsDropped) {
  UiSystem::Click(button);
  engine::Destroy(button->gameObject());
  Frames(1);
  EXPECT_EQ(codeClicks, 0);
  UiSystem::Click(button);  // now gone at queue time
  EXPECT_TRUE(Logged(LogLevel::Error, "UiSystem::Click: the button is missing"));
}

// Drag takes a value in the slider's own units, not a fraction: with a maximum of 10, dragging to
// 4 gives 4. NaN is refused at the call, before any frame runs.
TEST_F(Sliders, QueuedDragMovesAUsableSliderOnly) {
  slider->SetMaxValue(10);
  UiSystem::Drag(slider, 4);
  Frames(1);
  EXPECT_EQ(slider->value(), 4);
  slider->interactable = false;
  UiSystem::Drag(slider, 8);
  Frames(1);
  EXPECT_EQ(slider->value(), 4);
  UiSystem::Drag(slider, kNaN);
  EXPECT_TRUE(Logged(LogLevel::Error, "UiSystem::Drag"));
  EXPECT_THAT(changes, ElementsAre(4));
}

// ---- anchoring --------------------------------------------------------------------------------

class Anchoring : public EngineTest {
 protected:
  GameObject& canvas = Make("Canvas");
  GameObject& panel = Child("Panel", canvas);
  GameObject& badge = Child("Badge", panel);
  Ref<UiRect> panelRect = panel.AddComponent<UiRect>();
  Ref<UiRect> badgeRect = badge.AddComponent<UiRect>();
  void SetUp() override {
    canvas.AddComponent<Canvas>();
    // Stretched over the screen, 10 pixels in from every edge.
    panelRect->anchorMin = {0, 0};
    panelRect->anchorMax = {1, 1};
    // With the anchors at opposite corners, sizeDelta is added to the parent's size: 1920 - 20 =
    // 1900. The default centred pivot splits the loss, 10 pixels on each side.
    panelRect->sizeDelta = {-20, -20};
    // Pinned by its top-right corner, 5 pixels in from the panel's top-right corner.
    badgeRect->anchorMin = badgeRect->anchorMax = badgeRect->pivot = {1, 1};
    badgeRect->anchoredPosition = {-5, -5};
    badgeRect->sizeDelta = {100, 50};
  }
  GameObject& Child(const char* name, GameObject& parent) {
    GameObject& g = Make(name);
    g.transform().SetParent(&parent.transform(), false);
    return g;
  }
};

// The panel's top-right corner is (1910, 1070); 5 pixels in is (1905, 1065), so a 100 x 50 badge
// with its pivot there starts at (1805, 1015). At 800 x 600 the panel corner is (790, 590), which
// moves the badge but keeps its size.
TEST_F(Anchoring, RectsFollowAnchorsThroughTheParentsAndTheScreenSize) {
  EXPECT_EQ(panelRect->screenRect(), (Rect{10, 10, 1900, 1060}));
  EXPECT_EQ(badgeRect->screenRect(), (Rect{1805, 1015, 100, 50}));
  // screenRect counts y up from the bottom, windowRect down from the top: 1080 - (1015 + 50) = 15.
  EXPECT_EQ(badgeRect->windowRect(), (Rect{1805, 15, 100, 50}));
  engine().SetScreenSize(800, 600);
  EXPECT_EQ(badgeRect->screenRect(), (Rect{685, 535, 100, 50}));
}

TEST_F(Anchoring, CentredRectWithAnOffsetPivot) {
  // The defaults anchor at the parent's centre; a pivot at the left edge puts the rect right of it.
  auto r = Child("Centred", canvas).AddComponent<UiRect>();
  r->pivot = {0, 0.5f};
  r->anchoredPosition = {20, 0};
  r->sizeDelta = {200, 40};
  // The pivot lands at (960 + 20, 540). It is the left edge, so x is 980, and half the height lies
  // below it, so y is 540 - 20 = 520.
  EXPECT_EQ(r->screenRect(), (Rect{980, 520, 200, 40}));
}

TEST_F(Anchoring, ATapGoesToTheTopmostTargetAndWorksItsNearestButton) {
  // The panel is a button; the badge, its child, lies over its top-right corner.
  auto panelButton = panel.AddComponent<Button>();
  const Vec2 onBadge{1850, 1040}, onPanel{100, 100};
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* target;
    const char* pressed;  // empty: none
  };
  // The rows build on each other: the image from the second is still there in the third, and the
  // last greys the button which the third added. Reordering them changes what each one tests.
  const Case cases[] = {
      {"a bare badge lets the tap through", [] {}, "Panel", "Panel"},
      {"an image on it is part of the panel's button", [&] { badge.AddComponent<Image>(); }, "Badge", "Panel"},
      {"a button of its own takes it", [&] { badge.AddComponent<Button>(); }, "Badge", "Badge"},
      {"a greyed one takes it and does nothing", [&] { badge.GetComponent<Button>()->interactable = false; }, "Badge", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const Ref<GameObject> target = UiSystem::TargetAt(onBadge);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name(), c.target);
    // ButtonAt starts from the object that takes the tap and looks up its parents. A greyed button
    // ends that search with null instead of passing the tap on to the panel.
    const Ref<Button> pressed = UiSystem::ButtonAt(onBadge);
    EXPECT_EQ(pressed ? pressed->name() : "", c.pressed);
    EXPECT_EQ(UiSystem::ButtonAt(onPanel), panelButton) << "away from the badge the panel is pressed";
  }
  EXPECT_FALSE(UiSystem::ButtonAt({5, 5})) << "off the panel";

  // A panel shown later over the whole screen keeps taps from what lies under it, by its
  // background; a text alone lets them through.
  GameObject& cover = Child("Cover", canvas);
  auto coverRect = cover.AddComponent<UiRect>();
  coverRect->anchorMin = {0, 0};
  coverRect->anchorMax = {1, 1};
  coverRect->sizeDelta = {0, 0};
  cover.AddComponent<Text>()->text = "Paused";
  EXPECT_EQ(UiSystem::ButtonAt(onPanel), panelButton) << "a text over it";
  auto background = cover.AddComponent<Image>();
  EXPECT_FALSE(UiSystem::ButtonAt(onPanel)) << "a background over it";
  EXPECT_EQ(UiSystem::TargetAt(onPanel)->name(), "Cover");
  background->SetEnabled(false);
  EXPECT_EQ(UiSystem::ButtonAt(onPanel), panelButton) << "its background hidden";
  // Switched back on so that the next check depends on the inactive object alone.
  background->SetEnabled(true);
  cover.SetActive(false);
  EXPECT_EQ(UiSystem::ButtonAt(onPanel), panelButton) << "the panel switched off";
}

TEST_F(Anchoring, ACanvasWithAReferenceResolutionScalesItsLayoutByTheSmallerRatio) {
  // The fixture's screen is 1920 x 1080; the badge is made for 1280 x 720, so it grows by 1.5.
  canvas.GetComponent<Canvas>()->referenceResolution = {1280, 720};
  EXPECT_EQ(panelRect->screenRect(), (Rect{15, 15, 1890, 1050})) << "offsets scale, anchors stretch";
  // The panel's corner is now (1905, 1065). The offset of 5 becomes 7.5 and the size 150 x 75,
  // which puts the badge at (1747.5, 982.5).
  EXPECT_EQ(badgeRect->screenRect(), (Rect{1905 - 7.5f - 150, 1065 - 7.5f - 75, 150, 75}));
  struct Case {
    int width, height;
    float scale;
  };
  // 2560 x 720 gives ratios of 2 and 1, so 1 is used; 640 x 720 gives 0.5 and 1, so the badge
  // shrinks to 50 x 25.
  for (const Case c : {Case{2560, 720, 1.0f}, Case{640, 720, 0.5f}, Case{1280, 1440, 1.0f}, Case{1280, 720, 1.0f}}) {
    engine().SetScreenSize(c.width, c.height);
    EXPECT_FLOAT_EQ(Canvas::ScaleOf(badge), c.scale) << c.width << " x " << c.height << ": the smaller ratio";
    EXPECT_EQ(badgeRect->screenRect().size(), Vec2(100, 50) * c.scale);
  }
  // One bad component is enough to fall back to a scale of 1, as the negative width and the NaN
  // width show.
  for (const Vec2 none : {Vec2{0, 0}, Vec2{-1280, 720}, Vec2{std::nanf(""), 720}}) {
    canvas.GetComponent<Canvas>()->referenceResolution = none;
    EXPECT_FLOAT_EQ(Canvas::ScaleOf(badge), 1) << "no usable reference: plain pixels";
  }
  EXPECT_FLOAT_EQ(Canvas::ScaleOf(Make("Outside")), 1);
}

}  // namespace
