// kx_GameModeObject: scene content of one game mode, active only in a room of that mode.
#pragma once

#include "core/kx_nexo_helper.h"

class kx_GameModeObject : public kx_NexoHelper {
  public:
    GameMode m_GameMode = GameMode::FFA;

    // Switches the object on exactly in a room of m_GameMode (done on creation).
    void Apply();

  protected:
    void Awake() override { Apply(); }
};
