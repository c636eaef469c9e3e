// The per-world links to the parts built above the match.
#include "match/match_links.h"

#include "platform/engine/world_local.h"

namespace match {

namespace {
engine::WorldLocal<MatchLinks> g_links;
}

MatchLinks& Links() { return *g_links; }

}  // namespace match
