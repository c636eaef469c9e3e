// The round finish panel.
#include "match/kx_round_finish_ui.h"

#include <algorithm>
#include <cctype>

#include "core/kx_game_texts.h"
#include "core/peer_text.h"
#include "match/kx_match_time_manager.h"
#include "match/match_hud.h"
#include "match/match_probe.h"
#include "match/upper_text.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace {}  // namespace

// Shows who won a round above a running countdown. Awake builds the panel and its three texts
// once, under the HUD's RoundFinish spot, and leaves it hidden unless content was already set.
// Show fills in the caption and the winner, SetCountDown is then called for each new number, and
// Hide puts the panel away. The widgets are held by handles, and a text that is gone is skipped.
void kx_RoundFinishUI::Awake() {
    ClaimInstance(*this);
    if (!content) {
        engine::GameObject& panel =
            match::MatchPanel(world(), match::HudSpot::RoundFinish, "Panel");
        FinalUIText = &match::PanelText(panel, "FinalUI");
        FinalCountText = &match::PanelText(panel, "FinalCount");
        FinalWinnerText = &match::PanelText(panel, "FinalWinner");
        panel.SetActive(false);
        content = &panel;
    }
}

void kx_RoundFinishUI::OnDestroy() { ReleaseInstance(*this); }

void kx_RoundFinishUI::Show(const std::string& winner) {
    // The spot is the panel's parent, so both must be active for anything to appear; Hide switches
    // both off again.
    match::HudSpotObject(world(), match::HudSpot::RoundFinish).SetActive(true);
    if (engine::GameObject* c = content.get()) c->SetActive(true);
    const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
    // Without a clock the caption falls back to the one for further rounds.
    const bool oneMatch = clock && clock->roundStyle == RoundStyle::OneMacht;
    if (auto* t = FinalUIText.get())
        t->setText(oneMatch ? kx_GameTexts::FinalOneMatch : kx_GameTexts::FinalRounds);
    // The winner's name came from a player: capped, without line breaks, shown as typed.
    std::string name(CappedPeerText(winner, kMaxPeerNameLength));
    std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
    // Upper runs on the joined line, so the player's name is capitalised along with the fixed
    // text.
    const std::string shown =
        match::Upper(engine::Format("{0} {1}", name, kx_GameTexts::FinalWinner));
    if (auto* t = FinalWinnerText.get()) t->setPlainText(shown);
    // The probe gets the winner as passed in next to the line as displayed, so the two can be
    // compared.
    match::MatchProbe::Current().Record(match::ProbeKind::Winner, winner, shown);
}

void kx_RoundFinishUI::SetCountDown(int count) {
    // A late tick with -1 still shows 0.
    if (auto* t = FinalCountText.get()) t->setText(std::to_string(std::max(count, 0)));
}

void kx_RoundFinishUI::Hide() {
    if (engine::GameObject* c = content.get()) c->SetActive(false);
    match::HudSpotObject(world(), match::HudSpot::RoundFinish).SetActive(false);
}

bool kx_RoundFinishUI::isShown() const {
    const engine::GameObject* c = content.get();
    return c && c->activeSelf();
}
