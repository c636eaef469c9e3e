// kx_SpectatorMode: a player without a team watches the map with the room camera's free
// control. Leaving it (or Escape) puts the room camera back and, before the first join,
// the menu and team buttons.
#pragma once

#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"

class kx_SpectatorMode : public kx_Behaviour, public kx_SceneInstance<kx_SpectatorMode> {
  public:
    bool isActive = false;
    engine::Handle<engine::GameObject> SpectatorObject;  // the free camera's controller

    // True when the HUD's spectator mode is on.
    static bool IsActive();

    void SetSpectatorMode(bool active);
    void SetActive(bool active);

    void OnUpdate() override;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    engine::Vector3 cameraHome_;
    engine::Quaternion cameraHomeRotation_;
    bool homeKept_ = false;
};
