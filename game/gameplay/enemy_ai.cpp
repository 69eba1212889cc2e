#include "game/gameplay/enemy_ai.h"

#include "game/frontend/ui_manager.h"
#include "game/gameplay/day_night_cycle.h"
#include "game/gameplay/enemy_manager.h"
#include "game/gameplay/fire.h"
#include "game/gameplay/player_health.h"

namespace game {

using engine::GameObject;
using engine::NavMeshPathStatus;
using engine::Ref;
using engine::Time;
using engine::Vec3;
namespace math = engine::math;

WH_REGISTER_COMPONENT(EnemyAI)
void EnemyAI::Reflect(engine::TypeBuilder<EnemyAI>& t) {
  WH_FIELDS(t, player, safeZoneCenter, safeZoneRadius, detectionRange, attackRange, attackDamage, attackCooldown,
            screaming, animator, roarInterval, startPoint);
}

namespace {
// The unit vector from `from` to `to`; zero when the two all but coincide.
Vec3 Direction(const Vec3& from, const Vec3& to) {
  const Vec3 d = to - from;
  const float length = math::Length(d);
  return length <= EnemyAI::kSamePoint ? Vec3(0) : d / length;
}
}  // namespace

void EnemyAI::Awake() {
  agent_ = GetComponent<engine::NavMeshAgent>();
  // Held from creation to destruction, so an enemy switched off by day still hears the nightfall.
  Ref<EnemyAI> self(this);
  nightToken_ = DayNightCycle::OnNightStarted.Subscribe([self] {
    if (auto enemy = self) enemy->ResetToStartPoint();
  });
}

void EnemyAI::OnDestroy() { DayNightCycle::OnNightStarted.Unsubscribe(nightToken_); }

void EnemyAI::OnEnable() {
  // Without a cycle there is no night number: home, as on the first nights.
  auto cycle = DayNightCycle::ins;
  if (cycle && cycle->nightCount > 2) player = GameObject::FindWithTag("Player");
  else player = startPoint;
}

void EnemyAI::Update() {
  if (!player) return;
  const Vec3 target = player->transform().position();
  const float radius = EffectiveSafeZoneRadius();
  if (radius > 0 && math::Distance(target, safeZoneCenter->transform().position()) <= radius) {
    MoveToSafeZoneEdge();
    return;
  }
  const float d = math::Distance(transform().position(), target);
  if (d > detectionRange) {
    Idle();
  } else if (d > attackRange) {
    Chase();
  } else if (!attackRoutine_.IsRunning() && Time::time() >= nextAttackTime_) {
    // One attack at a time, spaced by the cooldown from the end of the last.
    attackRoutine_ = StartRoutine(Attack());
  }
}

float EnemyAI::EffectiveSafeZoneRadius() const {
  auto cycle = DayNightCycle::ins;
  if (!cycle || !cycle->IsNight()) return safeZoneRadius;
  auto fire = safeZoneCenter->GetComponent<Fire>();
  return fire && fire->IsBurning() ? safeZoneRadius : 0;
}

void EnemyAI::MoveToSafeZoneEdge() {
  const Vec3 center = safeZoneCenter->transform().position();
  const Vec3 edge = center + Direction(center, transform().position()) * (safeZoneRadius + kEdgeMargin);
  agent_->SetIsStopped(false);
  MoveAgentTo(edge);
  if (math::Distance(transform().position(), edge) <= kArrivalDistance) {
    Idle();
    FacePlayer();
    if (Time::time() >= nextRoarTime_) {
      animator->SetBool("Roar", true);
      nextRoarTime_ = Time::time() + roarInterval;
    }
  } else {
    animator->SetBool("isMoving", true);
    animator->SetBool("isAttacking", false);
  }
}

void EnemyAI::Idle() {
  agent_->SetIsStopped(true);
  animator->SetBool("isMoving", false);
  animator->SetBool("isAttacking", false);
}

void EnemyAI::FacePlayer() {
  const Vec3 dir = Direction(transform().position(), player->transform().position());
  const Vec3 flat{dir.x, 0, dir.z};
  // A target almost straight above or below is not turned to.
  if (math::Length(flat) <= kMinFlatLook) return;
  transform().SetRotation(
      math::Slerp(transform().rotation(), math::LookRotation(flat), Time::deltaTime() * kTurnRate));
}

void EnemyAI::Chase() {
  if (!agent_->enabled()) return;
  const Vec3 target = player->transform().position();
  if (PathToTargetIsComplete(target)) {
    agent_->SetIsStopped(false);
    MoveAgentTo(target);
    animator->SetBool("isMoving", true);
    animator->SetBool("isAttacking", false);
    animator->ResetTrigger("Roar");
    return;
  }
  // No way through: sidestep, a short step turned clockwise off the direct line. The stopped
  // state and the animation stay as they are.
  const Vec3 position = transform().position();
  const Vec3 aside = math::RotateAboutUp(Direction(position, target), kDetourDegrees);
  MoveAgentTo(position + aside * kDetourDistance);
}

bool EnemyAI::PathToTargetIsComplete(const Vec3& target) {
  // A path query over a forest is the dearest part of a chase, so while a chase goes on each enemy
  // asks afresh only every few frames, the enemies in turn; the first frame of a chase always asks.
  const uint64_t frame = Time::frameCount();
  const bool chasing = lastChaseFrame_ + 1 == frame;
  lastChaseFrame_ = frame;
  if (chasing && frame - pathFrame_ < kPathRefreshFrames) return pathComplete_;
  pathComplete_ = agent_->CalculatePath(target, path_) && path_.status() == NavMeshPathStatus::PathComplete;
  // Spread the next asks over the frames between refreshes, so they do not all fall on one frame.
  pathFrame_ = chasing ? frame : frame - Ref<EnemyAI>(this).handle().index % kPathRefreshFrames;
  return pathComplete_;
}

void EnemyAI::MoveAgentTo(const Vec3& destination) {
  // Asking again for the destination the agent already walks to would only make it plan the same
  // path once more, every frame.
  if (agent_->hasDestination() && destination == requested_) return;
  if (agent_->SetDestination(destination)) requested_ = destination;
}

void EnemyAI::ResetToStartPoint() {
  if (!startPoint) return;
  agent_->Warp(startPoint->transform().position());
  animator->SetBool("isMoving", false);
  animator->SetBool("isAttacking", false);
}

engine::Routine EnemyAI::Attack() {
  agent_->SetIsStopped(true);
  animator->SetBool("isMoving", false);
  animator->SetTrigger("Attack");
  // Switching the enemy off (the day) ends the routine here, before any damage.
  co_await engine::WaitForSeconds(kAttackWindUp);
  // The hit does not look at the distance again; a start point has no health and takes none.
  if (auto health = player ? player->GetComponent<PlayerHealth>() : Ref<PlayerHealth>()) {
    health->TakeDamage(attackDamage);
    EnemyManager::ins->soundSource->PlayOneShot(screaming);
    co_await engine::WaitForSeconds(kFailPanelDelay);
    UIManager::Instance->FailPanel->SetActive(true);
  }
  nextAttackTime_ = Time::time() + attackCooldown;
}

}  // namespace game
