// The choice of a spawn point for a team.
#include "match/kx_spawn_point_manager.h"

#include <string>

#include "match/kx_spawn_point.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"

namespace {}

// Keeps the scene's spawn points and picks one for a team. Points arrive from the scan in Awake
// and from each point's own OnEnable, and Add drops repeats. A request passes from
// GetPlayerSpawnPosition through GetSpawnPointForTeam to the random or sequential choice, both of
// which draw from the list that GetListOfPointsForTeam rebuilds.
void kx_SpawnPointManager::Awake() {
    ClaimInstance(*this);
    // Points made before the manager (the map builds them first) join it now.
    for (kx_SpawnPoint* p : engine::FindObjectsOfType<kx_SpawnPoint>()) Add(*p);
}

void kx_SpawnPointManager::OnDestroy() { ReleaseInstance(*this); }

void kx_SpawnPointManager::Add(kx_SpawnPoint& point) {
    // A point collected by Awake's scan does not know it was added and calls Add again when next
    // enabled; a second entry would double its chance of being drawn.
    for (const auto& p : spawnPoints)
        if (p.get() == &point) return;
    spawnPoints.emplace_back(&point);
}

void kx_SpawnPointManager::GetPlayerSpawnPosition(Team team, engine::Vector3& position,
                                                  engine::Quaternion& rotation) {
    if (kx_SpawnPoint* point = GetSpawnPointForTeam(team, spawnMode)) {
        point->GetSpawnPosition(position, rotation);
        return;
    }
    position = engine::Vector3::zero();
    rotation = engine::Quaternion::identity();
}

kx_SpawnPoint* kx_SpawnPointManager::GetSpawnPointForTeam(Team team, SpawnMode mode) {
    if (spawnPoints.empty()) {
        engine::Log::Warning("There's not spawnpoints in this scene.");
        return nullptr;
    }
    return mode == SpawnMode::Sequential ? GetSequentialSpawnPoint(team)
                                         : GetRandomSpawnPoint(team);
}

// The result refers to scratch_, so the next call overwrites it; copy it to keep it longer. Points
// that have been destroyed read as null and are left out.
const std::vector<kx_SpawnPoint*>& kx_SpawnPointManager::GetListOfPointsForTeam(Team team) {
    if (team == Team::None) team = Team::All;
    scratch_.clear();
    for (const auto& handle : spawnPoints)
        if (kx_SpawnPoint* p = handle.get(); p && p->m_Team == team) scratch_.push_back(p);
    if (scratch_.empty())
        engine::Log::Warning("There's not spawnpoints for the team: " +
                             std::string(enumName(team)));
    return scratch_;
}

kx_SpawnPoint* kx_SpawnPointManager::GetRandomSpawnPoint(Team team) {
    const auto& list = GetListOfPointsForTeam(team);
    if (list.empty()) return nullptr;
    return list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
}

kx_SpawnPoint* kx_SpawnPointManager::GetSequentialSpawnPoint(Team team) {
    const auto& list = GetListOfPointsForTeam(team);
    if (list.empty()) return nullptr;
    // Starting from -1, three points are used as 0, 1, 2, 0. The modulo also keeps the shared turn
    // in range when teams differ in size: after index 4, a team with two points gets 5 % 2 = 1.
    currentSpawnpoint = (currentSpawnpoint + 1) % static_cast<int>(list.size());
    return list[static_cast<std::size_t>(currentSpawnpoint)];
}

// Ignores teams and collects into its own vector, so a list obtained from GetListOfPointsForTeam
// stays intact.
kx_SpawnPoint* kx_SpawnPointManager::GetSingleRandom() {
    std::vector<kx_SpawnPoint*> live;
    for (const auto& handle : spawnPoints)
        if (kx_SpawnPoint* p = handle.get()) live.push_back(p);
    if (live.empty()) return nullptr;
    return live[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(live.size())))];
}
