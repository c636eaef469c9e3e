// kx_SpawnPoint: one place where players appear, for one team or for all, with a random
// spread around it. It joins the scene's spawn manager when it is first enabled.
#pragma once

#include "core/enums.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

class kx_SpawnPoint : public engine::Behaviour {
  public:
    Team m_Team = Team::All;
    float SpawnSpace = 3.0f;  // radius of the random spread

    // The point's position plus a random offset inside the spread (0.55 up), and its rotation.
    void GetSpawnPosition(engine::Vector3& position, engine::Quaternion& rotation) const;

  protected:
    void OnEnable() override;

  private:
    bool added_ = false;
};
