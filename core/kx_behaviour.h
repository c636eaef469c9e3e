// The base of most scene behaviours: registers with the scene's dispatcher and receives
// OnUpdate, OnFixedUpdate, OnLateUpdate and OnSlowUpdate only for the ones its class overrides.
#pragma once

#include <concepts>
#include <cstdint>

#include "core/kx_nexo_helper.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"

// Which dispatched operations a class overrides, found once per class at compile time.
enum kx_DispatchMask : std::uint8_t {
    kx_DispatchNone = 0,
    kx_DispatchUpdate = 1,
    kx_DispatchFixedUpdate = 2,
    kx_DispatchLateUpdate = 4,
    kx_DispatchSlowUpdate = 8,
};

class kx_Behaviour : public kx_NexoHelper {
  public:
    // Dispatched by kx_UpdateManager; empty here.
    virtual void OnUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnSlowUpdate() {}

    engine::Transform* CachedTransform();

    bool isRegister = false;
    std::uint8_t dispatchMask() const { return dispatchMask_; }
    void setDispatchMask(std::uint8_t mask) { dispatchMask_ = mask; }

  protected:
    kx_Behaviour() = default;
    // Overrides call the base first or last as each subclass needs.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    engine::Handle<engine::Transform> m_cachedTransform;

  private:
    std::uint8_t dispatchMask_ = kx_DispatchNone;
};

// A class overrides an operation when the name, looked up from the class, no longer
// resolves to kx_Behaviour's own declaration (an intermediate class counts too).
template <class T>
constexpr std::uint8_t kx_DispatchMaskOf() {
    std::uint8_t mask = kx_DispatchNone;
    if constexpr (!std::is_same_v<decltype(&T::OnUpdate), void (kx_Behaviour::*)()>)
        mask |= kx_DispatchUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnFixedUpdate), void (kx_Behaviour::*)()>)
        mask |= kx_DispatchFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnLateUpdate), void (kx_Behaviour::*)()>)
        mask |= kx_DispatchLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnSlowUpdate), void (kx_Behaviour::*)()>)
        mask |= kx_DispatchSlowUpdate;
    return mask;
}

// Found by the engine's AddComponent (argument-dependent lookup) before the component's
// first hook runs, so the mask is known when Awake registers it.
template <class T>
requires std::derived_from<T, kx_Behaviour>
void onComponentCreated(T& behaviour) { behaviour.setDispatchMask(kx_DispatchMaskOf<T>()); }
