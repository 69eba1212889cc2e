// The sandbox's test ads as the window shows them: where each box goes and what it says, a
// full-screen ad covering the drawn frame until it is closed, and the player's taps on them.
#include "engine/backend/desktop/desktop_backend.h"
#include "engine/backend/desktop/desktop_input.h"
#include "engine/input/input.h"
#include "engine/input/touch_button.h"
#include "engine/render/overlay.h"
#include "engine/render/render.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "sdk/ad_sandbox/ad_overlay.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "sdk/admob/admob.h"
#include "sdk/max/max_sdk.h"
#include "support/engine_fixture.h"
#include "offscreen.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;
namespace admob = sdk::admob;
namespace max = sdk::max;

namespace {

using desktop_testing::kHeight;
using desktop_testing::kWidth;
using desktop_testing::Near;
using desktop_testing::OffscreenTest;

// Asks AdOverlayQuads for the boxes directly, with a chosen window size and a chosen time since
// the ad came up, so the layout can be checked without a window and without waiting. The sandbox
// is reached through Get(), and its settings are put in place before each test's body runs.
class AdOverlayTest : public EngineTest {
 protected:
  AdOverlayTest() {
    sdk::SandboxSettings s;
    s.autoplay = false;
    // The countdown texts, the bar widths and the 5.1 s wait in the tests below are worked out
    // from this value.
    s.showSeconds = 5;
    sandbox().SetSettings(s);
  }
  static sdk::AdSandbox& sandbox() { return sdk::AdSandbox::Get(); }
  std::vector<OverlayQuad> Quads(double sinceShown, int w = 1280, int h = 720) {
    std::vector<OverlayQuad> out;
    sdk::AdOverlayQuads(engine(), w, h, sinceShown, out);
    return out;
  }
  // rfind with position 0 can only match at the start, which makes this a starts-with test. The
  // first match in the list is returned, so a prefix has to be long enough to tell two boxes
  // apart.
  static std::optional<OverlayQuad> Labelled(const std::vector<OverlayQuad>& quads, const std::string& prefix) {
    for (const auto& q : quads)
      if (q.label.rfind(prefix, 0) == 0) return q;
    return std::nullopt;
  }
  // Marks the unit as ready, shows it and runs one frame, so the ad is on screen when this
  // returns. A kind other than Rewarded is shown as an interstitial.
  void ShowMax(sdk::AdKind kind, const std::string& unit) {
    sandbox().SetMaxReady(unit, true);
    if (kind == sdk::AdKind::Rewarded)
      max::ShowRewardedAd(unit);
    else
      max::ShowInterstitial(unit);
    Frames(1);
  }
};

TEST_F(AdOverlayTest, NothingIsDrawnWithoutAnAdOnScreen) { EXPECT_TRUE(Quads(0).empty()); }

TEST_F(AdOverlayTest, AFullScreenAdCoversTheWindowWithItsFormatUnitAndCloseButton) {
  ShowMax(sdk::AdKind::Interstitial, "inter-unit");
  const auto quads = Quads(0);
  const auto panel = Labelled(quads, "Test ad");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->label, "Test ad · MAX Interstitial · inter-unit");
  EXPECT_EQ(panel->x, 0);
  EXPECT_EQ(panel->y, 0);
  EXPECT_EQ(panel->width, 1280);
  EXPECT_EQ(panel->height, 720);
  const auto close = Labelled(quads, "Close");
  ASSERT_TRUE(close) << "an interstitial can be closed at once";
  EXPECT_GT(close->x, 1280 / 2) << "in the top right corner";
  // Box coordinates count y from the top of the window, so a small lower edge means the upper
  // quarter.
  EXPECT_LT(close->y + close->height, 720 / 4);
  EXPECT_FALSE(Labelled(quads, "Reward in"));
}

TEST_F(AdOverlayTest, ARewardedAdCountsDownBeforeItsCloseButtonAppears) {
  ShowMax(sdk::AdKind::Rewarded, "rw");
  struct Case {
    double since;
    const char* countdown;  // nullptr: over, the close button is there
  };
  // The seconds left are rounded up: after 0.5 s the remaining 4.5 s read as 5, after 4.2 s the
  // remaining 0.8 s read as 1. At exactly 5 s the countdown is over and the button is there.
  const Case cases[] = {{0, "Reward in 5 s"}, {0.5, "Reward in 5 s"}, {4.2, "Reward in 1 s"}, {5.0, nullptr}, {9, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since);
    const auto quads = Quads(c.since);
    const auto bar = Labelled(quads, "Reward in");
    if (c.countdown) {
      ASSERT_TRUE(bar);
      EXPECT_EQ(bar->label, c.countdown);
      // After 0.5 s, for example, 4.5 of 5 s are left and the bar is 1280 * 4.5 / 5 = 1152 px
      // wide.
      EXPECT_NEAR(bar->width, 1280 * (5 - c.since) / 5, 0.5) << "the bar shrinks with the time left";
      EXPECT_FALSE(Labelled(quads, "Close"));
    } else {
      EXPECT_FALSE(bar);
      EXPECT_TRUE(Labelled(quads, "Close"));
    }
  }
}

TEST_F(AdOverlayTest, BannersAndMediumRectanglesAreBoxesAtTheirPositionsAndSizes) {
  max::CreateBanner("max-banner", {max::AdViewPosition::BottomCenter, true});
  max::CreateMRec("max-mrec", {max::AdViewPosition::Centered, true});
  max::CreateBanner("hidden-banner", {max::AdViewPosition::TopLeft, true});
  max::ShowBanner("max-banner");
  max::ShowMRec("max-mrec");
  auto admobBanner = admob::BannerView::Create("admob-banner", admob::AdSize::Banner(), admob::AdPosition::TopRight);
  admobBanner->Show();
  Frames(1);

  // At a 1440 px height a point is two pixels.
  const auto quads = Quads(0, 2560, 1440);
  struct Want {
    const char* label;
    float x, y, w, h;
  };
  // Banners are 320 x 50 points and medium rectangles 300 x 250, doubled here to pixels. x and y
  // name the top left corner, so the bottom centre banner starts at (960, 1340).
  const Want wants[] = {
      {"MAX Banner · max-banner", (2560 - 640) / 2.0f, 1440 - 100, 640, 100},
      {"MAX MRec · max-mrec", (2560 - 600) / 2.0f, (1440 - 500) / 2.0f, 600, 500},
      {"AdMob Banner · admob-banner", 2560 - 640, 0, 640, 100},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.label);
    const auto q = Labelled(quads, w.label);
    ASSERT_TRUE(q);
    EXPECT_FLOAT_EQ(q->x, w.x);
    EXPECT_FLOAT_EQ(q->y, w.y);
    EXPECT_FLOAT_EQ(q->width, w.w);
    EXPECT_FLOAT_EQ(q->height, w.h);
  }
  EXPECT_FALSE(Labelled(quads, "MAX Banner · hidden-banner")) << "a view never shown is not drawn";
  admobBanner->Hide();
  EXPECT_FALSE(Labelled(Quads(0, 2560, 1440), "AdMob Banner")) << "nor one hidden again";
}

// The drawn frame, offscreen.
class AdOverlayPixels : public OffscreenTest<AdOverlayTest> {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    // A skip in the base class only returns from the base's own SetUp, so it has to be asked about
    // here before the scene is built.
    if (IsSkipped()) return;
    sdk::InstallAdOverlay(engine());
    auto& cam = Make("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>()->backgroundColor = background_;
  }
  // Runs a frame before drawing, so that changes made just before the call are already in the
  // picture.
  desktop::Image Draw() {
    Frames(1);
    window_->Draw(engine());
    return window_->ReadPixels();
  }

  // Has to stay clearly apart from the colours of the ad boxes, or a pixel could not tell the
  // scene from an ad.
  const Color background_{0.1f, 0.5f, 0.3f, 1};
};

TEST_F(AdOverlayPixels, ATestAdCoversTheFrameWhileShownAndIsGoneAfterItsClose) {
  EXPECT_TRUE(Near(Draw().At(kWidth / 2, kHeight / 2), background_)) << "no ad: the scene shows";

  ShowMax(sdk::AdKind::Interstitial, "inter");
  // Laid out for the size of the offscreen window, so box coordinates can be used directly as
  // pixel positions in the frame read back.
  const auto quads = Quads(0, kWidth, kHeight);
  const auto panel = Labelled(quads, "Test ad");
  const auto close = Labelled(quads, "Close");
  ASSERT_TRUE(panel && close);
  const desktop::Image shown = Draw();
  // Off the labels, which sit in the middle of their boxes.
  for (auto [x, y] : {std::pair{0, 0}, {kWidth / 2, kHeight / 4}, {kWidth - 1, kHeight - 1}, {0, kHeight - 1}})
    EXPECT_TRUE(Near(shown.At(x, y), panel->color)) << "the panel covers (" << x << ", " << y << ")";
  // Two pixels in from the corner lies inside the button but away from the word in its middle.
  EXPECT_TRUE(Near(shown.At(static_cast<int>(close->x + 2), static_cast<int>(close->y + 2)), close->color))
      << "with its close button on top";

  ASSERT_TRUE(sandbox().Close(sdk::AdNetwork::Max, "inter"));
  const desktop::Image closed = Draw();
  EXPECT_TRUE(Near(closed.At(kWidth / 2, kHeight / 2), background_)) << "closed: the scene shows again";
  EXPECT_TRUE(Near(closed.At(0, 0), background_));
}

TEST_F(AdOverlayPixels, EachBoxShowsItsLabelInWordsThatStandOutFromIt) {
  ShowMax(sdk::AdKind::Interstitial, "inter");
  const auto quads = Quads(0, kWidth, kHeight);
  const desktop::Image frame = Draw();
  struct Case {
    const char* label;
    bool lightWords;  // on a dark box
  };
  for (const Case& c : {Case{"Test ad", true}, Case{"Close", false}}) {
    SCOPED_TRACE(c.label);
    const auto box = Labelled(quads, c.label);
    ASSERT_TRUE(box);
    // The middle third of the box's height, across its whole width: where its words sit.
    int words = 0;
    for (int y = static_cast<int>(box->y + box->height / 3); y < static_cast<int>(box->y + box->height * 2 / 3); ++y)
      for (int x = static_cast<int>(box->x); x < static_cast<int>(box->x + box->width); ++x) {
        const Color p = frame.At(x, y);
        // Pixels close to the box's own colour are its background and not part of a word.
        if (Near(p, box->color, 0.1f)) continue;
        // The mean of the three channels serves as brightness. Light words must exceed 0.6 and
        // dark ones stay below 0.4, so faint blended edges of the letters are not counted.
        const float luma = (p.r + p.g + p.b) / 3;
        words += (c.lightWords ? luma > 0.6f : luma < 0.4f) ? 1 : 0;
      }
    EXPECT_GT(words, 5) << "its words are drawn";
  }
}

TEST_F(AdOverlayPixels, ABannerIsDrawnWhereItSits) {
  max::CreateBanner("b", {max::AdViewPosition::BottomCenter, true});
  max::ShowBanner("b");
  const auto banner = Labelled(Quads(0, kWidth, kHeight), "MAX Banner");
  ASSERT_TRUE(banner);
  const desktop::Image frame = Draw();
  // Two pixels above the bottom edge: inside the banner, but below its label.
  EXPECT_TRUE(Near(frame.At(kWidth / 2, kHeight - 2), banner->color)) << "bottom centre is the banner";
  EXPECT_TRUE(Near(frame.At(kWidth / 2, 2), background_)) << "the top is the scene";
}

// Taps through the window's pointer path, over a game whose button fills the screen's middle and
// whose on-screen key sits at the bottom left. No window is needed: the pointer asks the overlay
// as it stands.
class AdOverlayTaps : public AdOverlayTest {
 protected:
  static constexpr float kW = 1280, kH = 720;
  AdOverlayTaps() {
    // The same size goes along with each pointer event, so screen positions and window positions
    // differ only in the direction of y.
    engine().SetScreenSize(static_cast<int>(kW), static_cast<int>(kH));
    sdk::InstallAdOverlay(engine());
    auto& canvas = Make("Canvas");
    canvas.AddComponent<Canvas>();
    button_ = Place(canvas, "Play", {kW / 4, kH / 4}, {kW / 2, kH / 2}).AddComponent<Button>();
    button_->onClick.AddListener([this] { ++clicks_; });
    key_ = Place(canvas, "Attack", {0, 0}, {100, 100}).AddComponent<TouchButton>();
    // The tap test asks Input::GetKey for this same code to see whether the key is held.
    key_->keyCode = 112;
    // Both formats count into hidden_, so a test reads one counter whichever kind of ad it showed.
    max::callbacks().Interstitial.OnAdHiddenEvent += [this](auto&&...) { ++hidden_; };
    max::callbacks().Rewarded.OnAdHiddenEvent += [this](auto&&...) { ++hidden_; };
    max::callbacks().Rewarded.OnAdReceivedRewardEvent += [this](auto&&...) { ++rewards_; };
  }
  // A rect with its bottom-left corner at `at` in screen pixels (origin bottom-left).
  GameObject& Place(GameObject& canvas, const std::string& name, Vec2 at, Vec2 size) {
    auto& g = Make(name);
    g.transform().SetParent(&canvas.transform(), false);
    auto r = g.AddComponent<UiRect>();
    // With both anchors and the pivot in the parent's bottom left corner, the anchored position is
    // the rect's own corner and sizeDelta is its full size.
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    r->anchoredPosition = at;
    r->sizeDelta = size;
    return g;
  }
  // Down and up at a window point, then a frame for the events to arrive.
  void Tap(Vec2 at) {
    input_.PointerDown(engine(), at, {kW, kH});
    input_.PointerUp(engine(), at, {kW, kH});
    Frames(1);
  }
  // The centre of the box with this label as the overlay lays it out now, in window pixels.
  Vec2 CentreOf(const std::string& label) {
    // Collect goes through the overlay installed on the engine, with the time it keeps itself,
    // whereas Quads is told how long the ad has been up.
    const auto q = Labelled(Overlay::Get(engine()).Collect(static_cast<int>(kW), static_cast<int>(kH)), label);
    // EXPECT does not leave the function, so a missing box still needs an answer: a point outside
    // the window.
    EXPECT_TRUE(q) << "no box labelled " << label;
    return q ? Vec2{q->x + q->width / 2, q->y + q->height / 2} : Vec2{-1, -1};
  }

  desktop::DesktopInput input_;
  Ref<Button> button_;
  Ref<TouchButton> key_;
  int clicks_ = 0, hidden_ = 0, rewards_ = 0;
  // Window points count y from the top while Place counts from the bottom. The key covers 0 to 100
  // from the bottom, so its centre lies at y = 720 - 50 = 670.
  const Vec2 middle_{kW / 2, kH / 2}, keySpot_{50, kH - 50};
};

TEST_F(AdOverlayTaps, AFullScreenAdTakesEveryTapAndOnlyItsCloseButtonClosesIt) {
  Tap(middle_);
  ASSERT_EQ(clicks_, 1) << "no ad: the game's button takes the tap";

  ShowMax(sdk::AdKind::Interstitial, "inter");
  const Vec2 close = CentreOf("Close");
  struct Case {
    const char* what;
    Vec2 down, up;
    bool closes;
  };
  // A close needs both the press and the release on the button, which the two mixed rows show from
  // either side. The row that closes the ad has to stay last, because the others need it on
  // screen.
  const Case cases[] = {
      {"on the panel over the game's button", middle_, middle_, false},
      {"on the panel over the on-screen key", keySpot_, keySpot_, false},
      {"down on the close button, let go on the panel", close, middle_, false},
      {"down on the panel, let go on the close button", middle_, close, false},
      {"on the close button", close, close, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input_.PointerDown(engine(), c.down, {kW, kH});
    // A frame between press and release lets the key's state be read while the pointer is still
    // down.
    Frames(1);
    EXPECT_FALSE(Input::GetKey(112)) << "the key under the ad is not held";
    input_.PointerUp(engine(), c.up, {kW, kH});
    Frames(1);
    EXPECT_EQ(clicks_, 1) << "the game's button under the ad is not clicked";
    EXPECT_EQ(sandbox().onScreen().has_value(), !c.closes);
    EXPECT_EQ(hidden_, c.closes ? 1 : 0) << "the game hears of the close";
  }

  Tap(middle_);
  EXPECT_EQ(clicks_, 2) << "closed: the game takes taps again";
}

TEST_F(AdOverlayTaps, ARewardedAdCanOnlyBeClosedOnceItsRewardIsEarnedAndThenRewards) {
  ShowMax(sdk::AdKind::Rewarded, "rw");
  // The window's first frame with the ad starts its countdown; the close button will sit where an
  // interstitial's does.
  Overlay::Get(engine()).Collect(static_cast<int>(kW), static_cast<int>(kH));
  // Asks for the layout as it will be when the 5 s are over, which gives the button's place before
  // the button exists.
  const auto closeSpot = Labelled(Quads(5, static_cast<int>(kW), static_cast<int>(kH)), "Close");
  ASSERT_TRUE(closeSpot);
  const Vec2 close{closeSpot->x + closeSpot->width / 2, closeSpot->y + closeSpot->height / 2};

  Tap(close);
  EXPECT_TRUE(sandbox().onScreen()) << "counting down: no close button yet";
  EXPECT_EQ(hidden_, 0);
  // Just past the 5 s countdown. Real time has to pass here, because the installed overlay
  // measures it itself and takes no chosen value as Quads does.
  RealSeconds(5.1);
  Tap(close);
  EXPECT_FALSE(sandbox().onScreen());
  EXPECT_EQ(hidden_, 1);
  EXPECT_EQ(rewards_, 1) << "sat through: the reward comes with the close";
  EXPECT_EQ(clicks_, 0);
}

TEST_F(AdOverlayTaps, ATapOnABannerOrMediumRectangleIsItsClickAndNotTheGames) {
  int mrecClicks = 0, admobClicks = 0;
  max::callbacks().MRec.OnAdClickedEvent += [&](const std::string& unit, auto&&...) {
    EXPECT_EQ(unit, "max-mrec");
    ++mrecClicks;
  };
  max::CreateMRec("max-mrec", {max::AdViewPosition::Centered, true});  // over the game's button
  max::ShowMRec("max-mrec");
  auto admobBanner = admob::BannerView::Create("admob-banner", admob::AdSize::Banner(), admob::AdPosition::TopRight);
  // Counted apart from the MAX clicks, so a tap that reached the wrong network's view would show
  // in the numbers.
  admobBanner->OnAdClicked += [&] { ++admobClicks; };
  admobBanner->Show();
  Frames(1);

  Tap(CentreOf("MAX MRec"));
  Tap(CentreOf("AdMob Banner"));
  EXPECT_EQ(mrecClicks, 1);
  EXPECT_EQ(admobClicks, 1);
  EXPECT_EQ(clicks_, 0) << "the button under the medium rectangle is not clicked";
  // The button spans x from 320 to 960. The rectangle is 300 points wide around x = 640, so x =
  // 340 is still on the button but left of the ad.
  Tap({kW / 4 + 20, kH / 2});
  EXPECT_EQ(clicks_, 1) << "beside it, the game takes the tap";
}

}  // namespace
