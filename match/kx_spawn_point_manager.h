// kx_SpawnPointManager: the spawn points of a map scene and the choice of one for a team,
// at random (seeded by the world) or in turn.
#pragma once

#include <vector>

#include "core/enums.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class kx_SpawnPoint;

class kx_SpawnPointManager : public engine::Behaviour,
                             public kx_SceneInstance<kx_SpawnPointManager> {
  public:
    enum class SpawnMode : int { Random = 1, Sequential = 2 };

    SpawnMode spawnMode = SpawnMode::Random;
    bool drawSpawnPoints = true;  // authoring aid
    std::vector<engine::Handle<kx_SpawnPoint>> spawnPoints;
    int currentSpawnpoint = -1;

    void Add(kx_SpawnPoint& point);
    // A point for the team and a position in its spread; the origin without any point.
    void GetPlayerSpawnPosition(Team team, engine::Vector3& position, engine::Quaternion& rotation);
    kx_SpawnPoint* GetSpawnPointForTeam(Team team, SpawnMode mode);
    // The points marked exactly with the team (None counts as All); kept in a scratch list.
    const std::vector<kx_SpawnPoint*>& GetListOfPointsForTeam(Team team);
    kx_SpawnPoint* GetRandomSpawnPoint(Team team);
    // The next point in turn; the turn is shared by all teams.
    kx_SpawnPoint* GetSequentialSpawnPoint(Team team);
    kx_SpawnPoint* GetSingleRandom();

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    std::vector<kx_SpawnPoint*> scratch_;
};
