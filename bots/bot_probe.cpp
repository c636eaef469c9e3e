// The bots' probe and the sender checks of their calls.
#include "bots/bot_probe.h"

#include <algorithm>

#include "match/sender_check.h"
#include "platform/engine/world_local.h"

namespace {
// Holds what the probe gathers, in the single g_probe object that the static methods below read
// and write. Record is the main entry: while the probe is on, it updates the counts per kind and
// the totals per bot, then stores the event in a bounded list. The dropped and sent counters work
// whether or not the probe is on, and the sender checks at the end feed the dropped one.
struct ProbeState {
    bool on = false;
    std::vector<BotProbeEvent> events;
    std::map<std::string, float> stuck;
    std::map<std::string, BotProbeTotals> totals;
    // Indexed by BotProbeEvent::Kind, which has five values; a new kind needs a larger array.
    std::size_t counts[5] = {};
    int dropped = 0;
    long sent = 0;
};
engine::WorldLocal<ProbeState> g_probe;
}  // namespace

void kx_BotProbe::Enable(bool on) { g_probe->on = on; }
bool kx_BotProbe::enabled() { return g_probe->on; }

void kx_BotProbe::Record(BotProbeEvent e) {
    ProbeState& s = *g_probe;
    if (!s.on) return;
    ++s.counts[static_cast<int>(e.kind)];
    BotProbeTotals& t = s.totals[e.bot];
    if (e.kind == BotProbeEvent::Kind::Fire) ++t.shots;
    if (e.kind == BotProbeEvent::Kind::Damage) t.damageTaken += e.damage;
    if (e.kind == BotProbeEvent::Kind::Death) ++t.deaths;
    // At 4096 stored events the front one, the oldest, is erased before the new one is added.
    // Counts and totals were updated above, so they still include erased events.
    if (s.events.size() >= kCapacity) s.events.erase(s.events.begin());
    s.events.push_back(std::move(e));
}

const std::vector<BotProbeEvent>& kx_BotProbe::Events() { return g_probe->events; }
std::size_t kx_BotProbe::Count(BotProbeEvent::Kind kind) {
    return g_probe->counts[static_cast<int>(kind)];
}

void kx_BotProbe::AddStuck(const std::string& bot, float seconds) {
    if (g_probe->on) g_probe->stuck[bot] += seconds;
}
const std::map<std::string, float>& kx_BotProbe::Stuck() { return g_probe->stuck; }
const std::map<std::string, BotProbeTotals>& kx_BotProbe::Totals() { return g_probe->totals; }

// Resets the records only: the on switch and the dropped and sent counters keep their values.
void kx_BotProbe::Clear() {
    ProbeState& s = *g_probe;
    s.events.clear();
    s.stuck.clear();
    s.totals.clear();
    std::fill(std::begin(s.counts), std::end(s.counts), 0);
}

void kx_BotProbe::CountDropped() { ++g_probe->dropped; }
int kx_BotProbe::Dropped() { return g_probe->dropped; }
void kx_BotProbe::CountSent() { ++g_probe->sent; }
long kx_BotProbe::Sent() { return g_probe->sent; }

// A refusal is already counted here, so a caller that also passes it to Refuse would count it
// twice.
bool bot_calls::AcceptFromMaster(const net::MessageInfo& info, std::string_view what) {
    if (match::AcceptFromMaster(info, what)) return true;
    kx_BotProbe::CountDropped();
    return false;
}

void bot_calls::Refuse(const net::MessageInfo& info, std::string_view what, std::string_view why) {
    match::WarnRefused(what, info, why);
    kx_BotProbe::CountDropped();
}
