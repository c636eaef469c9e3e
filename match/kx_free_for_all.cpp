// Free for all: the kills leader and the goal.
#include "match/kx_free_for_all.h"

#include "core/kx_extensions.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_callbacks.h"
#include "core/peer_text.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/match_links.h"
#include "match/mode_panel.h"
#include "match/mode_rules.h"
#include "match/room_props.h"
#include "platform/engine/format.h"

namespace {
using PropsEvent = kx_Delegate<const net::Player&, const net::NetTable&, const net::MessageInfo&>;

// Zero means there is no goal: a room without the property yields 0, and both refresh and
// WinnerName skip their goal test for it.
int goal() { return match::RoomInt(PropertiesKeys::RoomGoal).value_or(0); }

// The bot with most kills, when the bots play.
const MatchBotStat* bestBot() {
    const IMatchBots* bots = match::Links().bots.get();
    if (!bots || !bots->BotsActive()) return nullptr;
    const MatchBotStat* best = nullptr;
    // The comparison is strict, so of two bots level on kills the one earlier in Stats stays best.
    for (const MatchBotStat& b : bots->Stats())
        if (!best || b.Kills > best->Kills) best = &b;
    return best;
}
}  // namespace

void kx_FreeForAll::Awake() {
    if (!match::IsConnected()) return;
    kx_GameManager* manager = kx_GameManager::Instance();
    // The manager accepts a mode object only when the room plays its mode. A refused one leaves
    // isSub false, so OnDestroy has nothing to undo.
    if (!manager || !manager->IsGameMode(GameMode::FFA, this)) return;
    manager->SetGameState(MatchState::Starting);
    kx_NexoCallbacks::PlayerPropertiesUpdate +=
        PropsEvent::Bind<&kx_FreeForAll::onPlayerProperties>(this);
    isSub = true;
    // Shows the current leader at once instead of waiting for the next change of kills.
    refresh();
}

void kx_FreeForAll::OnDestroy() {
    if (!isSub) return;
    kx_NexoCallbacks::PlayerPropertiesUpdate -=
        PropsEvent::Bind<&kx_FreeForAll::onPlayerProperties>(this);
    isSub = false;
}

std::string kx_FreeForAll::LeaderName() const {
    const net::Player* leader = match::KillsLeader();
    return leader ? leader->nickName : match::LocalNick();
}

std::string kx_FreeForAll::WinnerName() const {
    const net::Player* leader = match::KillsLeader();
    const MatchBotStat* bot = bestBot();
    const int g = goal();
    // A bot wins only if the leading player is still short of the goal. With a goal of 20, a bot
    // on 21 beats a leader on 18, but loses to a leader on 20.
    if (bot && g > 0 && bot->Kills >= g && !(leader && kx_Extensions::GetKills(leader) >= g))
        return bot->Name;
    return leader ? leader->nickName : match::LocalNick();
}

void kx_FreeForAll::onPlayerProperties(const net::Player&, const net::NetTable& changed,
                                       const net::MessageInfo&) {
    // Other property changes cannot move the lead, so they cost no refresh.
    if (net::find(changed, PropertiesKeys::KillsKey)) refresh();
}

void kx_FreeForAll::refresh() {
    match::ShowModeScore(world(),
                         engine::Format(kx_GameTexts::PlayerStart, PeerName(LeaderName())));
    const int g = goal();
    if (g <= 0) return;
    const net::Player* leader = match::KillsLeader();
    // A player's kills end the round only online. The return keeps the bot test below from ending
    // it a second time.
    if (leader && kx_Extensions::GetKills(leader) >= g && !match::IsOffline()) {
        match::EndRound();
        return;
    }
    if (const MatchBotStat* bot = bestBot(); bot && bot->Kills >= g) match::EndRound();
}

void kx_FreeForAll::OnFinishTime(bool) { match::ShowRoundWinner(LeaderName()); }

bool kx_FreeForAll::isLocalPlayerWinner() const { return WinnerName() == match::LocalNick(); }
