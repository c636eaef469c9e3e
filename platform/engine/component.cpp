// Component construction (only through AddComponent) and its shortcuts to the owner.
#include "platform/engine/component.h"

#include <cstdio>
#include <cstdlib>

#include "platform/engine/game_object.h"

namespace engine {

namespace detail {
// Ties a component to its game object while it is being constructed, through a pointer kept per
// thread. That pointer must be set before a component's constructor runs, or the program aborts
// with a message. Afterwards the shortcuts simply forward to the stored owner.
GameObject*& constructingOwner() {
    thread_local GameObject* owner = nullptr;
    return owner;
}
}  // namespace detail

namespace {
GameObject& requireOwner() {
    GameObject* owner = detail::constructingOwner();
    if (!owner) {
        std::fprintf(
            stderr,
            "engine: components are made with GameObject::AddComponent<T>(), not directly\n");
        std::abort();
    }
    return *owner;
}
}  // namespace

// The base initialiser calls requireOwner() first, so a null owner aborts before owner_ is stored.
Component::Component() : Object(requireOwner().world()), owner_(detail::constructingOwner()) {}

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
const std::string& Component::tag() const { return owner_->tag(); }
bool Component::CompareTag(std::string_view tag) const { return owner_->CompareTag(tag); }

}  // namespace engine
