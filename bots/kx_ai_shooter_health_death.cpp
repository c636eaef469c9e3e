// A bot's death on every client: the body and brain stop, the kill is credited where it was
// made (the killer's own client for a player, the master for a bot), and the master counts
// the death, schedules the respawn and sends the removal of the body.
#include "bots/bot_feed.h"
#include "bots/bot_probe.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_references.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "bots/kx_bot_name_label.h"
#include "core/event_records.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/kx_object_pooling.h"
#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_view.h"

namespace {
constexpr float kDeathIconSeconds = 5.0f;

// Cuts out the first occurrence of the mark wherever it stands, and returns a name without it
// unchanged.
std::string withoutDeadSuffix(std::string name) {
    const std::size_t at = name.find(kx_AIShooter::kDeadSuffix);
    if (at != std::string::npos) name.erase(at, kx_AIShooter::kDeadSuffix.size());
    return name;
}
}  // namespace

void kx_AIShooterHealth::Die(const std::string& weaponName, engine::Vector3 direction, int viewID,
                             bool fromBot, bool isHead) {
    kx_AIShooter* self = m_AIShooter.get();
    if (!self) return;
    kx_AIShooterReferences* refs = references.get();
    // A copy taken before the shutdown starts, since the registry search, the probe and the
    // manager below all need the bot's name.
    const std::string botName = self->AIName();
    self->OnDeath();
    // From here isDead() is true, so hits and syncs that are still on their way change nothing.
    self->isDeath = true;
    // Both the bot's object and its aim target get the mark, because either can be the transform
    // another bot holds for it: the aim position falls back to the bot itself when there is no aim
    // target. The retaliation step in onDoDamage tests that name.
    gameObject().setName(gameObject().name() + std::string(kx_AIShooter::kDeadSuffix));
    if (engine::Transform* aim = self->AimTarget())
        aim->gameObject().setName(aim->gameObject().name() +
                                  std::string(kx_AIShooter::kDeadSuffix));
    if (refs) {
        if (kx_AIShooterWeapon* weapon = refs->shooterWeapon.get()) weapon->StopAll();
        // Stopping alone would keep the old path, so the path is cleared too.
        if (nav::NavMeshAgent* agent = refs->Agent.get()) {
            agent->Stop();
            agent->ResetPath();
        }
        if (kx_BotNameLabel* label = refs->namePlateDrawer.get()) label->Visible = false;
    }
    self->setEnabled(false);
    kx_GameManager* gm = kx_GameManager::Instance();
    if (gm)
        for (KorvoPlayer& p : gm->OthersActorsInScene)
            if (p.Name == botName && !p.isRealPlayer) p.isAlive = false;

    const bool master = kx_NexoNetwork::IsMasterClient();
    kx_AIShooter* killer = nullptr;
    std::string killerName;
    // Each kill is credited on one client only, although Die runs on all of them. On the others
    // killerName stays empty and killer stays null.
    if (!fromBot && viewID == kx_GameManager::LocalPlayerViewID()) {
        killerName = LocalName();
        creditLocalKill(weaponName, isHead);
    } else if (fromBot && master) {
        creditBotKill(weaponName, viewID, isHead, killer);
        killerName = killer ? killer->AIName() : std::string("Unknown");
    }

    // This record lives on the stack, so a listener may use the pointer only during the dispatch
    // and must copy what it wants to keep.
    KorvoPlayer dead(nexoView(), false, false);
    dead.Name = botName;
    dead.Team = self->AITeam;
    kx_EventHandler::DispatchRemotePlayerDeath(&dead);

    if (kx_BotProbe::enabled()) {
        BotProbeEvent e;
        e.kind = BotProbeEvent::Kind::Death;
        e.time = engine::Time::timeAsDouble();
        e.bot = botName;
        KorvoPlayer* attacker = gm ? gm->FindKorvoActor(viewID) : nullptr;
        // Clients that did not credit the kill have no killerName and look the attacker up by
        // view. An attacker who is not found leaves the field empty.
        e.other = !killerName.empty() ? killerName : attacker ? attacker->Name : std::string();
        e.weapon = weaponName;
        e.headShot = isHead;
        if (attacker && attacker->Actor)
            e.distance =
                engine::Vector3::Distance(attacker->Actor->position(), transform().position());
        kx_BotProbe::Record(std::move(e));
    }

    // The rest is done by the master alone; on each client it would count the death and send the
    // removal several times.
    if (!master) return;
    kx_AIMananger* manager = AIManager ? AIManager.get() : kx_AIMananger::Instance();
    if (manager) manager->SetBotDeath(botName);
    // The icon marks a fallen teammate of the master's own player, so it is left out in one-team
    // modes and for enemy bots.
    if (!isOneTeamMode() && self->AITeam == kx_ExtensionsNet::GetPlayerTeam(LocalPlayer()))
        if (kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
            pool && pool->poolSize(DeathIcon))
            if (engine::GameObject* icon =
                    pool->Instantiate(DeathIcon, transform().position(), transform().rotation())) {
                // The icon may be gone when the delay ends. The handle lets the callback notice
                // that, which a raw pointer could not.
                engine::Handle<engine::GameObject> shown(icon);
                kx_Extensions::InvokeAfter(pool, kDeathIconSeconds, [shown] {
                    if (shown) shown->SetActive(false);
                });
            }
    if (manager) manager->OnBotDeath(self, killer);
    if (net::NetworkView* view = nexoView(); view && view->viewID() != 0) {
        // There is no "instant" key, so OnRemoval takes the ragdoll path. The blast flag comes
        // from the weapon's name and minds the case: "Frag Grenade" sets it, "grenade" does not.
        net::NetTable call{
            {"type", static_cast<std::uint8_t>(Korvo::Runtime::AI::AIRemoteCallType::DestroyBot)},
            {"direction", net::toNet(direction)},
            {"explosion", weaponName.find("Grenade") != std::string::npos}};
        bot_calls::Send(*view, kx_AIShooterAgent::RPC_NAME, net::RpcTarget::AllBuffered, call);
    }
}

void kx_AIShooterHealth::creditLocalKill(const std::string& weaponName, bool isHead) {
    kx_AIShooter* self = m_AIShooter.get();
    const kx_GameData* data = kx_GameData::Instance();
    const net::Player* me = LocalPlayer();
    const Team localTeam = kx_ExtensionsNet::GetPlayerTeam(me);
    std::string killed = self ? self->AIName() : std::string();
    // Die has already put the dead mark on the object's name, so it must come off before the name
    // is shown in the feed.
    if (killed.empty()) killed = withoutDeadSuffix(gameObject().name());
    bot_feed::Kill(LocalName(), killed, bot_feed::WeaponIdFor(weaponName), localTeam, isHead);
    kx_ExtensionsNet::PostKill(me, 1);
    // Without game data the kill still counts but scores 0. With 50 per kill and 25 per headshot,
    // a headshot posts 75 in one call.
    int score = data ? data->ScoreReward.ScorePerKill : 0;
    kx_GameManager* gm = kx_GameManager::Instance();
    if (isHead) {
        score += data ? data->ScoreReward.ScorePerHeadShot : 0;
        if (gm) ++gm->Headshots;
    }
    kx_ExtensionsNet::PostScore(me, score);
    KillInfo info;
    info.Killer = LocalName();
    info.Killed = killed;
    info.KillMethod = weaponName;
    info.byHeadShot = isHead;
    kx_EventHandler::DispatchLocalKillEvent(info);
    if (gm) gm->SetPoint(1, GameMode::TDM, localTeam);
}

void kx_AIShooterHealth::creditBotKill(const std::string& weaponName, int viewID, bool isHead,
                                       kx_AIShooter*& killer) {
    std::string name = "Unknown";
    Team team = Team::None;
    // Starts from "Unknown" and no team, and fills in what the attacker's view gives. If the view
    // is gone, killer stays null and the kill still reaches the manager and the feed under
    // "Unknown".
    net::NetworkView* view = FindPlayerView(viewID);
    if (view) {
        killer = view->gameObject().GetComponent<kx_AIShooter>();
        // The object's name stands in when the view has no shooter or the shooter has no name yet.
        // The attacker may be dead itself, so the mark is removed.
        name = killer && !killer->AIName().empty() ? killer->AIName()
                                                   : withoutDeadSuffix(view->gameObject().name());
        if (killer) team = killer->AITeam;
    } else {
        engine::Log::Warning("Bot can't be found");
    }
    if (kx_AIMananger* manager = kx_AIMananger::Instance()) manager->SetBotKill(name);
    kx_AIShooter* self = m_AIShooter.get();
    bot_feed::Kill(name, self ? self->AIName() : withoutDeadSuffix(gameObject().name()),
                   bot_feed::WeaponIdFor(weaponName), team, isHead);
}
