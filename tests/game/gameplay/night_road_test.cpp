// The road of a night, played on a small world from day 1: two quiet nights at home, then night 3
// with the hunt around a wall, the wait at a burning campfire's edge, the fire burning out, the
// attack and the fail panel.
#include "night_world.h"

#include <cmath>
#include <vector>

using namespace engine;
using namespace night_world;
using game::DayNightCycle;

namespace {

class NightRoad : public NightWorld {};

TEST_F(NightRoad, ThirdNightHuntsThePlayerOutOfTheBurntOutCampfiresCircle) {
  WorldOptions o;
  o.freshStart = true;
  o.dayDuration = 10;
  o.nightDuration = 60;
  o.burnDuration = 20;
  o.player = {40, 0, 0};
  // The hunter's way to the player runs round a wall; the other one lives over 100 units away.
  o.walls = {{{57, 1, 0}, {2, 2, 16}}};
  o.enemies = {{{75, 0, 20}, {75, 0, 0}}, {{10, 0, -90}, {0, 0, -100}}};
  Build(o);
  const Vec3 home[] = {{75, 0, 0}, {0, 0, -100}};
  EXPECT_EQ(cycle->dayCount, 1);

  // Nights 1 and 2: everyone stays home.
  ASSERT_TRUE(PlayUntil([&] { return cycle->IsNight(); }, 11));
  std::vector<bool> sentHome;
  DayNightCycle::OnNightStarted.Subscribe([&] {
    for (size_t i = 0; i < 2; ++i)
      sentHome.push_back(!enemies[i]->activeSelf() && Flat(pos(i), home[i]) < 0.01f);
  });
  for (int night = 1; night <= 2; ++night) {
    ASSERT_EQ(cycle->nightCount, night);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(ai(i)->player, homes[i]) << "night " << night;
    ASSERT_TRUE(PlayUntil([&] { return !cycle->IsNight(); }, 61));
    for (size_t i = 0; i < 2; ++i) EXPECT_LE(Flat(pos(i), home[i]), 2.05f) << "home by the end of night " << night;
    ASSERT_TRUE(PlayUntil([&] { return cycle->IsNight(); }, 11));
  }

  // Night 3: sent home at nightfall while still off, then the player is the target.
  ASSERT_EQ(cycle->nightCount, 3);
  EXPECT_EQ(sentHome, std::vector<bool>({true, true, true, true})) << "nightfalls 2 and 3, both enemies";
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(ai(i)->player, player);
  EXPECT_EQ(health->currentHealth(), 100);
  health->HungerFull();  // the player has eaten, so only the enemies can hurt

  int inWall = 0;
  int frames = 0, towardsPlayer = 0;
  ASSERT_TRUE(PlayUntil(
      [&] {
        const Vec3 p = pos(0);
        inWall += std::abs(p.x - 57) < 1 && std::abs(p.z) < 8 ? 1 : 0;
        ++frames;
        towardsPlayer += Flat(agent(0)->destination(), player->transform().position()) < 0.05f ? 1 : 0;
        return math::Distance(p, player->transform().position()) < 8;
      },
      15));
  EXPECT_EQ(towardsPlayer, frames) << "a complete path to the player on every frame";
  EXPECT_EQ(inWall, 0) << "round the wall on the mesh, not through it";
  EXPECT_TRUE(anim(0)->GetBool("isMoving"));
  EXPECT_TRUE(agent(1)->isStopped()) << "the far one idles";
  EXPECT_FALSE(anim(1)->GetBool("isMoving"));

  // The player runs into the campfire's circle and lights it.
  player->transform().SetPosition({8, 0, 0});
  fire->AddWoodToFire(10);
  ASSERT_TRUE(fire->IsBurning());
  const Vec3 centre{0, 0, 0};
  Step();
  for (size_t i = 0; i < 2; ++i) {
    const Vec3 side = math::Normalize(Vec3(pos(i).x, 0, pos(i).z));
    EXPECT_LT(Flat(agent(i)->destination(), side * 15.5f), 0.05f) << "every enemy makes for the edge, however far";
  }
  ASSERT_TRUE(PlayUntil([&] { return agent(0)->isStopped(); }, 10));
  EXPECT_NEAR(Flat(pos(0), centre), 15.5f, 0.55f);
  Play(1);
  EXPECT_EQ(roars[0].size(), 1u);
  EXPECT_EQ(health->currentHealth(), 100);

  // The fire burns out; the hunter comes in and attacks.
  ASSERT_TRUE(PlayUntil([&] { return !fire->IsBurning(); }, 21));
  EXPECT_TRUE(cycle->IsNight());
  const size_t homeAttacks = attacks[0].size();  // the first nights' attacks on its own start point
  ASSERT_TRUE(PlayUntil([&] { return attacks[0].size() > homeAttacks; }, 6));
  EXPECT_FALSE(ui->FailPanel->activeSelf());
  ASSERT_TRUE(PlayUntil([&] { return health->currentHealth() == 0; }, 3.1));
  EXPECT_NEAR(Time::time() - attacks[0].back(), 3, 2.5 / 60);
  EXPECT_TRUE(ui->FailPanel->activeSelf());
  EXPECT_EQ(screams(), 1);
  Play(1.1);
  EXPECT_TRUE(ui->FailPanel->activeSelf());
  EXPECT_EQ(Log::Count(LogLevel::Error), 0u);
}

}  // namespace
