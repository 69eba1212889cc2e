#pragma once
// The sandbox's test ads as the desktop window shows them: a full-screen ad as a panel covering
// the window with its format, unit and a close button (a rewarded ad counts its reward down
// first), banners and medium rectangles as labelled boxes where the game put them. The close
// button finishes the show as the network would; a tap on a banner or medium rectangle is its
// click; a tap elsewhere on the panel does nothing, and nothing under the ad is touched.
#include "engine/core/engine.h"
#include "engine/render/overlay.h"

#include <vector>

namespace sdk {

// Registers the drawing with the engine's overlay; the app calls it once for a windowed run.
void InstallAdOverlay(engine::Engine& engine);

// The quads for a window of this size, as the overlay draws them now. `sinceShown` is the real
// time the full-screen ad on screen has been open.
void AdOverlayQuads(engine::Engine& engine, int width, int height, double sinceShown,
                    std::vector<engine::OverlayQuad>& out);

}  // namespace sdk
