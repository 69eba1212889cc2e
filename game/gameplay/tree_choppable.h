#pragma once
// A tree: a normal tree falls on its last hit and drops wood; an apple tree drops apples until its
// stock is empty and never falls. Hits come from "Axe" contacts on the tree's trigger (which cost
// the player health) and from weapon triggers (AttackHit).
#include "engine/engine_api.h"

#include <vector>

namespace game {

enum class TreeType { NormalTree = 0, AppleTree = 1 };

// Two whole numbers, both ends of a range included.
struct IntRange {
  WH_RECORD(IntRange)
  int x = 0;
  int y = 0;
};

class TreeChoppable : public engine::Behaviour {
  WH_COMPONENT(TreeChoppable, engine::Behaviour)
 public:
  TreeType treeType = TreeType::NormalTree;
  int maxHealth = 3;
  int currentHealth = 0;  // from maxHealth on the first frame
  engine::Ref<engine::GameObject> standingModel;
  engine::Ref<engine::GameObject> cuttedModel;  // its parts carry rigid bodies
  engine::Ref<engine::GameObject> woodTemplate;  // "template:Name" in scene data
  std::vector<engine::Ref<engine::GameObject>> woodSpawnPoints;
  engine::Ref<engine::GameObject> appleTemplate;
  int applesPerHit = 1;
  IntRange totalAppleRange{5, 10};
  float appleSpawnRadius = 0.5f;
  int applesRemaining = 0;
  engine::Ref<engine::GameObject> appleMeshObject;
  float spawnImpulse = 1.5f;
  engine::AudioClip chopSound;  // a clip with no name is unset
  engine::AudioClip fallSound;
  bool isChopped = false;
  engine::Ref<engine::Collider> treeCollider;  // the tree's own, taken on the first frame

  static constexpr float kDestroyDelay = 20;  // seconds of game time after the fall
  static constexpr float kAppleHeight = 1.5f;
  static constexpr float kWoodBlastLift = 0.5f;
  static constexpr float kWoodBlastRadius = 1;
  static constexpr float kTreeShakeDuration = 0.2f, kTreeShakeMagnitude = 0.05f;
  static constexpr float kAppleShakeDuration = 0.15f, kAppleShakeMagnitude = 0.02f;
  // Closer than this, a hit has no direction.
  static constexpr float kMinNormalLength = 0.00001f;

  // The hit point is carried to ChopDown and used by neither.
  void TakeHit(int damage, const engine::Vec3& hitPoint, const engine::Vec3& hitNormal);
  // Fells the tree once: the cut parts are pushed along -hitNormal.
  void ChopDown(const engine::Vec3& hitPoint, const engine::Vec3& hitNormal);
  // As if struck from above: the cut parts are pushed straight down.
  void ChopDown();
  void DropApples(int count);
  void UpdateAppleVisuals();

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  static void Reflect(engine::TypeBuilder<TreeChoppable>& t);

 private:
  void Shake(float duration, float magnitude);
  int DrawAppleStock() const;
};

}  // namespace game
