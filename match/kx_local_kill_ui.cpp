// The local kill notice and the local kill list.
#include "match/kx_local_kill_ui.h"

#include <algorithm>
#include <cctype>

#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/peer_text.h"
#include "match/kx_kill_feed.h"
#include "match/match_hud.h"
#include "match/upper_text.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {
// Full display time of a list entry; the fade after it takes about one second more.
constexpr double kListShowSeconds = 7.0;

kx_GameData::ScoreRewards rewards() {
    kx_GameData* d = kx_GameData::Instance();
    // Without game data the default rewards are used, so callers need no null check.
    return d ? d->ScoreReward : kx_GameData::ScoreRewards{};
}
engine::GameObject& listPanel(engine::World& world) {
    kx_UIReferences& hud = match::Hud(world);
    // The HUD's own list panel comes first; the panel under the Misc spot is used only when the
    // HUD has none.
    if (engine::GameObject* panel = hud.LocalKillListPanel.get()) return *panel;
    return match::ChildPanel(match::HudSpotObject(world, match::HudSpot::Misc), "LocalKillList");
}
}  // namespace

void kx_LocalKillUI::Awake() {
    ClaimInstance(*this);
    // A notice whose texts were assigned beforehand keeps them, and the HUD lookup is skipped.
    if (NameText) return;
    // The HUD's single notice.
    kx_UIReferences& hud = match::Hud(world());
    NameText = hud.LocalKillNameText;
    ValueText = hud.LocalKillValueText;
    ExtraText = hud.LocalKillExtraText;
    if (engine::GameObject* notice = hud.LocalKillNotice.get()) {
        Alpha = notice->GetComponent<engine::ui::CanvasGroup>();
        // Added when the notice has none, so that Show has an alpha to set back to 1.
        if (!Alpha) Alpha = &notice->AddComponent<engine::ui::CanvasGroup>();
    }
}

void kx_LocalKillUI::OnDestroy() { ReleaseInstance(*this); }

bool kx_LocalKillUI::isShowing() const {
    // The notice counts as showing when the parent of its name text is active, the same object
    // that Show switches on and off.
    const engine::ui::Text* t = NameText.get();
    return t && t->gameObject().transform().parent() &&
           t->gameObject().transform().parent()->gameObject().activeSelf();
}

void kx_LocalKillUI::Display(const KillInfo& info, LocalKillsShowMode mode) {
    // The single notice is one object refilled for each kill, while the list makes new entries
    // that remove themselves.
    if (mode == LocalKillsShowMode::Queqe) {
        if (kx_LocalKillUI* notice = Instance()) notice->Show(info);
        return;
    }
    engine::World* world = engine::World::current();
    if (!world) return;
    const kx_GameData::ScoreRewards r = rewards();
    // The bonus is created before the kill on purpose of order: each entry goes to the top, so the
    // kill ends up above its head-shot bonus.
    if (info.byHeadShot)
        kx_LocalKillListEntry::Create(*world, std::string(kx_GameTexts::HeatShotBonus),
                                      r.ScorePerHeadShot);
    kx_LocalKillListEntry::Create(*world, PeerName(info.Killed), r.ScorePerKill);
}

void kx_LocalKillUI::Show(const KillInfo& info) {
    const kx_GameData::ScoreRewards r = rewards();
    if (auto* t = NameText.get()) t->setText(PeerName(info.Killed));
    if (auto* t = ValueText.get())
        t->setText(
            match::Upper(info.byHeadShot ? kx_GameTexts::HeadShot : kx_GameTexts::KillingInAction));
    if (auto* t = ExtraText.get()) {
        // With rewards of 100 for the kill and 50 for the head shot, the first line ends in a bold
        // +100 and a second line ends in +50. Other kills get the first line only.
        if (info.byHeadShot)
            t->setText(engine::Format("{0} <b>+{1}</b>\n{2} +{3}", match::Upper(info.KillMethod),
                                      r.ScorePerKill, match::Upper(kx_GameTexts::HeadShot),
                                      r.ScorePerHeadShot));
        else
            t->setText(
                engine::Format("{0} <b>+{1}</b>", match::Upper(info.KillMethod), r.ScorePerKill));
    }
    // The panel is the parent of the name text, so that text must sit under a parent object.
    engine::GameObject* panel =
        NameText ? &NameText->gameObject().transform().parent()->gameObject() : nullptr;
    if (panel) panel->SetActive(true);
    if (auto* a = Alpha.get()) a->alpha = 1.0f;
    const float showFor =
        kx_KillFeed::Instance() ? kx_KillFeed::Instance()->IndividualShowTime : 3.0f;
    // Drops timers left from an earlier notice, which would otherwise close this one too soon.
    CancelInvoke();
    // Closing takes two timers: the first runs for showFor, then starts the second for
    // hideSeconds. With a show time of 3 the panel goes off after 3 seconds plus hideSeconds.
    Invoke(
        "Hide",
        [this, panel] {
            Invoke(
                "Done",
                [panel] {
                    // The panel must go off before the feed is told. LocalDisplayDone may call
                    // Show for the next kill right away, which turns the panel on; in the other
                    // order that kill would be hidden at once.
                    if (panel) panel->SetActive(false);
                    if (kx_KillFeed* feed = kx_KillFeed::Instance()) feed->LocalDisplayDone();
                },
                hideSeconds);
        },
        showFor);
}

kx_LocalKillListEntry& kx_LocalKillListEntry::Create(engine::World& world, const std::string& name,
                                                     int value) {
    engine::GameObject& row = engine::ui::CreatePanel(listPanel(world), "Entry");
    auto& entry = row.AddComponent<kx_LocalKillListEntry>();
    entry.Alpha = &row.AddComponent<engine::ui::CanvasGroup>();
    entry.NameText = &match::PanelText(row, "Name");
    entry.ValueText = &match::PanelText(row, "Value");
    entry.NameText->setText(name);
    entry.ValueText->setText(std::to_string(value));
    // The entry keeps its own end time, so several entries can run out independently.
    entry.fadeAt_ = engine::Time::timeAsDouble() + kListShowSeconds;
    // The newest entry goes on top.
    row.transform().SetSiblingIndex(0);
    return entry;
}

void kx_LocalKillListEntry::Update() {
    if (engine::Time::timeAsDouble() < fadeAt_) return;
    engine::ui::CanvasGroup* a = Alpha.get();
    if (a) a->alpha -= engine::Time::deltaTime();
    // Unlike the pooled kill feed rows, an entry is made for one kill and destroyed after its
    // fade, or as soon as its time is up if it has no canvas group.
    if (!a || a->alpha <= 0) engine::Destroy(gameObject());
}
