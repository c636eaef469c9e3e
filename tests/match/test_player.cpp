// The test player template.
#include "tests/match/test_player.h"

#include "core/korvo_player.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "match/kx_game_manager.h"
#include "match/kx_kill_feed.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"
#include "platform/net/views/rpc_args.h"

namespace match_test {

namespace {
// Gives the match tests a player that can be hit, die and credit its killer over the network.
// Start decides once whether a copy is the owner's or a remote one, and everything after a death
// branches on that flag. Hit sends one call that runs applyDamage on every copy: the owner's copy
// handles its own death, while a remote copy marks the record dead and, on the shooter's client,
// goes on to addKill. Shooter and victim are matched by nickname, so players in one room need
// different names.
std::string localNick() {
    const net::Player* p = kx_NexoNetwork::LocalPlayer();
    return p ? p->nickName : std::string();
}
}  // namespace

void TestPlayer::Awake() {
    // The network view must already be on the object, which is why the template adds it before
    // this component.
    auto* view = gameObject().GetComponent<net::NetworkView>();
    // These types must match, in order, the arguments Hit passes to RPC.
    view->RegisterRpc<int, std::string, int, bool>(
        "TestDamage", [this](int damage, std::string from, int gun, bool hs,
                             const net::MessageInfo&) { applyDamage(damage, from, gun, hs); });
    view->AddObserved(*this);
}

void TestPlayer::OnSerializeNetworkView(net::NetStream& stream, const net::MessageInfo&) {
    if (stream.isWriting()) {
        stream.SendNext(net::toValue(transform().position()));
        return;
    }
    const net::NetValue v = stream.ReceiveNext();
    // Values are read in the order they were written. One that is not a Vec3 leaves the position
    // as it is.
    if (const net::Vec3* p = v.get<net::Vec3>()) transform().setPosition(net::toEngine(*p));
}

void TestPlayer::Start() {
    auto* view = gameObject().GetComponent<net::NetworkView>();
    // Without a network view the player counts as local.
    remote_ = view && !view->isMine();
    if (remote_) {
        const net::Player* owner = view->owner();
        ownerName = owner ? owner->nickName : std::string("Remote");
        gameObject().setName(ownerName);
        gameObject().setTag("Remote");
        // The record is a local variable, so the pointer handed out is good only until Start
        // returns.
        KorvoPlayer record(view, true, true);
        kx_EventHandler::OnRemoteActorChange(ownerName, &record, true);
    } else {
        gameObject().setTag("Player");
        if (view) kx_GameManager::LocalPlayerViewID() = view->viewID();
        if (auto* manager = kx_GameManager::Instance()) {
            // Undoes the false that applyDamage set when the previous local player died.
            manager->setLocalAlive(true);
            ownerName = manager->LocalActor.Name;
            gameObject().setName(ownerName);
        }
    }
}

void TestPlayer::OnDestroy() {
    // Takes back the announcement made in Start, under the same name. A copy destroyed before
    // Start still has remote_ false and so announces nothing.
    if (remote_) kx_EventHandler::OnRemoteActorChange(ownerName, nullptr, false);
}

void TestPlayer::Hit(int damage, bool headshot, int gunId) {
    // The call also runs on the shooter's own client, and being buffered it reaches players who
    // join later, so their copies end with the same health.
    gameObject().GetComponent<net::NetworkView>()->RPC("TestDamage", net::RpcTarget::AllBuffered,
                                                       damage, localNick(), gunId, headshot);
}

void TestPlayer::applyDamage(int damage, const std::string& from, int gunId, bool headshot) {
    // Hits after death are ignored, so one death is counted and credited once.
    if (dead) return;
    health -= static_cast<float>(damage);
    // Exactly 1 is still alive: 99 damage from 100 leaves 1 and returns here, 100 damage leaves 0
    // and kills.
    if (health >= 1) return;
    dead = true;
    kx_GameManager* manager = kx_GameManager::Instance();
    if (!remote_) {
        if (manager) manager->setLocalAlive(false);
        kx_EventHandler::DispatchPlayerLocalDeathEvent();
        kx_Extensions::PostDeaths(kx_NexoNetwork::LocalPlayer(), 1);
        // The object stays for 0.3 s after death. The service is looked up when the timer fires,
        // because it may be gone by then.
        Invoke(
            "DestroyThis",
            [this] {
                if (auto* service = net::NetworkService::Current()) service->Destroy(gameObject());
            },
            0.3f);
        // The owner's copy stops here, so a player who kills himself gets no kill.
        return;
    }
    if (manager)
        if (KorvoPlayer* record = manager->GetKorvoPlayer(ownerName)) record->isAlive = false;
    // Every remote copy gets this far, but only the client whose player fired may credit the kill,
    // or it would be counted once per client.
    if (from == localNick()) addKill(gunId, headshot);
}

// Runs on the killer's client against its copy of the victim, so ownerName is the killed player
// and localNick() the killer.
void TestPlayer::addKill(int gunId, bool headshot) {
    kx_GameManager* manager = kx_GameManager::Instance();
    const net::Player* me = kx_NexoNetwork::LocalPlayer();
    const Team team = kx_Extensions::GetPlayerTeam(me);
    if (kx_KillFeed* feed = kx_KillFeed::Instance())
        feed->SendKillMessageEvent(localNick(), ownerName, gunId, team, headshot);
    kx_Extensions::PostKill(me, 1);
    KillInfo info;
    info.Killer = localNick();
    info.Killed = ownerName;
    const kx_GameData* data = kx_GameData::Instance();
    info.KillMethod = data ? data->GetWeapon(gunId).Name : std::string();
    info.byHeadShot = headshot;
    kx_EventHandler::DispatchLocalKillEvent(info);
    const auto rewards = data ? data->ScoreReward : kx_GameData::ScoreRewards{};
    // The headshot reward comes on top of the kill reward. Without game data the default rewards
    // apply.
    kx_Extensions::PostScore(me, rewards.ScorePerKill + (headshot ? rewards.ScorePerHeadShot : 0));
    if (manager) {
        // Raised before OnLocalPlayerKill, so the manager already sees this headshot in its count.
        if (headshot) ++manager->Headshots;
        manager->OnLocalPlayerKill();
    }
}

void RegisterTestPlayerTemplates(engine::World& world) {
    // Both teams get the same object; only the prefab name differs.
    for (const char* name : {"PlayerTeam1", "PlayerTeam2"})
        world.scenes().addPrefab(name, [](engine::GameObject& root) {
            root.AddComponent<net::NetworkView>();
            root.AddComponent<TestPlayer>();
        });
}

}  // namespace match_test
