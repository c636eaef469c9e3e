// IMatchPlayer: what the match reads from and asks of a spawned player object. The player's
// references hub implements it; an object without it is a player the match only places.
#pragma once

namespace engine {
class Transform;
}

class IMatchPlayer {
  public:
    virtual ~IMatchPlayer() = default;
    // The point others aim at; none to aim at the player's root.
    virtual engine::Transform* AimReference() { return nullptr; }
    // The local player's suicide from the room menu; counted against the suicide limit
    // when increaseWarnings is set.
    virtual void Suicide(bool /*increaseWarnings*/) {}
};
