// The auto-fire assistant: the ray from the local camera, the target's side, the charge
// and its grace.
#include "input/kx_auto_weapon_fire.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "input/touch_links.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/image.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

// Decides, each time the gun asks, whether it should fire by itself. Spawn and weapon events keep
// PlayerCamera and ActualGun current; Fire() then runs decide(), which casts a ray from that
// camera, checks the side of what it hit and lets waitTime grow up to WaitToFireTime. HitSome,
// waitTime and LastOverTime carry the charge from call to call, and reset() drops it once the ray
// finds no body and the grace is over. Until takeLocalPlayer() has found a camera, the answer is
// false.
void kx_AutoWeaponFire::Awake() {
    kx_NexoHelper::Awake();
    ClaimInstance(*this);
}

void kx_AutoWeaponFire::Start() {
    const kx_GameData* data = kx_GameData::Instance();
    showBar(false);
    // Missing game data counts as the setting being off.
    if (!data || !data->AutoWeaponFire) setEnabled(false);
}

void kx_AutoWeaponFire::OnEnable() {
    kx_NexoHelper::OnEnable();
    // The flag pairs each subscription with one removal, since OnDestroy() runs OnDisable() again
    // on an object that may already be disabled.
    if (!subscribed_) {
        kx_EventHandler::onLocalPlayerSpawn +=
            kx_EventHandler::VoidEvent::Bind<&kx_AutoWeaponFire::onLocalSpawn>(this);
        kx_EventHandler::onLocalPlayerDeath +=
            kx_EventHandler::VoidEvent::Bind<&kx_AutoWeaponFire::onLocalDeath>(this);
        kx_EventHandler::onChangeWeapon +=
            kx_EventHandler::EventChangeWeapon::Bind<&kx_AutoWeaponFire::onChangeWeapon>(this);
        subscribed_ = true;
    }
    // Switched on while the local player lives: its camera at once.
    takeLocalPlayer();
}

void kx_AutoWeaponFire::OnDisable() {
    if (subscribed_) {
        kx_EventHandler::onLocalPlayerSpawn -=
            kx_EventHandler::VoidEvent::Bind<&kx_AutoWeaponFire::onLocalSpawn>(this);
        kx_EventHandler::onLocalPlayerDeath -=
            kx_EventHandler::VoidEvent::Bind<&kx_AutoWeaponFire::onLocalDeath>(this);
        kx_EventHandler::onChangeWeapon -=
            kx_EventHandler::EventChangeWeapon::Bind<&kx_AutoWeaponFire::onChangeWeapon>(this);
        subscribed_ = false;
    }
    kx_NexoHelper::OnDisable();
}

void kx_AutoWeaponFire::OnDestroy() {
    OnDisable();
    ReleaseInstance(*this);
    kx_NexoHelper::OnDestroy();
}

void kx_AutoWeaponFire::onLocalSpawn() { takeLocalPlayer(); }

void kx_AutoWeaponFire::takeLocalPlayer() {
    ITouchGame* game = input::Links().game.get();
    PlayerCamera = game ? game->PlayerCamera() : nullptr;
    // A negative ID leaves ActualGun as it was, while an ID past the end of the table clears it in
    // onChangeWeapon().
    if (ITouchGunManager* guns = game ? game->GunManager() : nullptr)
        if (const int gunID = guns->TouchCurrentGunID(); gunID >= 0) onChangeWeapon(gunID);
}

void kx_AutoWeaponFire::onLocalDeath() {
    HitSome = false;
    waitTime = 0.0f;
    if (engine::ui::Image* fill = BarImage.get()) fill->setFillAmount(0.0f);
    showBar(false);
}

void kx_AutoWeaponFire::onChangeWeapon(int gunID) {
    const kx_GameData* data = kx_GameData::Instance();
    const bool known = data && gunID >= 0 && gunID < static_cast<int>(data->AllWeapons.size());
    // Points into the game data's table, so the weapon is not owned here. With null, decide()
    // falls back to the plain ViewRange.
    ActualGun = known ? &data->GetWeapon(gunID) : nullptr;
}

void kx_AutoWeaponFire::showBar(bool shown) {
    engine::GameObject* bar = BarUI.get();
    // Switching an object is not free: only on a change.
    if (bar && bar->activeSelf() != shown) bar->SetActive(shown);
}

void kx_AutoWeaponFire::reset() {
    // LastOverTime is written only when decide() answers true, so the grace runs from the last
    // firing answer, not from the last sight of an enemy. After firing at 10.00 s, a miss at 10.10
    // keeps the charge and one at 10.30 drops it; a half-filled bar with no recent firing is
    // dropped on the first miss.
    if (!HitSome || engine::Time::time() - LastOverTime <= kGlanceGrace) return;
    HitSome = false;
    showBar(false);
    if (engine::ui::Image* fill = BarImage.get()) fill->setFillAmount(0.0f);
    waitTime = 0.0f;
}

bool kx_AutoWeaponFire::isEnemy(const engine::GameObject& root) {
    const ITouchGame* game = input::Links().game.get();
    // In a one-team mode (free for all, gun race) everybody is an enemy.
    if (!game || game->IsOneTeamMode()) return true;
    // Players by their player settings, bots by their actor record.
    const std::optional<Team> team = game->TeamOf(root);
    // A target without a known team counts as an enemy.
    return !team || *team != game->LocalTeam();
}

bool kx_AutoWeaponFire::Fire() {
    // Each call on an enemy adds a whole frame's deltaTime to the charge, so asking twice in a
    // frame would fill the bar twice as fast.
    lastAskedFrame = engine::Time::frameCount();
    lastAnswer = decide();
    return lastAnswer;
}

bool kx_AutoWeaponFire::decide() {
    engine::Camera* camera = PlayerCamera.get();
    if (!camera) return false;
    float range = ViewRange;
    if (ActualGun) {
        switch (ActualGun->Type) {
            case GunType::Knife:
                range = kKnifeRange;
                break;
            case GunType::Grenade:
                // Leaves before the ray is cast, so a grenade in hand neither charges nor resets.
                return false;
            case GunType::Sniper:
                // With the class defaults this is 50 * 3 = 150.
                range = ViewRange * SniperRangeMultiplier;
                break;
            default:
                break;
        }
    }
    // The local player's own body and trigger volumes (pickups, zones) never stop the ray.
    ITouchGame* game = input::Links().game.get();
    const std::span<physics::Collider* const> own =
        game ? game->OwnColliders() : std::span<physics::Collider* const>{};
    const engine::Transform& eye = camera->transform();
    const bool hitSomething = physics::Physics::RaycastIgnoring(
        eye.position(), eye.forward(), Ray, range, physics::LayerMask::defaultRaycast(),
        physics::QueryTriggerInteraction::Ignore, own);
    const engine::GameObject* hit =
        hitSomething && Ray.collider ? &Ray.collider->gameObject() : nullptr;
    // Anything else the ray meets first, such as a wall in front of an enemy, counts as looking
    // away.
    if (!hit || (!hit->CompareTag("BodyPart") && !hit->CompareTag("AI"))) {
        reset();
        return false;
    }
    if (!isEnemy(hit->transform().root().gameObject())) return false;  // the charge is kept
    HitSome = true;
    // Tested before the charge grows, so the call that fills the bar still answers false. With a
    // wait of 1 s and frames of 0.25 s, four calls charge and the fifth fires. waitTime then stays
    // full, so later calls on an enemy fire too and renew the grace.
    if (waitTime >= WaitToFireTime) {
        showBar(false);
        LastOverTime = engine::Time::time();
        return true;
    }
    // The clamp ends exactly on WaitToFireTime, which the test above needs to pass on the next
    // call.
    waitTime = std::clamp(waitTime + engine::Time::deltaTime(), 0.0f, WaitToFireTime);
    showBar(true);
    if (engine::ui::Image* fill = BarImage.get())
        fill->setFillAmount(WaitToFireTime > 0.0f ? waitTime / WaitToFireTime : 1.0f);
    return false;
}
