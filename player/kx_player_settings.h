// Splits a player object into its owner's copy and its remote copies when it is created:
// which behaviours and objects stay, tag, layer, name and team; lists remote copies with
// the match; and tints the owner's weapons while it is spawn protected.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/enums.h"
#include "core/korvo_player.h"
#include "core/kx_nexo_helper.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/material.h"

namespace engine {
class Camera;
class Renderer;
}  // namespace engine

class kx_PlayerSettings : public kx_NexoHelper {
  public:
    static constexpr const char* LocalTag = "Player";
    static constexpr const char* RemoteTag = "Remote";

    Team PlayerTeam = Team::None;
    std::vector<engine::Handle<engine::Behaviour>> RemoteOnlyScripts;
    std::vector<engine::Handle<engine::Behaviour>> LocalOnlyScripts;
    std::vector<engine::Handle<engine::GameObject>> LocalObjects;
    std::vector<engine::Handle<engine::GameObject>> RemoteObjects;
    engine::Handle<engine::Camera> PlayerCamera;
    engine::Handle<engine::Transform> FlagPosition;
    engine::Handle<engine::Transform> carrierPoint;
    engine::Handle<engine::Transform> AimPositionReference;
    engine::Handle<engine::GameObject> directionMesh;
    // The first-person arms: their material takes the team's.
    engine::Handle<engine::Renderer> armsRenderer;
    engine::MaterialRef armsMaterialTeam1, armsMaterialTeam2;
    std::vector<std::pair<engine::MaterialRef, engine::Color>> currentWeaponMaterials;

    bool isTeamMate();
    // Records the colours of these renderers' materials for the spawn effect (a weapon
    // becoming active calls it).
    void DoSpawnWeaponRenderEffect(const std::vector<engine::Renderer*>& renderers);

  protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void OnLocalPlayer();
    void OnRemotePlayer();
    void restoreWeaponColours();
    KorvoPlayer record_;
    bool remote_ = false;
    bool effectRunning_ = false;
    float effectStart_ = 0.0f;
};
