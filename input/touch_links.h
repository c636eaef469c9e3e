// What the touch controls need of parts of the game built above input/: the match and the
// local player (its camera, its own colliders, its gun manager, whose side a hit body is
// on) and the in-match chat. The part that provides one registers it in this world's links
// while it lives; an absent link does nothing.
#pragma once

#include <optional>
#include <span>

#include "core/enums.h"
#include "core/kx_weak_link.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine
namespace physics {
class Collider;
}

// The local player's gun manager, as the weapon switcher works it.
class ITouchGunManager {
  public:
    virtual ~ITouchGunManager() = default;
    // The weapon id of the gun in hand, -1 without one.
    virtual int TouchCurrentGunID() const = 0;
    // Switches to the next (or previous) equipped slot; the slot in hand afterwards.
    virtual int TouchSwitch(bool forward) = 0;
    // The weapon id equipped in a slot, -1 for an empty slot.
    virtual int TouchGunIDInSlot(int slot) const = 0;
};

// The match and the local player as the touch controls see them.
class ITouchGame {
  public:
    virtual ~ITouchGame() = default;
    // The local player's camera (from its player settings); none without a local player.
    virtual engine::Camera* PlayerCamera() const = 0;
    // Every collider of the local player's own body: the auto-fire ray passes them.
    virtual std::span<physics::Collider* const> OwnColliders() const = 0;
    // The local player's gun manager; none without one.
    virtual ITouchGunManager* GunManager() const = 0;
    // The room's mode has a single side (free for all, gun race): everybody is an enemy.
    virtual bool IsOneTeamMode() const = 0;
    // The local player's team ("Team" of its player properties).
    virtual Team LocalTeam() const = 0;
    // The team of the actor whose root object this is: a player's from its player settings,
    // a bot's from its actor record; none when the root is no known actor.
    virtual std::optional<Team> TeamOf(const engine::GameObject& root) const = 0;
};

// The in-match chat.
class ITouchChat {
  public:
    virtual ~ITouchChat() = default;
    // Opens the chat input, or sends its text and closes it.
    virtual void OnSubmit() = 0;
};

struct TouchLinks {
    kx_WeakLink<ITouchGame> game;
    kx_WeakLink<ITouchChat> chat;
};

namespace input {
// The current world's links.
TouchLinks& Links();
}  // namespace input
