// The weapons' part of the player templates and of a map scene: every template carries
// every weapon of the game data, first- and third-person, with the recoil on its camera;
// a map scene gets the weapons' pools and the weapon HUD.
#pragma once

namespace engine {
class World;
}
class kx_ObjectPooling;

namespace game {

// Adds the weapons to every player template built from now on (once per process).
void InstallWeaponParts();
// The weapons' pools in the scene's pool, and the weapon HUD in its HUD frame.
void PlaceWeaponObjects(engine::World& world, kx_ObjectPooling& pool);

}  // namespace game
