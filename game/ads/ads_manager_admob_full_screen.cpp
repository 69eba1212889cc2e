// AdMob full-screen slots: interstitial slots 1 and 2, the rewarded interstitial and the rewarded
// ad. The four share one request, one load completion and one set of six handlers; they differ in
// their fields, their texts and whether the ads-off switch stops their requests.
#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"

#include <utility>

namespace game {

namespace {

using sdk::admob::InterstitialAd;
using sdk::admob::RewardedAd;
using sdk::admob::RewardedInterstitialAd;

template <typename AdType>
struct AdMobSlot {
  using Ad = AdType;
  const char* name;   // as its log texts name it
  const char* label;  // the format label of its paid reports
  std::shared_ptr<Ad> AdsManager::*ad;
  bool AdsManager::*loading;
  bool AdMobMediation::*enabled;
  std::string AdMobMediation::*unitId;  // what its paid reports name, also in test mode
  const char* testUnitId;
  bool stoppedByAdsOff;
};

// Static, so the handlers of every ad can point at their slot for the whole run.
constexpr AdMobSlot<InterstitialAd> kInterstitial1{
    "Interstitial 1",
    "Interstitial",
    &AdsManager::AdmobinterstitialAd,
    &AdsManager::isAdmobInterstitialLoading,
    &AdMobMediation::isAdMobInterstitialShowing,
    &AdMobMediation::AdMobInterstitialId,
    AdMobMediation::TestInterstitalID,
    true};
constexpr AdMobSlot<InterstitialAd> kInterstitial2{
    "Interstitial 2",
    "Interstitial",
    &AdsManager::AdmobinterstitialAd_Two,
    &AdsManager::isAdmobInterstitialLoading_Two,
    &AdMobMediation::isAdMobInterstitialShowing_Two,
    &AdMobMediation::AdMobInterstitialId_Two,
    AdMobMediation::TestInterstitalID,
    true};
// The rewarded formats ignore the ads-off switch: a rewarded request may still pay with ads off.
constexpr AdMobSlot<RewardedInterstitialAd> kRewardedInterstitial{
    "Rewarded interstitial",
    "RewardedInterstitial",
    &AdsManager::AdmorewardedInterstitialAd,
    &AdsManager::isAdmobRewardedInterstitialLoading,
    &AdMobMediation::isAdMobRewardedinterstitialShowing,
    &AdMobMediation::AdMobRewardedinterstitialId,
    AdMobMediation::TestRewardedInterstitialID,
    false};
constexpr AdMobSlot<RewardedAd> kRewarded{
    "Rewarded",
    "Rewarded",
    &AdsManager::AdmobRewardedAd,
    &AdsManager::isAdmobRewardedVideoLoading,
    &AdMobMediation::isAdMobRewardedShowing,
    &AdMobMediation::AdMobRewardedid,
    AdMobMediation::TestRewardedID,
    false};

std::string Text(const char* name, const char* rest) { return std::string(name) + rest; }

template <typename Ad>
bool CanShow(const std::shared_ptr<Ad>& ad) {
  return ad && ad->CanShowAd();
}

// The record of one rewarded show: its own callback, dropped once paid, so a second reward from
// the network (or a later show) can never pay it again.
struct RewardShow {
  engine::Ref<AdsManager> manager;
  RewardUserDelegate callback;
};

template <typename F>
std::function<void(const sdk::admob::Reward&)> RewardHandler(std::shared_ptr<RewardShow> show, F rewardText) {
  return [show = std::move(show), rewardText](const sdk::admob::Reward& reward) {
    const auto pay = [&] {
      RewardUserDelegate callback = std::exchange(show->callback, RewardUserDelegate{});
      if (callback) callback();
      AdsManager::DebugLog(rewardText(reward));
    };
    if (AdsManager* m = show->manager.Get()) engine::Engine::Current().Guard(*m, "AdMob reward", pay);
    else pay();
  };
}

}  // namespace

// ---- what the four slots share ---------------------------------------------------------------

template <typename Slot, typename Ad>
void AdsManager::RequestAdMobSlot(const Slot& slot, void (AdsManager::*bind)(std::shared_ptr<Ad>)) {
  if (slot.stoppedByAdsOff && IsRemoveAds()) return;
  if (!(adMobMediation.*slot.enabled)) return;
  const std::string adUnitId =
      adMobMediation.isAdAdmobTestAds ? std::string(slot.testUnitId) : adMobMediation.*slot.unitId;
  // The field keeps naming the destroyed ad until a new one arrives.
  if (const std::shared_ptr<Ad>& held = this->*slot.ad) held->Destroy();
  engine::Ref<AdsManager> self(this);
  const Slot* s = &slot;
  Ad::Load(adUnitId, sdk::admob::AdRequest{},
           [self, s, bind](std::shared_ptr<Ad> ad, const sdk::admob::LoadAdError* error) {
             AdsManager* m = self.Get();
             if (!m) return;
             engine::Engine::Current().Guard(*m, "AdMob load completion", [&] {
               if (error) {
                 DebugLog(Text(s->name, " ad failed to load an ad with error : ") + error->ToString());
                 m->*(s->loading) = false;
                 return;
               }
               if (!ad) {
                 DebugLog(Text("Unexpected error: ", s->name) + " load event fired with null ad and null error.");
                 m->*(s->loading) = false;
                 return;
               }
               const sdk::admob::ResponseInfo* info = ad->GetResponseInfo();
               DebugLog(Text(s->name, " ad loaded with response : ") + (info ? info->ToString() : std::string()));
               // The flag stays set while the ad waits to be shown.
               m->*(s->ad) = ad;
               (m->*bind)(std::move(ad));
             });
           });
}

template <typename Slot, typename Ad>
void AdsManager::BindAdMobSlotHandlers(const Slot& slot, const std::shared_ptr<Ad>& ad) {
  const Slot* s = &slot;
  // The ad holds its handlers, so they hold it weakly.
  const std::weak_ptr<Ad> weakAd = ad;
  Subscribe(ad->OnAdPaid, "AdMob.OnAdPaid", [s, weakAd](AdsManager& m, const sdk::admob::AdValue& value) {
    DebugLog(engine::Format("{0} ad paid {1} {2}.", s->name, value.valueMicros, value.currencyCode));
    const std::shared_ptr<Ad> paid = weakAd.lock();
    const sdk::admob::ResponseInfo* info = paid ? paid->GetResponseInfo() : nullptr;
    const sdk::admob::AdapterResponseInfo* adapter = info ? info->GetLoadedAdapterResponseInfo() : nullptr;
    if (auto f = FirebaseManager::instance)
      f->FireBaseTrackAdmobAdImpression(value, adapter, m.adMobMediation.*(s->unitId), std::string(s->label));
  });
  Subscribe(ad->OnAdImpressionRecorded, "AdMob.OnAdImpressionRecorded",
            [s](AdsManager&) { DebugLog(Text(s->name, " ad recorded an impression.")); });
  Subscribe(ad->OnAdClicked, "AdMob.OnAdClicked", [s](AdsManager&) {
    OppenApp_Not_Shown = true;
    DebugLog(Text(s->name, " ad was clicked."));
  });
  Subscribe(ad->OnAdFullScreenContentOpened, "AdMob.OnAdFullScreenContentOpened", [s](AdsManager&) {
    OppenApp_Not_Shown = true;
    DebugLog(Text(s->name, " ad full screen content opened."));
  });
  Subscribe(ad->OnAdFullScreenContentClosed, "AdMob.OnAdFullScreenContentClosed", [s](AdsManager& m) {
    DebugLog(Text(s->name, " ad full screen content closed."));
    OppenApp_Not_Shown = true;
    m.*(s->loading) = false;
  });
  // A show that never opened leaves the skip mark as it was.
  Subscribe(ad->OnAdFullScreenContentFailed, "AdMob.OnAdFullScreenContentFailed",
            [s](AdsManager& m, const sdk::admob::AdError& e) {
              DebugLog(Text(s->name, " ad failed to open full screen content with error : ") + e.ToString());
              m.*(s->loading) = false;
            });
}

// ---- interstitial slots 1 and 2 --------------------------------------------------------------

void AdsManager::LoadAdmobInterstitialAds() { RequestAdMobSlot(kInterstitial1, &AdsManager::InterstitialAdEventHandlers); }

void AdsManager::LoadAdmobInterstitialAds_Two() {
  RequestAdMobSlot(kInterstitial2, &AdsManager::InterstitialAdEventHandlers_Two);
}

void AdsManager::InterstitialAdEventHandlers(std::shared_ptr<InterstitialAd> ad) {
  BindAdMobSlotHandlers(kInterstitial1, ad);
}

void AdsManager::InterstitialAdEventHandlers_Two(std::shared_ptr<InterstitialAd> ad) {
  BindAdMobSlotHandlers(kInterstitial2, ad);
}

void AdsManager::ShowAdMobInterstitialAd() {
  // Slot 1's switch governs both slots: with it off, a ready slot 2 is not shown either.
  if (IsRemoveAds() || !adMobMediation.isAdMobInterstitialShowing) return;
  StartRoutine(ShowAdmob_Interstitial());
}

engine::Routine AdsManager::ShowAdmob_Interstitial() {
  // The slot is picked now; the show after the overlay's lead does not test it again.
  if (CanShow(AdmobinterstitialAd)) {
    DebugLog("Show 1 AdMob interstitial Ads");
    return OverlayShow([ad = AdmobinterstitialAd] { ad->Show(); });
  }
  if (CanShow(AdmobinterstitialAd_Two)) {
    DebugLog("Show 2 AdMob interstitial Ads");
    return OverlayShow([ad = AdmobinterstitialAd_Two] { ad->Show(); });
  }
  return OverlayShow(nullptr);
}

void AdsManager::DestroyInterstitialAd() {
  for (std::shared_ptr<InterstitialAd>* ad : {&AdmobinterstitialAd, &AdmobinterstitialAd_Two}) {
    if (*ad) (*ad)->Destroy();
    ad->reset();
  }
}

// ---- rewarded interstitial and rewarded ad ---------------------------------------------------

void AdsManager::LoadAdmobRewardedInterstitialAd() {
  RequestAdMobSlot(kRewardedInterstitial, &AdsManager::RewardedInterstitialEventHandlers);
}

void AdsManager::LoadAdmobRewardedAd() { RequestAdMobSlot(kRewarded, &AdsManager::RewardedAdAdmobEventHandlers); }

void AdsManager::RewardedInterstitialEventHandlers(std::shared_ptr<RewardedInterstitialAd> ad) {
  BindAdMobSlotHandlers(kRewardedInterstitial, ad);
}

void AdsManager::RewardedAdAdmobEventHandlers(std::shared_ptr<RewardedAd> ad) { BindAdMobSlotHandlers(kRewarded, ad); }

void AdsManager::ShowAdmobRewardedInterstitialAd(RewardUserDelegate delegateCall) {
  if (!adMobMediation.isAdMobRewardedinterstitialShowing) return;
  StartRoutine(ShowAdmob_RewardedInterstitialAd(std::move(delegateCall)));
}

void AdsManager::ShowAdmobRewardedAd(RewardUserDelegate delegateCall) {
  if (!adMobMediation.isAdMobRewardedShowing) return;
  StartRoutine(ShowAdmob_RewardedAd(std::move(delegateCall)));
}

// No fallback and no new request when nothing is ready: the callback is simply never paid.
engine::Routine AdsManager::ShowAdmob_RewardedInterstitialAd(RewardUserDelegate delegateCall) {
  auto show = std::make_shared<RewardShow>(RewardShow{engine::Ref<AdsManager>(this), std::move(delegateCall)});
  if (!CanShow(AdmorewardedInterstitialAd)) return OverlayShow(nullptr);
  DebugLog("Show AdMob Rewarded interstitial Ads");
  return OverlayShow([ad = AdmorewardedInterstitialAd, show] {
    ad->Show(RewardHandler(show, [](const sdk::admob::Reward& r) {
      return engine::Format("{0}{1}", "Rewarded interstitial ad rewarded : ", r.amount);
    }));
  });
}

engine::Routine AdsManager::ShowAdmob_RewardedAd(RewardUserDelegate delegateCall) {
  auto show = std::make_shared<RewardShow>(RewardShow{engine::Ref<AdsManager>(this), std::move(delegateCall)});
  if (!CanShow(AdmobRewardedAd)) return OverlayShow(nullptr);
  DebugLog("Show AdMob Rewarded Ads");
  return OverlayShow([ad = AdmobRewardedAd, show] {
    ad->Show(RewardHandler(show, [](const sdk::admob::Reward& r) {
      return engine::Format("Rewarded ad granted a reward: {0} {1}", r.amount, r.type);
    }));
  });
}

void AdsManager::DestroyRewardedInterstitialAd() {
  if (AdmorewardedInterstitialAd) AdmorewardedInterstitialAd->Destroy();
  AdmorewardedInterstitialAd.reset();
}

void AdsManager::DestroyAdmobRewardedAd() {
  if (AdmobRewardedAd) AdmobRewardedAd->Destroy();
  AdmobRewardedAd.reset();
}

}  // namespace game
