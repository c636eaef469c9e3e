// The base of scripted components: the life-cycle hooks the world calls in a fixed order,
// timed calls by name and routines. Game behaviours override only the hooks they need.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace physics {
class Collider;
struct Collision;
}  // namespace physics

namespace engine {

class Behaviour : public Component {
  public:
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy (and not being destroyed).
    bool isActiveAndEnabled() const { return onEnableCalled_; }

    // Life cycle, in the order the world calls them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Physics messages, delivered by the physics layer to the behaviours of both objects.
    virtual void OnTriggerEnter(physics::Collider&) {}
    virtual void OnTriggerStay(physics::Collider&) {}
    virtual void OnTriggerExit(physics::Collider&) {}
    virtual void OnCollisionEnter(const physics::Collision&) {}
    virtual void OnCollisionExit(const physics::Collision&) {}

    // Timed calls by name, in game time. All are cancelled when this behaviour is disabled.
    void Invoke(std::string name, std::function<void()> fn, float delay);
    void InvokeRepeating(std::string name, std::function<void()> fn, float delay, float rate);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

    // Routines run to their first wait at once, then once per frame after Update.
    // They stop when the object is deactivated or this behaviour is destroyed.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

    bool started() const { return started_; }
    bool awoken() const { return awoken_; }

  protected:
    Behaviour() = default;

  private:
    friend class World;
    friend class GameObject;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;
    bool startQueued_ = false;
};

}  // namespace engine
