// Game object creation, activation and the life-cycle calls that activation causes.
#include "platform/engine/game_object.h"

#include "platform/engine/behaviour.h"
#include "platform/engine/world.h"

namespace engine {

// Builds game objects around a transform kept as component 0, looks them up through a world, and
// turns changes of active state into life-cycle calls on behaviours. An object is active in the
// hierarchy when its own flag and the flags of its ancestors are set. SetActive passes through
// onHierarchyActiveChanged to propagateActivation, which walks down the tree, while attach starts
// a single new behaviour; both leave the hooks themselves to the world. The creation and lookup
// calls that take no world depend on World::current().
GameObject::GameObject(World& world, std::string name) : Object(world), name_(std::move(name)) {
    detail::constructingOwner() = this;
    auto t = std::make_unique<Transform>();
    detail::constructingOwner() = nullptr;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Components go first, the transform (index 0) last, so they may still read it.
    while (components_.size() > 1) components_.pop_back();
    components_.clear();
}

GameObject& GameObject::Create(World& world, std::string name) {
    return world.createObject(std::move(name));
}

GameObject& GameObject::Create(std::string name) {
    World* w = World::current();
    if (!w) {
        std::fprintf(stderr,
                     "engine: GameObject::Create(name) needs a current world (World::Scope)\n");
        std::abort();
    }
    return w->createObject(std::move(name));
}

GameObject* GameObject::Find(std::string_view name) {
    World* w = World::current();
    return w ? w->find(name) : nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    World* w = World::current();
    if (!w) return nullptr;
    for (const auto& go : w->objects())
        if (!go->isDestroying() && go->activeInHierarchy() && go->CompareTag(tag)) return go.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    World* w = World::current();
    if (!w) return out;
    for (const auto& go : w->objects())
        if (!go->isDestroying() && go->activeInHierarchy() && go->CompareTag(tag))
            out.push_back(go.get());
    return out;
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    // While a builder fills this root the request is only noted in keepInactive_, so activeSelf_
    // stays as it is and no hook runs.
    if (building_) {
        keepInactive_ = !active;
        return;
    }
    if (active == activeSelf_) return;
    // Must be read before the flag changes. Under an inactive parent it is false both before and
    // after, so no hook runs.
    bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    world().structureChanged();
    onHierarchyActiveChanged(wasActive);
}

void GameObject::attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    components_.push_back(std::move(component));
    world().structureChanged();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        world().registerBehaviour(*b);
        if (activeInHierarchy() && !isDestroying()) {
            world().awakeBehaviour(*b);
            // Awake may have destroyed or disabled the behaviour, so its state is read again
            // before it is enabled.
            if (b->isAlive() && b->enabled_ && !b->isDestroying()) world().enableBehaviour(*b);
        }
    }
}

void GameObject::onHierarchyActiveChanged(bool wasActive) {
    bool now = activeInHierarchy();
    if (now != wasActive) propagateActivation(now);
}

void GameObject::propagateActivation(bool nowActive) {
    // Index loops: a hook may add components or children while we walk.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(components_[i].get());
        if (!b || b->isDestroying()) continue;
        if (nowActive) {
            world().awakeBehaviour(*b);
            // The hierarchy is asked again because the Awake just run may have deactivated this
            // object or an ancestor.
            if (b->enabled_ && activeInHierarchy()) world().enableBehaviour(*b);
        } else if (b->onEnableCalled_) {
            world().disableBehaviour(*b);
            world().stopRoutines(*b);
        }
    }
    auto children = transform_->children();
    for (Transform* child : children) {
        GameObject& go = child->gameObject();
        // A child switched off by its own flag was inactive before and stays so, hence its whole
        // subtree is skipped.
        if (go.activeSelf_) go.propagateActivation(nowActive);
    }
}

}  // namespace engine
