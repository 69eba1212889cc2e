#pragma once
// A small world for the ad manager's tests: the remote switches, the manager with its overlay,
// optionally the analytics manager, all against the ad sandbox in manual mode (nothing settles by
// itself: the tests fill loads and fire events).
#include "game/ads/ads_manager.h"
#include "game/services/firebase_manager.h"
#include "game/services/remote_setting.h"
#include "sdk/ad_sandbox/ad_sandbox.h"
#include "support/engine_fixture.h"

#include <functional>
#include <string>

namespace ads_testing {

using sdk::AdKind;
using sdk::AdNetwork;
using MaxEvent = sdk::AdSandbox::MaxEvent;

struct AdsOptions {
  bool adsOn = true;           // the remote master switch
  bool rewardedOn = true;      // IsRewardVideoShow
  bool showLoading = false;    // IsShowLoading
  bool overlay = true;         // an AdsLoading object, a child of the manager's, starting off
  bool firebase = false;       // an analytics manager
  bool maxInitialized = true;  // MAX reports its SDK initialised right after the first frame
  // Off: the tests make every MAX request themselves. The manager's preload loop is stopped after
  // its first pass, which is shown every MAX unit ready so that it asks for nothing.
  bool preloadLoop = false;
};

enum class Unit { Interstitial, RewardedInterstitial, Rewarded };

inline const char* UnitName(Unit u) {
  switch (u) {
    case Unit::Interstitial: return "interstitial";
    case Unit::RewardedInterstitial: return "rewarded-interstitial";
    case Unit::Rewarded: return "rewarded";
  }
  return "?";
}

class AdsWorld : public testing_support::EngineTest {
 protected:
  // `configure` sets scene data before the objects are created.
  void Build(const AdsOptions& o = {}, const std::function<void(game::AdsManager&)>& configure = {}) {
    sandbox().SetSettings({.autoplay = false});
    auto scene = Stage();
    engine::GameObject& r = scene.Object("RemoteSetting");
    remote = r.AddComponent<game::RemoteSetting>();
    remote->Adon = o.adsOn;
    engine::GameObject& m = scene.Object("AdsManager");
    ads = m.AddComponent<game::AdsManager>();
    ads->Maxmediation.IsRewardVideoShow = o.rewardedOn;
    ads->IsShowLoading = o.showLoading;
    remote->adsManager = ads;
    if (o.overlay) {
      overlay = scene.Object("AdsLoading", {.parent = &m, .active = false});
      ads->AdsLoading = overlay;
    }
    if (o.firebase) scene.Object("Firebase").AddComponent<game::FirebaseManager>();
    if (configure) configure(*ads);
    constexpr Unit kMaxUnits[] = {Unit::Interstitial, Unit::RewardedInterstitial, Unit::Rewarded};
    if (!o.preloadLoop)
      for (Unit u : kMaxUnits) sandbox().SetMaxReady(id(u), true);
    scene.Commit();
    if (!o.preloadLoop) {
      ads->StopAllRoutines();
      for (Unit u : kMaxUnits) sandbox().SetMaxReady(id(u), false);
    }
    if (o.maxInitialized) {
      sandbox().FireMaxSdkInitialized();
      Frames(1);
    }
  }

  static sdk::AdSandbox& sandbox() { return sdk::AdSandbox::Get(); }

  const std::string& id(Unit u) const {
    switch (u) {
      case Unit::Interstitial: return ads->Maxmediation.ApplovinInterstitialId;
      case Unit::RewardedInterstitial: return ads->Maxmediation.ApplovinRewardedinterstitialId;
      case Unit::Rewarded: return ads->Maxmediation.ApplovinRewarded;
    }
    return ads->Maxmediation.ApplovinRewarded;
  }
  static AdKind kind(Unit u) { return u == Unit::Rewarded ? AdKind::Rewarded : AdKind::Interstitial; }

  bool& loadingFlag(Unit u) {
    switch (u) {
      case Unit::Interstitial: return ads->isInterstitialLoading;
      case Unit::RewardedInterstitial: return ads->isRewardedInterstitialLoading;
      case Unit::Rewarded: return ads->isRewardedVideoLoading;
    }
    return ads->isRewardedVideoLoading;
  }
  void Load(Unit u) {
    switch (u) {
      case Unit::Interstitial: ads->LoadInterstitial(); break;
      case Unit::RewardedInterstitial: ads->LoadRewardedInterstitial(); break;
      case Unit::Rewarded: ads->LoadRewardedVideo(); break;
    }
  }
  bool Ready(Unit u) const {
    switch (u) {
      case Unit::Interstitial: return ads->IsInterstitialAdReady();
      case Unit::RewardedInterstitial: return ads->IsRewardedInterstitialAdReady();
      case Unit::Rewarded: return ads->IsRewardedAdReady();
    }
    return false;
  }

  // A unit made ready as the network makes it: the manager's request, then its fill.
  void MakeReady(Unit u) {
    Load(u);
    ASSERT_TRUE(sandbox().CompleteLoad(AdNetwork::Max, id(u))) << UnitName(u) << ": no load pending";
    Frames(1);
    ASSERT_TRUE(Ready(u)) << UnitName(u);
  }

  int requests(Unit u) const { return sandbox().requestCount(AdNetwork::Max, id(u)); }
  int pending(Unit u) const { return sandbox().pendingLoads(AdNetwork::Max, id(u)); }
  int shows(Unit u) const { return sandbox().showCount(AdNetwork::Max, id(u)); }
  int allShows() const { return static_cast<int>(sandbox().shows().size()); }

  // Network events of the unit, delivered at the next frame.
  void Close(Unit u) {
    ASSERT_TRUE(sandbox().Close(AdNetwork::Max, id(u))) << UnitName(u);
    Frames(1);
  }
  void Reward() {
    ASSERT_TRUE(sandbox().Reward(AdNetwork::Max, id(Unit::Rewarded)));
    Frames(1);
  }
  void Fire(Unit u, MaxEvent e) {
    sandbox().FireMax(kind(u), e, id(u));
    Frames(1);
  }

  bool overlayOn() const { return overlay->activeSelf(); }

  static game::RewardUserDelegate Counting(int& paid) {
    return [&paid] { ++paid; };
  }
  static bool pendingReward() { return static_cast<bool>(game::AdsManager::NotifyReward.get()); }

  engine::Ref<game::RemoteSetting> remote;
  engine::Ref<game::AdsManager> ads;
  engine::Ref<engine::GameObject> overlay;
};

}  // namespace ads_testing
