// The scene view ids of the map scene's networked match objects: the same on every client,
// below the first player-owned id.
#pragma once

#include "platform/net/net_types.h"

namespace match {

inline constexpr net::ViewId kGameManagerViewId = 1;
inline constexpr net::ViewId kMatchTimeManagerViewId = 2;
inline constexpr net::ViewId kTeam1FlagViewId = 3;
inline constexpr net::ViewId kTeam2FlagViewId = 4;

}  // namespace match
