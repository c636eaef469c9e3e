// Driving a simulated client's weapons as a scripted player would: what is in its hands,
// where it looks, the fire button and the weapon in hand. For korvo-sim and the
// multi-client tests; every call acts on that client's own World.
#pragma once

#include "platform/engine/math.h"

class kx_Gun;
class kx_GunManager;

namespace game {

class SimClient;

// The client's own player's gun manager and the weapon in its hands; none without a player.
kx_GunManager* GunManagerOf(SimClient& client);
kx_Gun* GunInHand(SimClient& client);
// Turns the player to look at `point` from its camera: body yaw and head pitch at once.
void AimAt(SimClient& client, engine::Vector3 point);
// The fire button held or let go, and one press; the cursor is locked for play.
void HoldFire(SimClient& client, bool held);
void TapFire(SimClient& client);
// Puts the weapon of that id in hand at once; false when the player does not carry it.
bool EquipNow(SimClient& client, int gunID);

}  // namespace game
