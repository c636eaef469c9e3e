// The match facts weapons read: the local player's network view and actor record, other
// actors by view, the match state and whether the local player's first spawn happened.
// They come from the map scene's match manager and clock; without them (a scene with no
// match) a solo game answers (no actor, view 0, playing). Tests may set their own.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/korvo_player.h"
#include "platform/net/client_types.h"

namespace engine {
class Component;
}

class IWeaponMatch {
  public:
    virtual ~IWeaponMatch() = default;
    virtual int LocalViewID() const = 0;
    virtual const KorvoPlayer* LocalActor() const = 0;
    virtual const KorvoPlayer* FindKorvoActor(int viewID) const = 0;
    virtual MatchState State() const = 0;
    virtual bool FirstSpawnDone() const = 0;
    // The match clock is in its started state (weapons and movement react to input).
    virtual bool MatchStarted() const = 0;
};

namespace kx_WeaponMatch {
// The current world's match facts; `match` must outlive its use (none restores the default).
void Set(IWeaponMatch* match);
const IWeaponMatch& Get();

// The room's facts every weapon reads, from the network facade.
std::string LocalNickName();
// The local player's "Team" property; None when not in a room or unset.
Team LocalTeam();
// A player's "Team" property.
Team TeamOf(const net::Player& player);
// The room plays in teams (neither free for all nor gun race).
bool IsTeamMode();
// The object belongs to this client: its network view (on it or above) is this client's,
// or it has none (a scene without a network).
bool OwnedHere(const engine::Component& component);
}  // namespace kx_WeaponMatch
