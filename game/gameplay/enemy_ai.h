#pragma once
// A night enemy on the navigation mesh. Every nightfall sends it home before it is switched on;
// on nights 1 and 2 its target is its home, from night 3 the player. It chases within
// detectionRange and attacks within attackRange, but while the target stands inside a burning
// campfire's circle it waits at the circle's edge, facing the target and roaring now and then.
// One attack: 3 s wind-up, attackDamage, the scream, and 1 s later the fail panel.
#include "engine/engine_api.h"

namespace game {

class EnemyAI : public engine::Behaviour {
  WH_COMPONENT(EnemyAI, engine::Behaviour)
 public:
  engine::Ref<engine::GameObject> player;          // the target, chosen when enabled
  engine::Ref<engine::GameObject> safeZoneCenter;  // carries the campfire; required
  float safeZoneRadius = 15;
  float detectionRange = 100;
  float attackRange = 2;
  int attackDamage = 1000;
  float attackCooldown = 1.5f;
  engine::AudioClip screaming;
  engine::Ref<engine::Animator> animator;  // required
  float roarInterval = 8;
  engine::Ref<engine::GameObject> startPoint;  // home: the target on nights 1 and 2

  static constexpr float kEdgeMargin = 0.5f;      // the wait point lies this far outside the circle
  static constexpr float kArrivalDistance = 0.5f;  // this close to the wait point counts as there
  static constexpr float kAttackWindUp = 3;
  static constexpr float kFailPanelDelay = 1;
  static constexpr float kDetourDistance = 2;
  static constexpr float kDetourDegrees = 45;
  static constexpr float kTurnRate = 3;
  static constexpr float kMinFlatLook = 0.1f;
  static constexpr float kSamePoint = 0.00001f;
  static constexpr uint64_t kPathRefreshFrames = 4;  // a chase asks for its path afresh this often

  // Game time from which a new attack may begin, and from which the next roar may play.
  double nextAttackTime() const { return nextAttackTime_; }
  double nextRoarTime() const { return nextRoarTime_; }
  bool attacking() const { return attackRoutine_.IsRunning(); }

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

  static void Reflect(engine::TypeBuilder<EnemyAI>& t);

 private:
  void MoveToSafeZoneEdge();
  void Chase();
  void Idle();
  void FacePlayer();
  void ResetToStartPoint();
  engine::Routine Attack();
  float EffectiveSafeZoneRadius() const;
  void MoveAgentTo(const engine::Vec3& destination);
  bool PathToTargetIsComplete(const engine::Vec3& target);

  engine::Ref<engine::NavMeshAgent> agent_;
  double nextAttackTime_ = 0;
  double nextRoarTime_ = 0;
  engine::RoutineHandle attackRoutine_;
  engine::NavMeshPath path_;       // reused by every chase query
  engine::Vec3 requested_{0};      // the destination last handed to the agent
  bool pathComplete_ = false;      // what the last path query found
  uint64_t pathFrame_ = 0;         // the frame it counts from
  uint64_t lastChaseFrame_ = 0;
  engine::StaticEvent<>::Token nightToken_ = 0;
};

}  // namespace game
