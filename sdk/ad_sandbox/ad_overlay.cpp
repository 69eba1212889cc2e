/*
 * Turns the sandbox's current state into coloured, labelled quads whenever the overlay asks, and
 * routes taps back as clicks or as the end of a show. InstallAdOverlay registers a provider that
 * works out how long the latest show has been open and passes that age to AdOverlayQuads. The list
 * is built from back to front: MAX views, AdMob banners, the full-screen panel, then its countdown
 * or close button. The only state kept between frames is the number of shows last seen and the
 * time it changed.
 */
#include "sdk/ad_sandbox/ad_overlay.h"

#include "sdk/ad_sandbox/ad_sandbox.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace sdk {

namespace {

constexpr engine::Color kPanel{0.10f, 0.10f, 0.16f, 1};
constexpr engine::Color kClose{0.85f, 0.85f, 0.85f, 1};
constexpr engine::Color kCountdown{0.95f, 0.75f, 0.20f, 1};
constexpr engine::Color kMaxView{0.90f, 0.55f, 0.15f, 1};
constexpr engine::Color kAdMobView{0.25f, 0.55f, 0.95f, 1};

// Where a box of this size goes; ax, ay: 0 left/top, 0.5 centre, 1 right/bottom.
engine::OverlayQuad Place(int width, int height, float w, float h, float ax, float ay) {
  // The box is cut to the window before it is placed, so the free space is never negative. A 320
  // px box in a 1280 px window leaves 960 px: ax 0.5 puts it at x 480, ax 1 at x 960.
  engine::OverlayQuad q;
  q.width = std::min(w, static_cast<float>(width));
  q.height = std::min(h, static_cast<float>(height));
  q.x = (static_cast<float>(width) - q.width) * ax;
  q.y = (static_cast<float>(height) - q.height) * ay;
  return q;
}

void MaxAnchor(max::AdViewPosition p, float& ax, float& ay) {
  using P = max::AdViewPosition;
  // A position in neither list of an axis is centred on that axis: CenterLeft gives ax 0 and ay
  // 0.5.
  ax = p == P::TopLeft || p == P::CenterLeft || p == P::BottomLeft     ? 0.0f
       : p == P::TopRight || p == P::CenterRight || p == P::BottomRight ? 1.0f
                                                                         : 0.5f;
  ay = p == P::TopLeft || p == P::TopCenter || p == P::TopRight          ? 0.0f
       : p == P::BottomLeft || p == P::BottomCenter || p == P::BottomRight ? 1.0f
                                                                           : 0.5f;
}

void AdMobAnchor(admob::AdPosition p, float& ax, float& ay) {
  using P = admob::AdPosition;
  ax = p == P::TopLeft || p == P::BottomLeft ? 0.0f : p == P::TopRight || p == P::BottomRight ? 1.0f : 0.5f;
  // There is no vertical centre here; a position other than the three top ones goes to the bottom
  // edge.
  ay = p == P::Top || p == P::TopLeft || p == P::TopRight ? 0.0f : 1.0f;
}

bool IsRewarded(AdKind k) { return k == AdKind::Rewarded || k == AdKind::RewardedInterstitial; }

// A tap on a banner box is the banner's click.
std::function<void()> Clicks(engine::Engine& engine, AdNetwork network, std::string unit) {
  // Network and unit are captured by value because a tap comes after the drawing pass that made
  // the box. The engine is captured by reference and must outlive the quad.
  return [&engine, network, unit = std::move(unit)] {
    if (auto* sandbox = engine.system<AdSandbox>()) sandbox->Click(network, unit);
  };
}

}  // namespace

void AdOverlayQuads(engine::Engine& engine, int width, int height, double sinceShown,
                    std::vector<engine::OverlayQuad>& out) {
  auto* sandbox = engine.system<AdSandbox>();
  if (!sandbox) return;
  // Sizes are the networks' density-independent points, at a phone's density for a 720 px height.
  const float dp = static_cast<float>(height) / 720.0f;

  // The call log supplies the unit names, and the set reduces repeated calls for one unit to a
  // single box. A logged unit may have no view now, hence the null check below.
  std::set<std::string> units;
  for (const auto& call : sandbox->maxViewCalls()) units.insert(call.unit);
  for (const auto& unit : units) {
    const MaxAdViewState* view = sandbox->maxView(unit);
    if (!view || !view->visible) continue;
    const bool mrec = view->kind == AdKind::MRec;
    // A medium rectangle ignores the width the game set; a banner uses it, or 320 points when none
    // is set. At a window height of 1440, dp is 2, so a default banner is 640 by 100 px.
    const float w = mrec ? 300.0f * dp : view->width > 0 ? view->width * dp : 320.0f * dp;
    const float h = (mrec ? 250.0f : 50.0f) * dp;
    float ax = 0, ay = 0;
    MaxAnchor(view->position, ax, ay);
    auto q = Place(width, height, w, h, ax, ay);
    q.color = kMaxView;
    q.label = std::string("MAX ") + KindName(view->kind) + " · " + unit + (view->loaded ? "" : " (loading)");
    q.onClick = Clicks(engine, AdNetwork::Max, unit);
    out.push_back(q);
  }
  for (const auto& banner : sandbox->admobBanners()) {
    if (!banner || banner->destroyed() || !banner->visible()) continue;
    const admob::AdSize size = banner->size();
    // FullWidth is a marker rather than a size in points, so it is tested before scaling and
    // replaced by the window's width.
    const float w = size.width == admob::AdSize::FullWidth ? static_cast<float>(width)
                                                           : static_cast<float>(size.width) * dp;
    float ax = 0, ay = 0;
    AdMobAnchor(banner->position(), ax, ay);
    auto q = Place(width, height, w, static_cast<float>(size.height) * dp, ax, ay);
    q.color = kAdMobView;
    q.label = std::string("AdMob ") + (size.height >= 250 ? "MRec" : "Banner") + " · " + banner->adUnitId();
    q.onClick = Clicks(engine, AdNetwork::AdMob, banner->adUnitId());
    out.push_back(q);
  }

  const auto shown = sandbox->onScreen();
  if (!shown) return;
  auto panel = Place(width, height, static_cast<float>(width), static_cast<float>(height), 0, 0);
  panel.color = kPanel;
  panel.label = std::string("Test ad · ") + (shown->network == AdNetwork::Max ? "MAX " : "AdMob ") +
                KindName(shown->kind) + " · " + shown->unit;
  out.push_back(panel);
  // The floor keeps the button large enough to hit in a small window: it takes over below a height
  // of 480 px, where 48 points come to less than 32 px.
  const float button = std::max(32.0f, 48.0f * dp);
  const double remaining = sandbox->settings().showSeconds - sinceShown;
  if (IsRewarded(shown->kind) && remaining > 0) {
    // The lower bound keeps the divisor above zero when the show time is set to 0.
    const auto total = static_cast<float>(std::max(sandbox->settings().showSeconds, 1e-3));
    // The bar shrinks with the time left: with 2 of 5 seconds remaining it covers 512 of 1280 px.
    // Rounding up makes 1.2 s read as "2 s", so the label never says 0 while the bar is up.
    auto bar = Place(width, height, static_cast<float>(width) * static_cast<float>(remaining) / total, button * 0.5f, 0, 1);
    bar.color = kCountdown;
    bar.label = "Reward in " + std::to_string(static_cast<int>(std::ceil(remaining))) + " s";
    out.push_back(bar);
    return;  // the close button comes once the reward is earned
  }
  auto close = Place(width, height, button, button, 1, 0);
  close.x -= button * 0.25f;
  close.y += button * 0.25f;
  close.color = kClose;
  close.label = "Close";
  // Closed as the network closes it; a rewarded ad only offers the close once its reward is earned.
  close.onClick = [&engine, network = shown->network, unit = shown->unit, rewarded = IsRewarded(shown->kind)] {
    if (auto* sandbox = engine.system<AdSandbox>()) sandbox->Finish(network, unit, rewarded);
  };
  out.push_back(close);
}

void InstallAdOverlay(engine::Engine& engine) {
  // Counts a full-screen ad's open time from the first frame it is drawn.
  struct Seen {
    size_t shows = 0;
    double since = 0;
  };
  auto seen = std::make_shared<Seen>();
  engine::Overlay::Get(engine).SetProvider("ads", [&engine, seen](int w, int h, std::vector<engine::OverlayQuad>& out) {
    const double now = engine.time().realtimeSinceStartup;
    // Every accepted show adds a record, so a changed count means a new ad even when the same unit
    // is shown twice in a row. Comparing units would let the second show inherit the first one's
    // age.
    if (auto* sandbox = engine.system<AdSandbox>(); sandbox && sandbox->shows().size() != seen->shows) {
      seen->shows = sandbox->shows().size();
      seen->since = now;
    }
    AdOverlayQuads(engine, w, h, now - seen->since, out);
  });
}

}  // namespace sdk
