// A part attached to a game object: the base of transforms, behaviours and every engine
// record (colliders, audio sources, animators, widgets).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
  public:
    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

  protected:
    // Components are made only by GameObject::AddComponent, which says whose they are.
    Component();

  private:
    friend class GameObject;
    GameObject* owner_;
};

}  // namespace engine
