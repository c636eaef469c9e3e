// Cover points and their registry.
#include <algorithm>

#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

namespace {
// Keeps the list of cover points and chooses among them for the bots. Points add and remove
// themselves as they wake and are destroyed, and the manager empties the list when it goes. Each
// selection first checks that a live cover exists, then finds one by distance or at random, and
// passes it through usageCheck, which may swap it for a neighbour and stamps the one handed out.
engine::WorldLocal<std::vector<engine::Handle<kx_AICoverPoint>>> g_covers;

constexpr const char* kNoCovers =
    "There is no Cover Points for bots in this scene, bots behave will be limited.";
constexpr float kForcedReach = 100000.0f;
}  // namespace

// [SECTION] cover point

void kx_AICoverPoint::Awake() {
    auto& all = kx_AICovertPointManager::AllCovers();
    if (std::find(all.begin(), all.end(), engine::Handle<kx_AICoverPoint>(this)) == all.end())
        all.emplace_back(this);
    // This may be null if the manager has not woken yet; its own Awake then fills in the points
    // that lack one.
    CoverManager = kx_AICovertPointManager::Instance();
}

void kx_AICoverPoint::OnDestroy() {
    // Handles whose cover is already gone are swept out in the same pass.
    std::erase_if(kx_AICovertPointManager::AllCovers(),
                  [this](const auto& h) { return !h || h.get() == this; });
}

// [SECTION] registry

std::vector<engine::Handle<kx_AICoverPoint>>& kx_AICovertPointManager::AllCovers() {
    return *g_covers;
}

void kx_AICovertPointManager::Awake() {
    ClaimInstance(*this);
    scratch_.reserve(AllCovers().size());  // the map's covers are there: selections never grow it
    for (auto& c : AllCovers())
        if (c && !c->CoverManager) c->CoverManager = this;
}

void kx_AICovertPointManager::OnDestroy() {
    AllCovers().clear();  // the map's registry goes with its map
    ReleaseInstance(*this);
}

bool kx_AICovertPointManager::noCovers() {
    for (const auto& c : AllCovers())
        if (c) return false;
    engine::Log::Warning(kNoCovers);
    return true;
}

kx_AICoverPoint* kx_AICovertPointManager::nearest(engine::Vector3 reference, float within,
                                                  const kx_AICoverPoint* exclude) {
    kx_AICoverPoint* best = nullptr;
    // The comparison below is strict, so a cover exactly at the limit is not taken, and of two
    // equally near the first registered wins.
    float bestSqr = within * within;
    for (const auto& h : AllCovers()) {
        kx_AICoverPoint* c = h.get();
        if (!c || c == exclude) continue;
        const float d = (c->transform().position() - reference).sqrMagnitude();
        if (d < bestSqr) {
            bestSqr = d;
            best = c;
        }
    }
    return best;
}

kx_AICoverPoint* kx_AICovertPointManager::usageCheck(kx_AICoverPoint* chosen) {
    if (!chosen) return nullptr;
    const float now = engine::Time::time();
    // With UsageTime at 10, a cover taken at 100 and chosen again at 106 gives way to a random
    // live neighbour, while at 112 it is handed out itself. Without live neighbours it is reused.
    // The neighbour's own last use is not looked at.
    if (now - chosen->lastUseTime < UsageTime) {
        scratch_.clear();
        for (const auto& n : chosen->NeighbordPoints)
            if (n) scratch_.push_back(n.get());
        if (!scratch_.empty())
            chosen = scratch_[static_cast<std::size_t>(
                engine::Random::Range(0, static_cast<int>(scratch_.size())))];
    }
    chosen->lastUseTime = now;
    return chosen;
}

kx_AICoverPoint* kx_AICovertPointManager::GetCloseCover(engine::Vector3 reference,
                                                        const kx_AICoverPoint* exclude) {
    if (noCovers()) return nullptr;
    return usageCheck(nearest(reference, MaxDistance, exclude));
}

kx_AICoverPoint* kx_AICovertPointManager::GetCloseCoverForced(engine::Vector3 reference) {
    if (noCovers()) return nullptr;
    return usageCheck(nearest(reference, kForcedReach, nullptr));
}

kx_AICoverPoint* kx_AICovertPointManager::GetCoverOnRadius(engine::Vector3 reference,
                                                           float radius) {
    if (noCovers()) return nullptr;
    // usageCheck refills scratch_ too, so the pick is copied out as a pointer before that call.
    scratch_.clear();
    const float r2 = radius * radius;
    for (const auto& h : AllCovers())
        if (h && (h->transform().position() - reference).sqrMagnitude() <= r2)
            scratch_.push_back(h.get());
    // noCovers has already found a live cover, so this leaves at least one entry and the random
    // index below is valid.
    if (scratch_.empty())
        for (const auto& h : AllCovers())
            if (h) scratch_.push_back(h.get());
    kx_AICoverPoint* pick = scratch_[static_cast<std::size_t>(
        engine::Random::Range(0, static_cast<int>(scratch_.size())))];
    return usageCheck(pick);
}
