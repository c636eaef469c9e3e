// The player templates "PlayerTeam1" and "PlayerTeam2": one object per player with its
// capsule, first-person camera rig, third-person body with hit boxes and ragdoll bodies,
// and the split into what only the owner's copy and what only remote copies keep.
// Features higher up (weapons) add their parts through the template hooks.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"
#include "platform/engine/math.h"
#include "platform/physics/body_rig.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
class kx_PlayerReferences;
class kx_PlayerNetwork;
class kx_PlayerSettings;

namespace game {

// The authored values of one template, stated in one place.
struct PlayerTemplateDef {
    std::string name = "PlayerTeam1";
    Team team = Team::Team1;
    float capsuleHeight = 2.0f;
    float capsuleRadius = 0.4f;
    float slopeLimit = 45.0f;
    float stepOffset = 0.4f;
    float cameraHeight = 0.7f;  // above the capsule's middle
    float fieldOfView = 60.0f;
    float bodyHeight = 1.8f;
    physics::BodyRigDesc body = physics::DefaultHumanoid(1.8f);
    // Ladders of the maps stand upright: climbing input moves along the ladder's up axis.
    engine::Vector3 climbAxis{0.0f, 1.0f, 0.0f};
};

PlayerTemplateDef DefaultPlayerTemplate(Team team);

// The pieces of a template being built, for the hooks that add to it.
struct PlayerTemplateParts {
    engine::GameObject* root = nullptr;
    kx_PlayerReferences* references = nullptr;
    kx_PlayerSettings* settings = nullptr;
    kx_PlayerNetwork* network = nullptr;
    engine::Transform* weaponRoot = nullptr;   // first-person weapons, under the camera
    engine::Transform* netGunsRoot = nullptr;  // third-person weapons, in the body's right hand
    engine::GameObject* body = nullptr;
    Team team = Team::None;
};

// Process-wide, like the map hooks: code, not game state. Each runs for every template
// built, after the player's own parts and before the object's first hook.
std::vector<std::function<void(const PlayerTemplateParts&)>>& PlayerTemplateHooks();

// Builds a player into `root`. False, with the reason logged, when the body cannot take
// its hit boxes (a hit box bone without a collider is named); the root is then unusable.
bool BuildPlayer(engine::GameObject& root, const PlayerTemplateDef& def);

// The world icon a team mate's death leaves (pooled as "deathicon").
inline constexpr std::string_view kDeathIconTemplate = "DeathIcon";
// The camera the local player's death leaves.
inline constexpr std::string_view kKillCamTemplate = "KillCam";

// Registers both templates under GameData's Player1 / Player2 names, and the death icon
// (once per process).
void RegisterPlayerTemplates();

}  // namespace game
