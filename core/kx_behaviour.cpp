// Registration of behaviours with the scene dispatcher across their life cycle.
#include "core/kx_behaviour.h"

#include "core/kx_update_manager.h"
#include "platform/engine/game_object.h"

using Korvo::Internal::kx_UpdateManager;

engine::Transform* kx_Behaviour::CachedTransform() {
    if (!m_cachedTransform) m_cachedTransform = engine::Handle<engine::Transform>(&transform());
    return m_cachedTransform.get();
}

void kx_Behaviour::Awake() {
    if (!isRegister) {
        kx_UpdateManager::AddItem(this);
        // Set even without a dispatcher, so the behaviour does not try again on enable.
        isRegister = true;
    }
}

void kx_Behaviour::OnEnable() {
    if (!isRegister) {
        kx_UpdateManager::AddItem(this);
        isRegister = true;
    }
}

void kx_Behaviour::OnDisable() {
    if (isRegister) {
        kx_UpdateManager::RemoveSpecificItem(this);
        isRegister = false;
    }
}

void kx_Behaviour::OnDestroy() {
    if (isRegister) {
        kx_UpdateManager::RemoveSpecificItem(this);
        isRegister = false;
    }
}
