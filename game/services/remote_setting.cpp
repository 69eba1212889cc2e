#include "game/services/remote_setting.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(RemoteSetting)
void RemoteSetting::Reflect(engine::TypeBuilder<RemoteSetting>& t) {
  // The adsManager link is registered once AdsManager's own source is part of the build: a link
  // field needs its type's registration.
  WH_FIELDS(t, Adon, AdmobBanner, AdmobAppOpen, MainMenuAdsOne, MainMenuAdsTwo, longtimead);
}

RemoteSwitches* RemoteSetting::instance() {
  if (RemoteSwitches* live = instance_.get().get()) return live;
  return &none_.get();
}

void RemoteSetting::Awake() {
  // A record of its own, so a later RemoteSetting takes over without touching what this one held.
  switches_ = std::make_shared<RemoteSwitches>(
      RemoteSwitches{adsManager, Adon, AdmobBanner, AdmobAppOpen, MainMenuAdsOne, MainMenuAdsTwo, longtimead});
  instance_ = switches_;
}

}  // namespace game
