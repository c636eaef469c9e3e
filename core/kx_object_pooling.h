// The map scene's pool of short-lived objects (bullets, decals, death icons): a few inactive
// copies of each template made up front and handed out in turn, the oldest reused first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

class kx_ObjectPooling : public engine::Behaviour {
  public:
    struct PooledPrefab {
        std::string Name;
        std::string Prefab;  // template name; empty when not assigned
        int Lenght = 1;
    };

    std::vector<PooledPrefab> pooledPrefabs;

    // The cached pool, else the first live one in the loaded scenes; may be none.
    static kx_ObjectPooling* Instance();

    // The next copy of the named pool, placed and activated; none for an unknown name.
    engine::GameObject* Instantiate(std::string_view name, engine::Vector3 position,
                                    engine::Quaternion rotation);
    // Registers the pools (also done on creation); entries made later join with this.
    void RegisterPools();
    std::size_t poolSize(std::string_view name) const;

    void Awake() override;
    void OnDestroy() override;

  private:
    struct Pool {
        std::string name;
        std::string prefab;
        std::vector<engine::Handle<engine::GameObject>> copies;
        std::size_t next = 0;
    };
    engine::GameObject* makeCopy(const Pool& pool);
    std::vector<Pool> pools_;
};
