// What "absent" means for a Ref, registration by member name, and statics that belong to one engine.
#include "support/engine_fixture.h"

#include "engine/core/statics.h"

#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineTest;
using testing_support::QuietOptions;

namespace {

class Marker : public Behaviour {
  WH_COMPONENT(Marker, Component)
  static inline StaticRef<Marker> Instance;
  static inline StaticEvent<int> OnPing;

  // A fresh Marker starts at 1, so the value 7 written through the field's address in the key test
  // can't be mistaken for the default.
  int speed = 1;
  Ref<GameObject> target;
  bool pinged = false;
  void Ping() { pinged = true; }
  void Awake() override { Instance = this; }
  static void Reflect(TypeBuilder<Marker>& t);

 private:
  int hidden_ = 0;
};
WH_REGISTER_COMPONENT(Marker)
void Marker::Reflect(TypeBuilder<Marker>& t) {
  // The order of registration matters: the key test expects speed, target, then hidden. The member
  // pinged is not registered, so it must not appear among the keys.
  WH_FIELDS(t, speed, target);
  WH_METHODS(t, Ping);
  // This form gives the key explicitly, so it can differ from the member's name hidden_. Taking
  // the address of a private member compiles here because Reflect belongs to the class.
  t.Field("hidden", &Marker::hidden_);
}

// Registers nothing of its own: it declares no Reflect and still has its base's fields.
class QuietMarker : public Marker {
  WH_COMPONENT(QuietMarker, Marker)
  int notAField = 0;
};
WH_REGISTER_COMPONENT(QuietMarker)

using Refs = EngineTest;

TEST_F(Refs, AbsentMeansTheSameToEveryTest) {
  GameObject& kept = Make("Kept");
  GameObject& doomed = Make("Doomed");
  Ref<GameObject> never;
  Ref<GameObject> live = kept;  // from a reference, no '&'
  Ref<GameObject> dead = doomed;
  // Taken before Destroy, so that two Refs which once held the same object can be compared after
  // its end.
  Ref<GameObject> deadTwin = doomed;
  Destroy(doomed);

  struct Case {
    const char* name;
    // Bound by reference, so each check reads the current state of the Ref declared above and not
    // a copy made when the table was built.
    const Ref<GameObject>& ref;
    bool present;
    // Separate from present: a destroyed target leaves present false but holds true, while a Ref
    // that was never set has both false.
    bool holds;
  };
  const Case cases[] = {{"never set", never, false, false}, {"live", live, true, true}, {"destroyed", dead, false, true}};
  auto check = [&](const char* moment) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + moment);
      EXPECT_EQ(static_cast<bool>(c.ref), c.present);
      EXPECT_EQ(c.ref == nullptr, !c.present);
      EXPECT_EQ(c.ref != nullptr, c.present);
      EXPECT_EQ(c.ref == Ref<GameObject>(), !c.present) << "absent Refs are all equal";
      EXPECT_EQ(c.ref.HoldsReference(), c.holds);
    }
  };
  // The same table runs before and after a frame, so reclaiming the object must not change any
  // answer.
  check("right after Destroy");
  Frames(1);
  check("after the frame reclaimed it");
  EXPECT_TRUE(dead == deadTwin);
  EXPECT_FALSE(live == dead);
  EXPECT_TRUE(live == Ref<GameObject>(kept));
  EXPECT_THROW(dead->name(), MissingReference);
}

TEST_F(Refs, SceneKeysAreTheMembersNames) {
  const TypeInfo* type = TypeRegistry::Find("Marker");
  ASSERT_NE(type, nullptr);
  std::vector<std::string> keys;
  for (const FieldInfo* f : type->AllFields()) keys.push_back(f->name);
  EXPECT_EQ(keys, (std::vector<std::string>{"speed", "target", "hidden"}));
  ASSERT_NE(type->FindMethod("Ping"), nullptr);

  GameObject& g = Make("M");
  Ref<Marker> m = g.AddComponent<Marker>();
  *static_cast<int*>(type->FindField("speed")->address(m.Get())) = 7;
  EXPECT_EQ(m->speed, 7) << "the key reaches the member of that name";
  EXPECT_TRUE(engine().CallMethod(*m, "Ping"));
  EXPECT_TRUE(m->pinged);

  const TypeInfo* quiet = TypeRegistry::Find("QuietMarker");
  ASSERT_NE(quiet, nullptr);
  EXPECT_TRUE(quiet->fields.empty()) << "a type without Reflect adds no fields";
  EXPECT_NE(quiet->FindField("speed"), nullptr) << "but keeps its base's";
}

TEST(Statics, BelongToOneEngine) {
  std::vector<int> heard;
  {
    Engine e(QuietOptions());
    // Adding the component runs Awake, which fills Instance; the assertion below relies on that
    // before any Step.
    e.CreateObject("M").AddComponent<Marker>();
    Marker::OnPing.Subscribe([&heard](int v) { heard.push_back(v); });
    ASSERT_TRUE(Marker::Instance);
    e.Step();
    Marker::OnPing.Raise(1);
    EXPECT_TRUE(Marker::Instance.HoldsReference()) << "nothing clears a static within a run";
  }
  EXPECT_FALSE(Marker::Instance.HoldsReference()) << "the ended engine took its statics along";
  EXPECT_FALSE(Marker::OnPing.HasSubscribers());

  // No Marker is created in this engine, so Instance has nothing to set it again. The list heard
  // outlives both engines and would show 2 if the old subscriber still ran.
  Engine next(QuietOptions());
  Marker::OnPing.Raise(2);
  EXPECT_EQ(heard, (std::vector<int>{1})) << "a subscriber from an ended engine is not called";
  Ref<Marker> copy = Marker::Instance;
  EXPECT_FALSE(copy.HoldsReference());
}

TEST(Statics, EventSubscribeUnsubscribeAndRaiseWithNoSubscriber) {
  StaticEvent<int> ev;
  ev.Raise(1);  // no subscriber: nothing happens
  std::vector<std::string> log;
  auto a = ev.Subscribe([&](int v) { log.push_back("a" + std::to_string(v)); });
  // Declared before the lambda, which captures it by reference and reads it only during a raise,
  // once Subscribe has assigned the real token.
  StaticEvent<int>::Token b = 0;
  b = ev.Subscribe([&](int v) {
    log.push_back("b" + std::to_string(v));
    ev.Unsubscribe(b);  // leaving inside a raise is safe
  });
  // This raise logs a1 and b1, and b removes itself. The next logs only a2; after a is removed,
  // raising 3 logs nothing.
  ev.Raise(1);
  ev.Raise(2);
  ev.Unsubscribe(a);
  ev.Raise(3);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2"}));
  EXPECT_FALSE(ev.HasSubscribers());
}

}  // namespace
