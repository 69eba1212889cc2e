// A game component written against the one engine header alone, as the game's own are.
#include "engine/engine_api.h"

#include "support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class Lantern : public Behaviour {
  WH_COMPONENT(Lantern, Behaviour)
  static inline StaticRef<Lantern> Instance;

  Ref<Light> light;
  Ref<AudioSource> hum;
  float fuel = 2;
  void Refill() { fuel = 2; }
  static void Reflect(TypeBuilder<Lantern>& t);

  // No code here clears Instance by hand, yet the test expects it to compare equal to null once
  // the object is destroyed and a frame has run.
  void Awake() override { Instance = this; }
  void Update() override {
    fuel -= Time::deltaTime();
    // Fuel keeps falling below zero, so the enabled check limits SetEnabled(false) to a frame
    // where the light is still on.
    if (fuel <= 0) light->enabled() ? light->SetEnabled(false) : void();
  }
};
WH_REGISTER_COMPONENT(Lantern)
void Lantern::Reflect(TypeBuilder<Lantern>& t) {
  WH_FIELDS(t, light, hum, fuel);
  WH_METHODS(t, Refill);
}

using EngineApi = EngineTest;

TEST_F(EngineApi, OneHeaderCarriesAGameComponent) {
  GameObject& g = Make("Lantern");
  Ref<Lantern> lantern = g.AddComponent<Lantern>();
  lantern->light = g.AddComponent<Light>();
  ASSERT_TRUE(Lantern::Instance == lantern);
  // 150 frames of 1/60 s make 2.5 s, comfortably past the 2 s of fuel.
  Frames(150);
  EXPECT_FALSE(lantern->light->enabled()) << "two seconds of fuel burnt out";
  Destroy(g);
  Frames(1);
  EXPECT_TRUE(Lantern::Instance == nullptr);
}

}  // namespace
