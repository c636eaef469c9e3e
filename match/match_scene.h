// Places the match's objects in a map scene: the dispatcher, the room callbacks, the match
// manager and room settings, and the spawn points. The map scene builder's hooks call
// these (game/); tests call them on scenes of their own.
#pragma once

#include "core/enums.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace match {

// The scene-wide match objects, under `root`.
void PlaceMatchObjects(engine::GameObject& root);
// Makes `point` a spawn point of `team` with that spread.
void PlaceSpawnPoint(engine::GameObject& point, Team team, float spreadRadius);
// Makes `flag` the capture-the-flag flag of `team`.
void PlaceFlag(engine::GameObject& flag, Team team);
// The scene's dispatcher, made at the scene's root when there is none yet (behaviours
// placed before it would otherwise never be dispatched).
void EnsureDispatcher(engine::World& world);
// Marks `camera` as the room camera, filming the map while the local player is not spawned.
void PlaceRoomCamera(engine::GameObject& camera);

}  // namespace match
