// Transform hierarchy and the conversions between local and world space.
#include "platform/engine/transform.h"

#include <algorithm>
#include <deque>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

// Combines each object's local pose with its chain of parents into world values, and keeps
// position and rotation until the object or an ancestor moves. Reading a kept value or the pose
// version marks the object and its ancestors as watched; a move clears that mark, raises
// poseVersion_ and passes down to the children, stopping at those not read since their last move.
// Code that changes a local value or the parent must call moved() afterwards, or later reads
// return stale values. Hierarchy edits keep parent_ and the parent's children_ list in step.
void Transform::movedWatched() {
    watched_ = false;
    if (++poseVersion_ == 0) poseVersion_ = 1;  // 0 never names a kept value
    for (Transform* c : children_) c->moved();
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    // Both tests are needed: watched_ says nothing moved since the last read, the version says
    // that read included the position. Reading only the rotation after a move sets watched_ but
    // leaves positionVersion_ behind.
    if (watched_ && positionVersion_ == poseVersion_) return worldPosition_;
    worldPosition_ = parent_->TransformPoint(localPosition_);
    watch();
    positionVersion_ = poseVersion_;
    return worldPosition_;
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    if (watched_ && rotationVersion_ == poseVersion_) return worldRotation_;
    // Renormalised because rounding makes products of unit quaternions drift from unit length.
    worldRotation_ = (parent_->rotation() * localRotation_).normalized();
    watch();
    rotationVersion_ = poseVersion_;
    return worldRotation_;
}

// Multiplies the scales axis by axis up the chain without regard to rotation, and computes them on
// each call instead of keeping them.
Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::setPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    moved();
}

void Transform::setRotation(Quaternion q) {
    // Solves world = parent * local for the local part: under a parent turned 90 degrees about an
    // axis, a world turn of 120 about the same axis is stored as 30.
    localRotation_ =
        parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized();
    moved();
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // Scale, then rotation, then offset, once per level going up. With scale 2, no rotation and
    // position (5,0,0), local (1,0,0) becomes (7,0,0).
    Vector3 p = localRotation_ * Vector3::Scale(localScale_, local) + localPosition_;
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undoes TransformPoint in reverse order, so the outermost parent comes first: (7,0,0) less
    // the offset of 5 is 2, and divided by scale 2 is 1.
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    p = Quaternion::Inverse(localRotation_) * (p - localPosition_);
    // An axis of scale 0 can't be undone; answering 0 keeps infinities and NaN out of the result.
    auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {safeDiv(p.x, localScale_.x), safeDiv(p.y, localScale_.y), safeDiv(p.z, localScale_.z)};
}

void Transform::Translate(Vector3 delta, Space space) {
    setPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 e, Space space) {
    Quaternion q = Quaternion::Euler(e);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies on
        // the left to turn about the world's axes.
        localRotation_ = (localRotation_ * q).normalized();
        moved();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::Rotate(Vector3 axis, float degrees, Space space) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (space == Space::Self) {
        localRotation_ = (localRotation_ * q).normalized();
        moved();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // A target at the object's own position gives no direction, so the rotation stays as it is.
    if (d.sqrMagnitude() < Mathf::Epsilon) return;
    setRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::setParent(Transform* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    // Loops that climb parent_ would never end in a cycle, so such a request is dropped with
    // nothing changed.
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Read while the old parent is still in place, since these values depend on its chain.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    bool wasActive = gameObject().activeInHierarchy();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // Also clears the watch mark, so that no watched object ends up below an unwatched new parent.
    moved();
    world().structureChanged();  // activity in the hierarchy may follow the new parent
    if (keepWorld) {
        setPosition(worldPos);
        setRotation(worldRot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
        // World scale over the new parent's scale: 6 under a parent of 3 gives 2, and an axis
        // where the parent has 0 gets 0.
        localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y),
                       safeDiv(worldScale.z, ps.z)};
        moved();
    }
    // Comes last, so whatever reacts to a change of activity finds the new parent and pose in
    // place.
    gameObject().onHierarchyActiveChanged(wasActive);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::getChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

// Takes one name at a time and follows the first direct child that matches, without going back:
// for "a/b", a second child "a" isn't tried when the first has no "b". An empty path gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return t == this ? nullptr : const_cast<Transform*>(t);
}

Transform* Transform::FindDeep(std::string_view name) const {
    std::deque<const Transform*> queue(children_.begin(), children_.end());
    while (!queue.empty()) {
        const Transform* t = queue.front();
        queue.pop_front();
        if (t->name() == name) return const_cast<Transform*>(t);
        // Children queue up behind the rest of the current level, so a shallower match wins over a
        // deeper one.
        queue.insert(queue.end(), t->children_.begin(), t->children_.end());
    }
    return nullptr;
}

bool Transform::IsChildOf(const Transform& other) const {
    // The walk starts at this object, so a transform counts as a child of itself.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// The huge index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The index counts positions with this object already removed: moving A to 1 in A, B, C gives
    // B, A, C.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::DetachChildren() {
    // setParent erases from children_, so the loop needs its own copy.
    auto copy = children_;
    for (Transform* c : copy) c->setParent(nullptr, true);
}

}  // namespace engine
