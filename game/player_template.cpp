// Assembling a player object: root behaviours, camera rig, body, hit boxes, the split.
#include "game/player_template.h"

#include <mutex>

#include "game/weapon_parts.h"
#include "periphery/kx_kill_cam.h"
#include "periphery/kx_mini_map_item.h"
#include "periphery/kx_name_plate_drawer.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "player/kx_animator_reload_event.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_camera_ray.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_footstep.h"
#include "player/kx_head_bob.h"
#include "player/kx_player_animations.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_network.h"
#include "player/kx_player_references.h"
#include "player/kx_player_settings.h"
#include "player/kx_throw_kits.h"

namespace game {

namespace {

// Assembles player objects and registers them as prefabs. DefaultPlayerTemplate gives a team's
// values; BuildPlayer turns them into root behaviours, camera rig and body, connects these to each
// other, sorts them into local and remote parts, sets up the hit boxes and lastly hands the pieces
// to the template hooks. RegisterPlayerTemplates wraps this in one prefab per team and adds the
// kill camera and death icon. The hooks are a process-wide list, so a hook must be added before a
// player is built to take part in it.
constexpr const char* kBodyAnimator = "player/PlayerBody";

// The position is in the parent's space: the object is parented first without keeping its world
// position, then given its local offset.
engine::GameObject& child(engine::GameObject& parent, const char* name, engine::Vector3 local) {
    engine::GameObject& go = engine::GameObject::Create(parent.world(), name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().setLocalPosition(local);
    return go;
}

}  // namespace

PlayerTemplateDef DefaultPlayerTemplate(Team team) {
    PlayerTemplateDef def;
    def.team = team;
    // Every value other than Team2, Team::None included, gets the name "PlayerTeam1".
    def.name = team == Team::Team2 ? "PlayerTeam2" : "PlayerTeam1";
    // Derived again from bodyHeight, so that the rig and the height the template states agree.
    def.body = physics::DefaultHumanoid(def.bodyHeight);
    return def;
}

std::vector<std::function<void(const PlayerTemplateParts&)>>& PlayerTemplateHooks() {
    // Created at the first call, so code that runs during static initialisation can already add
    // hooks.
    static std::vector<std::function<void(const PlayerTemplateParts&)>> hooks;
    return hooks;
}

bool BuildPlayer(engine::GameObject& root, const PlayerTemplateDef& def) {
    root.setLayer(physics::kPlayerLayer);
    root.AddComponent<net::NetworkView>();
    auto& capsule = root.AddComponent<physics::CharacterController>();
    capsule.setHeight(def.capsuleHeight);
    capsule.setRadius(def.capsuleRadius);
    capsule.setSlopeLimit(def.slopeLimit);
    capsule.setStepOffset(def.stepOffset);
    auto& refs = root.AddComponent<kx_PlayerReferences>();
    auto& settings = root.AddComponent<kx_PlayerSettings>();
    auto& network = root.AddComponent<kx_PlayerNetwork>();
    auto& health = root.AddComponent<kx_PlayerHealthManager>();
    auto& controller = root.AddComponent<kx_FirstPersonController>();
    controller.vectorForward = def.climbAxis;

    // First-person rig: the camera root drops when crouching, the head pitches.
    engine::GameObject& cameraRoot = child(root, "CameraRoot", {0.0f, def.cameraHeight, 0.0f});
    // Sits at the camera root's origin. With the default values the eye is 0.7 above the capsule's
    // middle, which is 1.7 above the feet.
    engine::GameObject& head = child(cameraRoot, "HeadRoot", {});
    engine::GameObject& camObject = child(head, "PlayerCamera", {});
    auto& camera = camObject.AddComponent<engine::Camera>();
    camera.fieldOfView = def.fieldOfView;
    engine::GameObject& weaponCamObject = child(camObject, "WeaponCamera", {});
    auto& weaponCamera = weaponCamObject.AddComponent<engine::Camera>();
    auto& cameraRay = camObject.AddComponent<kx_CameraRay>();
    auto& kits = root.AddComponent<kx_ThrowKits>();
    // The kits are a root behaviour but use the camera's transform, which follows the head as it
    // pitches.
    kits.InstancePoint = &camObject.transform();
    // The higher depth draws this camera after the player camera, so weapons appear over the
    // world.
    weaponCamera.depth = 1.0f;
    engine::GameObject& weaponRoot = child(camObject, "WeaponRoot", {0.2f, -0.2f, 0.4f});
    auto& bob = head.AddComponent<kx_HeadBob>();
    bob.head = &head.transform();
    // The root is at the capsule's middle, so the feet are half its height below: -1.0 for the
    // default height of 2.0. The body is placed by the same sum.
    engine::GameObject& feet = child(root, "Footsteps", {0.0f, -def.capsuleHeight * 0.5f, 0.0f});
    auto& footstep = feet.AddComponent<kx_Footstep>();

    // Third-person body at the feet: what the others see, and the ragdoll at death.
    engine::GameObject& body = child(root, "TPBody", {0.0f, -def.capsuleHeight * 0.5f, 0.0f});
    // The rig comes first because the head and hand bones looked up below, and the colliders of
    // the hit boxes, are its own.
    physics::BodyRig& rig = physics::BodyRig::Build(body, def.body);
    auto& animator = body.AddComponent<engine::Animator>();
    animator.setController(engine::AnimatorController::Load(kBodyAnimator));
    auto& animations = body.AddComponent<kx_PlayerAnimations>();
    animations.m_animator = &animator;
    auto& reload = body.AddComponent<kx_AnimatorReloadEvent>();
    reload.animator = &animator;
    auto& bodyManager = body.AddComponent<kx_BodyPartManager>();
    bodyManager.m_Animator = &animator;
    bodyManager.PlayerAnimation = &animations;
    engine::Transform* headBone = rig.bone(physics::HumanBone::Head);
    engine::Transform* hand = rig.bone(physics::HumanBone::RightHand);
    // Without a head bone the target hangs on the body at 93% of its height, about 1.67 above the
    // feet for a body of 1.8. NetGuns falls back to the body in the same way when there is no
    // right hand.
    engine::GameObject& headTarget =
        headBone ? child(headBone->gameObject(), "HeadTarget", {0.0f, 0.1f, 0.0f})
                 : child(body, "HeadTarget", {0.0f, def.bodyHeight * 0.93f, 0.0f});
    engine::GameObject& netGuns =
        hand ? child(hand->gameObject(), "NetGuns", {}) : child(body, "NetGuns", {});

    refs.playerNetwork = &network;
    refs.firstPersonController = &controller;
    refs.playerHealthManager = &health;
    refs.playerSettings = &settings;
    refs.playerAnimations = &animations;
    refs.bodyPartManager = &bodyManager;
    refs.characterController = &capsule;
    refs.nexoView = root.GetComponent<net::NetworkView>();
    refs.playerCamera = &camera;
    refs.weaponCamera = &weaponCamera;
    refs.cameraTransform = &camObject.transform();
    refs.cameraRay = &cameraRay;
    refs.DefaultCameraFOV = def.fieldOfView;

    network.HeadTarget = &headTarget.transform();
    // The plate floats 0.4 above the top of the capsule: 1.0 + 0.4 = 1.4 above the middle by
    // default.
    engine::GameObject& plate =
        child(root, "NamePlate", {0.0f, def.capsuleHeight * 0.5f + 0.4f, 0.0f});
    network.DrawName = &plate.AddComponent<kx_NamePlateDrawer>();
    network.MiniMapItem = &root.AddComponent<kx_MiniMapItem>();
    // The plate is listed with the remote objects, so the owner's copy does not keep a name over
    // its own head.
    settings.RemoteObjects.emplace_back(&plate);
    network.m_PlayerAnimation = &animations;
    network.netGunsRoot = &netGuns.transform();
    health.BodyManager = &bodyManager;
    health.PlayerSync = &network;
    health.m_CharacterController = &capsule;
    controller.headRoot = &head.transform();
    controller.CameraRoot = &cameraRoot.transform();
    controller.footstep = &footstep;
    animations.footstep = &footstep;

    settings.PlayerCamera = &camera;
    // Listing the camera root covers everything below it, both cameras and the weapon root
    // included.
    settings.LocalObjects.emplace_back(&cameraRoot);
    settings.RemoteObjects.emplace_back(&body);
    // The controller and the throw kits sit on the root, which every copy needs, so they are
    // listed as single scripts and not through an object.
    settings.LocalOnlyScripts.emplace_back(&controller);
    settings.LocalOnlyScripts.emplace_back(&bob);
    settings.LocalOnlyScripts.emplace_back(&cameraRay);
    settings.LocalOnlyScripts.emplace_back(&kits);
    health.KillCamPrefab = std::string(kKillCamTemplate);
    // Without a head bone the root itself serves as the carrier point.
    settings.carrierPoint = headBone ? headBone : &root.transform();

    // The body lives inside the capsule: neither may push the other.
    for (const physics::BodyRig::Bone& b : rig.bones())
        if (b.collider) physics::Physics::IgnoreCollision(capsule, *b.collider);

    std::string missingBone;
    // Must follow the wiring of bodyManager above. On failure the function returns before the
    // hooks run, so no feature adds parts to a root that is going to be thrown away.
    if (!bodyManager.SetUpHitBoxes(&missingBone)) {
        engine::Log::Error("The player template '" + def.name + "' could not be built: the bone " +
                           missingBone + " has no hit box collider");
        return false;
    }

    // The pointers refer to components and objects of this player; a hook that keeps one may use
    // it only while the player exists.
    PlayerTemplateParts parts;
    parts.root = &root;
    parts.references = &refs;
    parts.settings = &settings;
    parts.network = &network;
    parts.weaponRoot = &weaponRoot.transform();
    parts.netGunsRoot = &netGuns.transform();
    parts.body = &body;
    parts.team = def.team;
    // Hooks run in the order they were added. A hook must not add another to the list here, as
    // growing the vector would invalidate this loop.
    for (const auto& hook : PlayerTemplateHooks()) hook(parts);
    return true;
}

void RegisterPlayerTemplates() {
    static std::once_flag once;
    // Later calls do nothing, and a call made at the same time on another thread waits until the
    // first has finished.
    std::call_once(once, [] {
        InstallWeaponParts();
        for (Team team : {Team::Team1, Team::Team2}) {
            PlayerTemplateDef def = DefaultPlayerTemplate(team);
            // The definition is captured by value because the callback is used long after this
            // loop has ended.
            engine::PrefabRegistry::add(def.name, [def](engine::GameObject& root) {
                // A root that could not be built is destroyed at once, so no half-made player
                // stays in the scene.
                if (!BuildPlayer(root, def)) engine::DestroyImmediate(&root);
            });
        }
        engine::PrefabRegistry::add(std::string(kKillCamTemplate), [](engine::GameObject& root) {
            // Above the weapon camera's depth of 1, so this view is drawn over both player
            // cameras.
            root.AddComponent<engine::Camera>().depth = 5.0f;
            root.AddComponent<kx_KillCam>();
        });
        // A marker where a team mate fell; the HUD draws it while it is active.
        engine::PrefabRegistry::add(std::string(kDeathIconTemplate), [](engine::GameObject&) {});
    });
}

}  // namespace game
