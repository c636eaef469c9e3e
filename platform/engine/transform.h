// Position, rotation and scale of a game object, local to its parent, and the hierarchy
// of parents and children. World values are computed from the chain of parents and kept
// until the object or one of its parents moves.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

class Transform final : public Component {
  public:
    Transform() = default;

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    void setLocalPosition(Vector3 p) {
        localPosition_ = p;
        moved();
    }
    void setLocalRotation(Quaternion q) {
        localRotation_ = q.normalized();
        moved();
    }
    void setLocalScale(Vector3 s) {
        localScale_ = s;
        moved();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 e) {
        localRotation_ = Quaternion::Euler(e);
        moved();
    }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setPosition(Vector3 p);
    void setRotation(Quaternion q);
    void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q) {
        setPosition(p);
        setRotation(q);
    }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const {
        return Quaternion::Inverse(rotation()) * world;
    }

    enum class Space { Self, World };
    void Translate(Vector3 delta, Space space = Space::Self);
    void Rotate(Vector3 eulerDegrees, Space space = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space space = Space::Self);
    void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());
    void LookAt(const Transform& target) { LookAt(target.position()); }

    Transform* parent() const { return parent_; }
    // keepWorld: the object stays where it is in the world (its local values change).
    void setParent(Transform* parent, bool keepWorld = true);
    Transform& root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* getChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // A direct child by name, or a path "a/b/c" of names below this transform.
    Transform* Find(std::string_view nameOrPath) const;
    // The first descendant of that name at any depth (breadth first).
    Transform* FindDeep(std::string_view name) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();
    void SetSiblingIndex(int index);
    void DetachChildren();

    // Changes whenever the world pose (position, rotation or scale) may have changed since it
    // was last read, so followers such as the physics skip objects that stayed put.
    std::uint32_t poseVersion() const {
        watch();
        return poseVersion_;
    }

  private:
    friend class GameObject;
    friend class World;
    // This object or a parent moved: the kept world values of this subtree are stale.
    void moved() {
        if (watched_) movedWatched();
    }
    void movedWatched();
    // Marks this object and its parents as read since their last move.
    void watch() const {
        for (const Transform* t = this; t && !t->watched_; t = t->parent_) t->watched_ = true;
    }

    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // Kept world values, valid while their version is the current one. A watched object's
    // parents are all watched, so a move reaches every watched object below it.
    mutable bool watched_ = false;
    std::uint32_t poseVersion_ = 1;
    mutable std::uint32_t positionVersion_ = 0;
    mutable std::uint32_t rotationVersion_ = 0;
    mutable Vector3 worldPosition_{};
    mutable Quaternion worldRotation_{};
};

}  // namespace engine
