// Building the weapons' objects from their authored data: the first-person weapon rig of a
// player (weapon root with the gun manager, bob and sway, one weapon object per weapon),
// the templates of everything weapons release (bullets, rockets, thrown projectiles, blasts,
// fires, decals, blood), and the scene's pools sized for a full room.
#pragma once

#include <string>

namespace engine {
class GameObject;
class World;
}  // namespace engine

class kx_GameData;
class kx_Gun;
class kx_GunManager;
class kx_ObjectPooling;
class kx_PlayerNetwork;
class kx_WeaponTemplates;
struct kx_WeaponTemplate;

namespace kx_WeaponPrefabs {

// Template names.
inline constexpr const char* kBullet = "Bullet";
inline constexpr const char* kRocket = "Rocket";
inline constexpr const char* kGrenadeBlast = "GrenadeExplosion";
inline constexpr const char* kRocketBlast = "RocketExplosion";
inline constexpr const char* kMolotovFire = "MolotovFire";
inline constexpr const char* kSmokeCloud = "SmokeCloud";
// The thrown projectile of a weapon: "<weapon name> Projectile".
std::string ProjectileTemplate(const kx_WeaponTemplate& weapon);

// The largest room the pools are sized for.
inline constexpr int kRoomPlayers = 8;

// Registers the templates with this world's scene manager (once per world).
void Register(engine::World& world);

// One weapon object under `parent`, built from its data.
kx_Gun& BuildWeapon(engine::GameObject& parent, const kx_WeaponTemplate& weapon);
// Makes `weaponRoot` (under a player's camera) the weapon root: the gun manager, bob and
// sway, and every authored weapon, with the default loadouts; returns the manager.
kx_GunManager& BuildWeaponRig(engine::GameObject& weaponRoot);
// The third-person model of every first-person weapon of `manager`, under `netGunsRoot`
// (the body's hand), each lending its numbers and sounds from its first-person weapon;
// they join the player network's weapons.
void BuildThirdPersonWeapons(engine::GameObject& netGunsRoot, kx_GunManager& manager,
                             kx_PlayerNetwork& network);

// Bullets one shooter can have in the air at once, with its fastest weapon, over a
// bullet's whole life.
int BulletsInFlightPerPlayer(const kx_WeaponTemplates& templates, const kx_GameData& gameData);
// Adds the weapons' pools to the scene's pool, sized so that no bullet in flight is taken
// again in a room of `players`.
void AddPools(kx_ObjectPooling& pool, int players = kRoomPlayers);

}  // namespace kx_WeaponPrefabs
