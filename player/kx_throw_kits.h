// The local player's supply drops: the throw key (or the touch button) throws a beacon that
// calls in the kit of the player's class a moment later.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/input.h"

class kx_ThrowKits : public kx_Behaviour {
  public:
    engine::KeyCode ThrowKey = engine::KeyCode::J;
    int AmountOfKits = 3;
    float ForceImpulse = 500.0f;
    float CallDelay = 1.4f;
    std::string DropCallerPrefab = "DropCaller";
    engine::Handle<engine::Transform> InstancePoint;
    engine::AudioClipRef SpawnSound;
    PlayerClass CurrentPlayerClass = PlayerClass::Assault;

    void ThrowCaller(int id);
    // The touch HUD's kit button (the owner's copy only).
    void OnMobileClick();
    void OnUpdate() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    int classKit() const;
    bool touchSubscribed_ = false;
};
