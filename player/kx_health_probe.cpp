// The per-world list of health events.
#include "player/kx_health_probe.h"

#include "platform/engine/world_local.h"

namespace {
// Holds a recording switch and an event list for each world. Record appends only while the switch
// is on; switching it off keeps what was recorded, and Clear empties the list without touching the
// switch.
struct Probe {
    bool on = false;
    std::vector<HealthProbeEvent> events;
};
engine::WorldLocal<Probe> g_probe;
}  // namespace

void kx_HealthProbe::Enable(bool on) { g_probe->on = on; }
bool kx_HealthProbe::enabled() { return g_probe->on; }
void kx_HealthProbe::Record(HealthProbeEvent e) {
    if (g_probe->on) g_probe->events.push_back(std::move(e));
}
const std::vector<HealthProbeEvent>& kx_HealthProbe::Events() { return g_probe->events; }
void kx_HealthProbe::Clear() { g_probe->events.clear(); }
