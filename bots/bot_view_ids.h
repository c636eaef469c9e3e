// The scene view id of the bot manager: the same on every client, clear of the match's own
// scene views and below the first player-owned id.
#pragma once

#include "platform/net/net_types.h"

namespace bots {
inline constexpr net::ViewId kBotManagerViewId = 20;
}
