/*
 * Turns local position, rotation and scale into world values and back by recursing through the
 * parents. Reads go up the chain and combine on the way down, while the world setters first
 * convert their argument into the parent's space and then store it as a local value. Reparenting
 * uses both: it reads the world values under the old parent and writes them back under the new
 * one.
 */
#include "engine/core/transform.h"

#include "engine/core/game_object.h"

#include <algorithm>

namespace engine {

Transform* Transform::Find(std::string_view childName) const {
  for (Transform* c : children_)
    if (c->gameObject().name() == childName) return c;
  return nullptr;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
  if (parent == parent_) return;
  // IsChildOf also matches the object itself, so parenting to itself is refused too. The walks up
  // the parents end only because no loop can form here.
  if (parent && parent->IsChildOf(*this)) return;  // would make a loop
  // Read before parent_ changes, since these three depend on the old chain.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
    // Divides out the new parent's scale: a world scale of 6 under a parent scaled by 2 gives a
    // local 3. A zero parent axis gives 0 instead of a division by zero.
    localScale_ = Vec3(ps.x ? worldScale.x / ps.x : 0, ps.y ? worldScale.y / ps.y : 0, ps.z ? worldScale.z / ps.z : 0);
  }
  owner_.OnParentChanged();
}

Vec3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

Quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

// Multiplies axis by axis and ignores the rotations between levels, so under a rotated, unevenly
// scaled parent it is only an approximation.
Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::SetPosition(const Vec3& p) { localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p; }

void Transform::SetRotation(const Quat& r) {
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& r) {
  SetPosition(p);
  SetRotation(r);
}

void Transform::Rotate(const Vec3& eulerDegrees, Space space) {
  const Quat q = math::Euler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self) localRotation_ = glm::normalize(localRotation_ * q);
  else SetRotation(q * rotation());
}

void Transform::Translate(const Vec3& delta, Space space) {
  SetPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& up) {
  const Vec3 dir = worldPoint - position();
  // A point at nearly the same position gives no direction, so the rotation is kept.
  if (math::Length(dir) > 1e-6f) SetRotation(math::LookRotation(dir, up));
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  const Vec3 p = localRotation_ * (localScale_ * local) + localPosition_;
  return parent_ ? parent_->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse, outermost parent first, then offset, rotation and scale. With
// no parent or rotation, position 1 and scale 2, local 3 becomes 7 and comes back as (7 - 1) / 2 =
// 3. An axis scaled by 0 cannot be recovered and gives 0.
Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  const Vec3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  const Vec3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
  return {localScale_.x ? unrotated.x / localScale_.x : 0, localScale_.y ? unrotated.y / localScale_.y : 0,
          localScale_.z ? unrotated.z / localScale_.z : 0};
}

}  // namespace engine
