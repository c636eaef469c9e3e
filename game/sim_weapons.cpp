// Scripted hands for simulated clients.
#include "game/sim_weapons.h"

#include "game/sim_room.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_player_references.h"
#include "weapons/kx_gun.h"
#include "weapons/kx_gun_manager.h"

namespace game {

namespace {
// Reaches a simulated client's weapons by stepping from the client to its player object, that
// object's references component and the gun manager held there, giving null as soon as a step is
// missing. Aiming turns the player's own mouse look, firing goes through the World's scripted
// input, and equipping asks the gun manager directly. The calls that act open a scope on the
// client's World first; the two getters do not.
kx_PlayerReferences* refsOf(SimClient& client) {
    engine::GameObject* player = client.player();
    return player ? player->GetComponent<kx_PlayerReferences>() : nullptr;
}
}  // namespace

kx_GunManager* GunManagerOf(SimClient& client) {
    kx_PlayerReferences* refs = refsOf(client);
    return refs ? refs->gunManager.get() : nullptr;
}

kx_Gun* GunInHand(SimClient& client) {
    kx_GunManager* manager = GunManagerOf(client);
    return manager ? manager->GetCurrentWeapon() : nullptr;
}

void AimAt(SimClient& client, engine::Vector3 point) {
    engine::World::Scope scope(client.world);
    kx_PlayerReferences* refs = refsOf(client);
    if (!refs || !refs->playerCamera || !refs->firstPersonController) return;
    const engine::Vector3 eye = refs->playerCamera->transform().position();
    const engine::Vector3 to = point - eye;
    // A point within about 0.001 units of the eye gives no direction to look along, so the view is
    // left as it was.
    if (to.sqrMagnitude() < 1e-6f) return;
    // LookAt takes a transform, so a throwaway object carries the rotation and is destroyed before
    // returning.
    engine::GameObject& aim = engine::GameObject::Create(client.world, "Aim");
    aim.transform().setRotation(engine::Quaternion::LookRotation(to));
    refs->firstPersonController->mouseLook.LookAt(aim.transform(), true);
    engine::DestroyImmediate(&aim);
}

void HoldFire(SimClient& client, bool held) {
    engine::World::Scope scope(client.world);
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    engine::ScriptedInput& input = engine::Input::of(client.world).scripted();
    if (held)
        input.mouseButtonDown(0);
    else
        input.mouseButtonUp(0);
}

void TapFire(SimClient& client) {
    engine::World::Scope scope(client.world);
    engine::Cursor::setLockState(engine::CursorLockMode::Locked);
    engine::Input::of(client.world).scripted().click(0);
}

bool EquipNow(SimClient& client, int gunID) {
    engine::World::Scope scope(client.world);
    kx_GunManager* manager = GunManagerOf(client);
    // False covers a client without a player as well as an id missing from the gun list.
    if (!manager || !manager->GetGunOnListById(gunID)) return false;
    manager->ChangeToInstant(gunID);
    return true;
}

}  // namespace game
