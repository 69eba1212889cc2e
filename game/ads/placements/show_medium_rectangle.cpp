/*
 * Ties the medium banner to the active state of its object. The manager is looked up once in
 * Awake, and when none was found both showing and hiding are skipped.
 */
#include "game/ads/placements/show_medium_rectangle.h"

#include "game/ads/ads_manager.h"

namespace game {

WH_REGISTER_COMPONENT(ShowMediumRectangle)
void ShowMediumRectangle::Reflect(engine::TypeBuilder<ShowMediumRectangle>& t) { WH_FIELDS(t, IsShowMedium); }

void ShowMediumRectangle::Awake() { mediation = engine::FindObjectOfType<AdsManager>(); }

void ShowMediumRectangle::OnEnable() {
  if (auto m = mediation; m && IsShowMedium) m->ShowMediumBanner();
}

void ShowMediumRectangle::OnDisable() {
  if (auto m = mediation) m->HideMediumBanner();
}

}  // namespace game
