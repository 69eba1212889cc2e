#pragma once
// The remote switches a test expects, compared field by field.
#include "game/services/remote_setting.h"

#include <gtest/gtest.h>

namespace services_testing {

struct Switches {
  bool Adon = false;
  bool AdmobBanner = false;
  bool AdmobAppOpen = false;
  bool MainMenuAdsOne = false;
  bool MainMenuAdsTwo = false;
  float longtimead = 0;
};

// Either the run's record or a live component's own fields.
template <typename Holder>
void ExpectSwitches(const Holder& s, const Switches& v) {
  EXPECT_EQ(s.Adon, v.Adon);
  EXPECT_EQ(s.AdmobBanner, v.AdmobBanner);
  EXPECT_EQ(s.AdmobAppOpen, v.AdmobAppOpen);
  EXPECT_EQ(s.MainMenuAdsOne, v.MainMenuAdsOne);
  EXPECT_EQ(s.MainMenuAdsTwo, v.MainMenuAdsTwo);
  EXPECT_EQ(s.longtimead, v.longtimead);
}

}  // namespace services_testing
