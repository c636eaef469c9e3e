// The progression's objects of a map scene: the streak manager and its notifier, the
// ability handler and its HUD, the level-up notice, the class loadout source of the gun
// manager and the in-match class drop-down.
#pragma once

namespace engine {
class GameObject;
}

namespace progression {

void PlaceProgressionObjects(engine::GameObject& root);

}  // namespace progression
