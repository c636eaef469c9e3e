// Spawn points: their spread and their place in the scene's spawn manager.
#include "match/kx_spawn_point.h"

#include "match/kx_spawn_point_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"

// Gives a random place around this point for a player to appear, and registers the point with the
// scene's manager once.
void kx_SpawnPoint::GetSpawnPosition(engine::Vector3& position,
                                     engine::Quaternion& rotation) const {
    const engine::Vector3 r = engine::Random::insideUnitSphere();
    // The sphere's y is dropped for a fixed lift: with SpawnSpace 3, r.x 0.5 and r.z -0.2 give the
    // offset (1.5, 0.55, -0.6).
    position = transform().position() + engine::Vector3{r.x * SpawnSpace, 0.55f, r.z * SpawnSpace};
    rotation = transform().rotation();
}

void kx_SpawnPoint::OnEnable() {
    if (added_) return;
    if (kx_SpawnPointManager* manager = kx_SpawnPointManager::Instance()) {
        manager->Add(*this);
        added_ = true;
    }
}
