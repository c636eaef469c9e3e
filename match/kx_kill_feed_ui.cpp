// The kill feed's rows.
#include "match/kx_kill_feed_ui.h"

#include "match/match_hud.h"
#include "match/match_probe.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/ui_tree.h"

namespace Korvo::Runtime::UI {

namespace {}

void kx_KillFeedUI::Awake() {
    ClaimInstance(*this);
    // A panel assigned beforehand is kept; the HUD's spot is only the fallback.
    if (!KillfeedPanel) KillfeedPanel = &match::HudSpotObject(world(), match::HudSpot::KillFeed);
}

void kx_KillFeedUI::Start() { PreparePool(); }

void kx_KillFeedUI::OnDestroy() { ReleaseInstance(*this); }

void kx_KillFeedUI::PreparePool() {
    // Runs from Start and again from SetKillFeed, since a message can arrive before Start. A
    // filled pool makes the call do nothing.
    if (!pool.empty() || !KillfeedPanel) return;
    // At least one row is made even if the setting is zero or negative.
    for (int i = 0; i < std::max(numberOfPooledPrefabs, 1); ++i) {
        engine::GameObject& row = engine::ui::CreatePanel(*KillfeedPanel, "Row");
        auto& binding = row.AddComponent<kx_KillFeedUIBinding>();
        binding.Build();
        row.SetActive(false);
        pool.emplace_back(&binding);
    }
}

void kx_KillFeedUI::SetKillFeed(const Korvo::Internal::Structures::KillFeed& feed) {
    if (!match::Hud(world()).HasLayer(RoomUILayers::KillFeed)) return;
    PreparePool();
    if (pool.empty()) return;
    kx_KillFeedUIBinding* row = pool[static_cast<std::size_t>(currentPooled)].get();
    // The index moves on before the row is checked, so a row that is gone costs one message and
    // does not block the feed. With six rows the seventh message takes the first row again.
    currentPooled = (currentPooled + 1) % static_cast<int>(pool.size());
    if (!row) return;
    row->Init(feed);
    row->transform().SetSiblingIndex(0);  // the newest on top
    match::MatchProbe& probe = match::MatchProbe::Current();
    if (probe.recordsDisplays) probe.Record(match::ProbeKind::Feed, {}, row->ReadAs());
}

std::vector<std::string> kx_KillFeedUI::ShownRows() const {
    std::vector<std::string> out;
    if (!KillfeedPanel) return out;
    // Sibling order is display order, and each new row moves to index 0, so this walk yields the
    // newest first.
    for (engine::Transform* child : KillfeedPanel->transform().children())
        if (child->gameObject().activeSelf())
            if (auto* row = child->gameObject().GetComponent<kx_KillFeedUIBinding>())
                out.push_back(row->ReadAs());
    return out;
}

}  // namespace Korvo::Runtime::UI
