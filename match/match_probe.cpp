// The per-world match probe.
#include "match/match_probe.h"

#include "core/kx_nexo_network.h"
#include "platform/engine/time.h"
#include "platform/engine/world_local.h"

namespace match {

namespace {
// Keeps one event log per world. Record appends entries stamped with the game time, and with the
// server time only while the client is in a room; last and count scan that log on each call.
engine::WorldLocal<MatchProbe> g_probe;
}

MatchProbe& MatchProbe::Current() { return *g_probe; }

void MatchProbe::Record(ProbeKind kind, std::string actor, std::string text, int value) {
    ProbeEvent e;
    e.kind = kind;
    e.gameTime = engine::Time::timeAsDouble();
    if (net::Client* c = kx_NexoNetwork::NexoClient(); c && c->inRoom())
        e.serverTime = c->serverTimeMs();
    e.actor = std::move(actor);
    e.text = std::move(text);
    e.value = value;
    events_.push_back(std::move(e));
}

// Searches from the newest entry back. The pointer aims into events_, so a later Record or clear
// can invalidate it.
const ProbeEvent* MatchProbe::last(ProbeKind kind) const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}

std::size_t MatchProbe::count(ProbeKind kind) const {
    std::size_t n = 0;
    for (const auto& e : events_) n += e.kind == kind ? 1 : 0;
    return n;
}

}  // namespace match
