#include "game/ads/ads_manager.h"

#include "game/services/firebase_manager.h"

#include <utility>

namespace game {

namespace {

engine::DateTime UtcNow() { return engine::Engine::Current().clock().UtcNow(); }
engine::DateTime LocalNow() { return engine::Engine::Current().clock().LocalNow(); }

}  // namespace

// ---- the AdMob app-open ad ---------------------------------------------------------------------

void AdsManager::LoadAdmobOpenAd() {
  // Callers test the ads-off switch and the enable flag; the retries deliberately do not.
  const std::string adUnitId =
      adMobMediation.isAdAdmobTestAds ? std::string(AdMobMediation::TestAppOpenID) : adMobMediation.AdMobAppOpen;
  DestroyAppOpenAd();
  engine::Ref<AdsManager> self(this);
  sdk::admob::AppOpenAd::Load(adUnitId, sdk::admob::AdRequest{},
                              [self](std::shared_ptr<sdk::admob::AppOpenAd> ad, const sdk::admob::LoadAdError* error) {
                                AdsManager* m = self.Get();
                                if (!m) return;
                                engine::Engine::Current().Guard(*m, "OnAdmobAppOpenLoaded",
                                                                [&] { m->OnAdmobAppOpenLoaded(std::move(ad), error); });
                              });
}

void AdsManager::OnAdmobAppOpenLoaded(std::shared_ptr<sdk::admob::AppOpenAd> ad, const sdk::admob::LoadAdError* error) {
  if (error) {
    DebugLog(" Admob: AppOpen Ad : failed to load with error: " + error->message);
    Invoke("LoadAdmobOpenAd", kAppOpenRetrySeconds);
    return;
  }
  if (!ad) {
    Invoke("LoadAdmobOpenAd", kAppOpenRetrySeconds);
    return;
  }
  appOpenAd = ad;
  appOpenExpireTime = LocalNow() + APPOPEN_TIMEOUT;

  // The handlers hold the ad weakly: the ad holds them.
  const std::weak_ptr<sdk::admob::AppOpenAd> weakAd = ad;
  Subscribe(ad->OnAdFullScreenContentOpened, "AppOpenAd.OnAdFullScreenContentOpened",
            [](AdsManager&) { DebugLog(" Admob: AppOpen Ad : opened : "); });
  Subscribe(ad->OnAdFullScreenContentClosed, "AppOpenAd.OnAdFullScreenContentClosed",
            [](AdsManager& m) { m.Invoke("LoadAdmobOpenAd", kAppOpenRetrySeconds); });
  Subscribe(ad->OnAdImpressionRecorded, "AppOpenAd.OnAdImpressionRecorded",
            [](AdsManager&) { DebugLog("Admob: App open ad recorded an impression : "); });
  // An app-open ad's own click does not skip the next resume ad.
  Subscribe(ad->OnAdClicked, "AppOpenAd.OnAdClicked",
            [](AdsManager&) { DebugLog("Admob: App open ad recorded a click : "); });
  Subscribe(ad->OnAdFullScreenContentFailed, "AppOpenAd.OnAdFullScreenContentFailed",
            [](AdsManager&, const sdk::admob::AdError& e) {
              DebugLog(" Admob: App open ad failed to show with error: " + e.message);
            });
  Subscribe(ad->OnAdPaid, "AppOpenAd.OnAdPaid", [weakAd](AdsManager& m, const sdk::admob::AdValue& value) {
    DebugLog(engine::Format("{0} (currency: {1}, value: {2}", "App open ad received a paid event.",
                            value.currencyCode, value.valueMicros));
    const std::shared_ptr<sdk::admob::AppOpenAd> paidAd = weakAd.lock();
    const sdk::admob::ResponseInfo* info = paidAd ? paidAd->GetResponseInfo() : nullptr;
    const sdk::admob::AdapterResponseInfo* adapter = info ? info->GetLoadedAdapterResponseInfo() : nullptr;
    // The settings' unit is reported, also when test mode requested the test unit.
    if (FirebaseManager* fm = FirebaseManager::instance.Get())
      fm->FireBaseTrackAdmobAdImpression(value, adapter, m.adMobMediation.AdMobAppOpen, std::string("AppOpen"));
  });

  if (firstOpen) {
    firstOpen = false;
    ShowAdmobAppOpenAd();
  }
}

void AdsManager::ShowAdmobAppOpenAd() {
  if (IsRemoveAds() || !adMobMediation.isAdMobAppOpenShowing) return;
  engine::Log::Info(" AppOpen Ad ShowCall");
  if (IsAppOpenAdAvailable()) {
    engine::Log::Info(" Admob AppOpen Ad:WillDisplay");
    appOpenAd->Show();
  } else {
    // The replacement waits for a later show.
    engine::Log::Info(" Admob AppOpen Ad: No Ad Loaded");
    LoadAdmobOpenAd();
  }
}

bool AdsManager::IsAppOpenAdAvailable() const {
  return appOpenAd && appOpenAd->CanShowAd() && LocalNow() < appOpenExpireTime;
}

void AdsManager::DestroyAppOpenAd() {
  if (!appOpenAd) return;
  appOpenAd->Destroy();
  appOpenAd.reset();
}

// ---- the resume rule ---------------------------------------------------------------------------

void AdsManager::OnApplicationFocus(bool focus) {
  if (!focus) return;
  if (firstOpen) return;  // no app-open ad has loaded yet this run
  if (OppenApp_Not_Shown) {
    // The return follows another ad: skip once, and leave the gap's stamp alone.
    OppenApp_Not_Shown = false;
    return;
  }
  if (isDealayCompleteForAppOpenAds() && adMobMediation.isAdMobAppOpenShowing) ShowAdmobAppOpenAd();
}

bool AdsManager::isDealayCompleteForAppOpenAds() {
  // A clock set back gives a negative gap, which fails until UTC passes the stamp again.
  const double elapsed = (UtcNow() - TimeForAppOpenAds.get()).TotalSeconds();
  if (elapsed > kAppOpenResumeGapSeconds) {
    setTime1ForAds();
    return true;
  }
  return false;
}

void AdsManager::setTime1ForAds() { TimeForAppOpenAds = UtcNow(); }

// ---- the MAX app-open ad of the test panel -----------------------------------------------------

void AdsManager::ShowAppOpen() {
  if (IsRemoveAds()) return;
  if (sdk::max::IsAppOpenAdReady(Maxmediation.ApplovinAppOpen))
    sdk::max::ShowAppOpenAd(Maxmediation.ApplovinAppOpen);
  else
    LoadAppOpen();
}

void AdsManager::LoadAppOpen() {
  if (IsRemoveAds()) return;
  // MAX's events are common to every app-open unit: one set of handlers serves the run.
  if (!maxAppOpenSubscribed_) {
    maxAppOpenSubscribed_ = true;
    SubscribeMaxAppOpen();
  }
  sdk::max::LoadAppOpenAd(Maxmediation.ApplovinAppOpen);
}

void AdsManager::OnAppOpenLoadedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  DebugLog("FirstOpen AppOpen Ad");
}

void AdsManager::OnAppOpenDismissedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  LoadAppOpen();
}

void AdsManager::OnAppOpenClickedEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  // Unlike the other ads' clicks, this one does not skip the next resume ad.
  DebugLog("AppOpen AD is Clicked");
}

void AdsManager::OnAppOpenRevenuePaidEvent(const std::string& adUnitId, const sdk::max::AdInfo& adInfo) {
  if (FirebaseManager* fm = FirebaseManager::instance.Get()) fm->FireBaseTrackMaxAdImpression(adInfo);
}

}  // namespace game
