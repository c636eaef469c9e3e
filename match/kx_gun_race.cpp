// Gun race: the local player's gun follows its kills; the leader's count ends the round.
#include "match/kx_gun_race.h"

#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/peer_text.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/match_links.h"
#include "match/mode_panel.h"
#include "match/mode_rules.h"
#include "platform/engine/format.h"

namespace {
using PropsEvent = kx_Delegate<const net::Player&, const net::NetTable&, const net::MessageInfo&>;
}  // namespace

// Runs a race along a list of gun ids: each kill of the local player steps its index, while the
// round itself is judged by the leader's kill count. Awake must first claim the match's mode slot,
// and only then can OnEnable subscribe to player property changes. A change that carries a kill
// count leads to refresh, which either ends the round or shows the leader's progress.
std::vector<int> kx_GunRace::DefaultOrder() {
    std::vector<int> order;
    const kx_GameData* data = kx_GameData::Instance();
    if (!data) return order;
    for (std::size_t i = 0; i < data->AllWeapons.size(); ++i) {
        const GunType t = data->AllWeapons[i].Type;
        if (t != GunType::Grenade && t != GunType::Knife) order.push_back(static_cast<int>(i));
    }
    return order;
}

void kx_GunRace::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->inRoom()) return;
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!manager || !manager->IsGameMode(GameMode::GR, this)) return;
    registered_ = true;
    if (GunOrderList.empty()) GunOrderList = DefaultOrder();
    manager->SetGameState(MatchState::Starting);
    // OnEnable does nothing while registered_ is false, so it is called here once the mode is
    // claimed; subscribed_ keeps a later call from binding the handler twice.
    OnEnable();
    refresh();
}

void kx_GunRace::OnEnable() {
    kx_Behaviour::OnEnable();
    if (!registered_ || subscribed_) return;
    kx_NexoCallbacks::PlayerPropertiesUpdate +=
        PropsEvent::Bind<&kx_GunRace::onPlayerProperties>(this);
    subscribed_ = true;
}

void kx_GunRace::OnDisable() {
    kx_Behaviour::OnDisable();
    if (!subscribed_) return;
    kx_NexoCallbacks::PlayerPropertiesUpdate -=
        PropsEvent::Bind<&kx_GunRace::onPlayerProperties>(this);
    subscribed_ = false;
}

void kx_GunRace::OnDestroy() {
    OnDisable();
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

int kx_GunRace::GetNextGun() {
    if (GunOrderList.empty()) return 0;
    // With 3 guns the index runs 0, 1, 2 and back to 0, so it stays valid for GunOrderList.
    CurrentLocalGun = (CurrentLocalGun + 1) % static_cast<int>(GunOrderList.size());
    if (CurrentLocalGun != 0)
        if (IMatchGunManager* guns = match::Links().gunManager.get())
            guns->SwitchToGun(GunOrderList[static_cast<std::size_t>(CurrentLocalGun)]);
    return CurrentLocalGun;
}

int kx_GunRace::GetCurrentGun() const {
    if (GunOrderList.empty()) return 0;
    return GunOrderList[static_cast<std::size_t>(CurrentLocalGun)];
}

const kx_GunInfo* kx_GunRace::GetGunInfo(const std::vector<kx_GunInfo>& guns) const {
    const int id = GetCurrentGun();
    const kx_GameData* data = kx_GameData::Instance();
    // The gun id is an index into AllWeapons. The passed list may have another order, so the match
    // below is by name.
    if (!data || id < 0 || id >= static_cast<int>(data->AllWeapons.size())) return nullptr;
    for (const kx_GunInfo& g : guns)
        if (g.Name == data->AllWeapons[static_cast<std::size_t>(id)].Name) return &g;
    return nullptr;
}

void kx_GunRace::onPlayerProperties(const net::Player& player, const net::NetTable& changed,
                                    const net::MessageInfo&) {
    const net::NetValue* kills = net::find(changed, PropertiesKeys::KillsKey);
    if (!kills) return;
    // A new round zeroes the counters: the race starts again from the first gun.
    if (player.isLocal && kills->asInt() == 0) CurrentLocalGun = 0;
    refresh();
}

void kx_GunRace::refresh() {
    const net::Player* leader = match::KillsLeader();
    const int guns = static_cast<int>(GunOrderList.size());
    const int kills = kx_Extensions::GetKills(leader);
    const std::string name = leader ? leader->nickName : match::LocalNick();
    // With 5 guns, 4 kills show 5 of 5 and the fifth kill ends the round. The test for guns above
    // zero matters: with an empty list, 0 kills would already satisfy the second test.
    if (guns > 0 && kills >= guns) {
        match::EndRound();
        return;
    }
    ScoreText = engine::Format(kx_GameTexts::GRPlayerWinning, PeerName(name), kills + 1, guns);
    match::ShowModeScore(world(), ScoreText);
}

void kx_GunRace::OnFinishTime(bool) {
    const net::Player* leader = match::KillsLeader();
    match::ShowRoundWinner(leader ? leader->nickName : match::LocalNick());
}

// False when there is no leader or no local player; the two are compared by actor number, not by
// nickname.
bool kx_GunRace::isLocalPlayerWinner() const {
    const net::Player* leader = match::KillsLeader();
    const net::Player* me = match::LocalPlayer();
    return leader && me && leader->actorNumber == me->actorNumber;
}
