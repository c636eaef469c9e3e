// The kill streaks' spy plane as the minimap's enemy icons see it: while the local team's
// plane flies, every enemy shows, firing or not. progression/ implements it on its kill-streak
// manager; without one, no plane.
#pragma once

class ISpyPlane {
  public:
    virtual ~ISpyPlane() = default;
    virtual bool RevealsEnemies() const = 0;
};
