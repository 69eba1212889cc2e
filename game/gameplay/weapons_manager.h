#pragma once
// Weapon rewards: the weapon models the player can hold, the zone that earned a weapon, and the
// coin reward. On the player, it also runs the reward zones: standing 2 s in a "Weapon" zone or a
// "2x" zone fills a bar, and a full bar asks for a rewarded video of that zone's kind.
#include "engine/engine_api.h"

#include <string_view>
#include <vector>

namespace game {

class RewardedLoadingAds;

class WeaponsManager : public engine::Behaviour {
  WH_COMPONENT(WeaponsManager, engine::Behaviour)
 public:
  static inline engine::StaticRef<WeaponsManager> instance;  // set when enabled

  // ---- the reward zones ----
  engine::Ref<engine::GameObject> fillBarObject;  // the bar's panel, shown while a zone fills
  engine::Ref<engine::Image> fillBar;             // a filled image: 0..1
  bool isFilling = false;
  float currentFill = 0;
  static constexpr float fillTime = 2;  // seconds of scaled time for a full bar
  engine::Ref<RewardedLoadingAds> rewardLoading;

  static constexpr const char* kWeaponZoneTag = "Weapon";
  static constexpr const char* kCoinZoneTag = "2x";
  static constexpr int kWeaponRewardKind = 1;
  static constexpr int kCoinRewardKind = 2;

  engine::Ref<engine::GameObject> getobject;             // the weapon zone the player stands in
  std::vector<engine::Ref<engine::GameObject>> weapons;  // indexed by the preference "weapon"
  engine::Ref<engine::GameObject> GetBtn;

  // Zone names, compared exactly; a name's position is its weapon's index.
  static constexpr std::string_view kWeaponNames[] = {"Axe-1",   "Fantasy_Axe2H",   "Axe-2",    "Axe",
                                                      "Sword-1", "kitchen_knife-1", "knifeD-1", "Machete-1"};
  static constexpr int kMinMultiplier = 1;
  static constexpr int kMaxMultiplier = 3;

  // The index of the weapon a zone of this name gives, or -1.
  static int WeaponIndex(std::string_view zoneName);

  // The zone whose full bar asked for a weapon video: the reward goes to it, even when the player
  // has left it or walked into another zone before the video ends.
  void RememberRewardZone(engine::GameObject& zone);
  // Equips the zone's weapon and destroys the zone.
  void GiveReward();
  // The coins times the multiplier, held to 1..3.
  void GetEnoughMoneyRewardedx(int multiplier);
  void GetWeapons();
  // Every model off, then the one at `index` on; an index outside the list shows none.
  void ShowOnly(int index);

  void OnEnable() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<WeaponsManager>& t);

 private:
  engine::Ref<engine::GameObject> rewardZone_;
};

}  // namespace game
