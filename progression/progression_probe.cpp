// The per-World record of progression notices.
#include "progression/progression_probe.h"

#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Holds one probe per world and appends timed notices to it, which can then be searched by text.
engine::WorldLocal<ProgressionProbe> g_probe;
}

ProgressionProbe& ProgressionProbe::Of(engine::World& world) {
    // g_probe resolves against the current world, so the given one is made current for the lookup.
    engine::World::Scope scope(world);
    return *g_probe;
}
ProgressionProbe& ProgressionProbe::Current() { return *g_probe; }

void ProgressionProbe::Notice(std::string text) {
    // A full record keeps its oldest notices and drops new ones.
    if (notices_.size() >= kMaxNotices) return;
    notices_.push_back({engine::Time::timeAsDouble(), std::move(text)});
}

bool ProgressionProbe::saw(std::string_view fragment) const { return count(fragment) > 0; }

int ProgressionProbe::count(std::string_view fragment) const {
    int n = 0;
    for (const ProgressionNotice& e : notices_) n += e.text.find(fragment) != std::string::npos;
    return n;
}
