// A bot's health: hits sent to every copy, the checked damage step, repeating damage,
// late joiners' health, and the removal of a dead bot's body.
#include "bots/kx_ai_shooter_health.h"

#include "bots/bot_probe.h"
#include "bots/kx_ai_animation.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_references.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "match/kx_game_manager.h"
#include "periphery/kx_crosshair.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {
// The name is used both to register the handler and to send, so the two sides must go on sharing
// these constants.
constexpr const char* kDoDamage = "RpcDoDamage";
constexpr const char* kSync = "RpcSync";
constexpr std::uint32_t kFreshRemovalMs = 5000;  // a removal call older than this skips the ragdoll
}  // namespace

// [SECTION] life cycle

void kx_AIShooterHealth::Awake() {
    references = gameObject().GetComponentInParent<kx_AIShooterReferences>();
    if (kx_AIShooterReferences* refs = references.get()) {
        m_AIShooter = refs->aiShooter;
        // The cast gives null when the shooter is not a kx_AIShooterAgent. Every use of the brain
        // below tests for that, and such a bot still takes damage and dies.
        shooterAgent = dynamic_cast<kx_AIShooterAgent*>(refs->aiShooter.get());
        AIAnim = refs->aiAnimation;
    }
    AIManager = kx_AIMananger::Instance();
    registerRpcs();
}

void kx_AIShooterHealth::OnEnable() {
    // The flag keeps a repeated enable from binding the handler twice, which would send the health
    // twice to each player who joins.
    if (subscribed_) return;
    kx_NexoCallbacks::PlayerEnteredRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_AIShooterHealth::onPlayerEnter>(this);
    subscribed_ = true;
}

void kx_AIShooterHealth::OnDisable() {
    if (!subscribed_) return;
    kx_NexoCallbacks::PlayerEnteredRoom -=
        kx_Delegate<const net::Player&>::Bind<&kx_AIShooterHealth::onPlayerEnter>(this);
    subscribed_ = false;
}

bool kx_AIShooterHealth::isDead() const {
    const kx_AIShooter* s = m_AIShooter.get();
    // A bot counts as dead after a real death or once it was taken out of play through destroyed.
    // Damage and health syncs both stop on this test.
    return destroyed || (s && s->isDeath);
}

void kx_AIShooterHealth::registerRpcs() {
    net::NetworkView* view = nexoView();
    if (!view) return;
    // The types and their order must match the arguments DoDamage sends. The team is not among
    // them, because the friendly fire test is made before sending.
    view->RegisterRpc<int, std::string, engine::Vector3, int, bool, bool, int>(
        kDoDamage,
        [this](int damage, const std::string& weapon, engine::Vector3 direction, int viewID,
               bool fromBot, bool isHead, int hitBox, const net::MessageInfo& info) {
            onDoDamage(damage, weapon, direction, viewID, fromBot, isHead, hitBox, info);
        });
    view->RegisterRpc<int>(
        kSync, [this](int health, const net::MessageInfo& info) { onSync(health, info); });
}

void kx_AIShooterHealth::onPlayerEnter(const net::Player& player) {
    // Only the master answers, so a newcomer gets one value and not one from each client. A dead
    // bot is left out, since its buffered removal call tells the newcomer about it.
    if (player.isLocal || !kx_NexoNetwork::IsMasterClient() || isDead()) return;
    if (net::NetworkView* view = nexoView(); view && view->viewID() != 0)
        bot_calls::SendTo(*view, kSync, player.actorNumber, Health);
}

void kx_AIShooterHealth::onSync(int health, const net::MessageInfo& info) {
    if (!bot_calls::AcceptFromMaster(info, kSync)) return;
    // A sync that arrives after the death must not put health back on a dead bot.
    if (!isDead()) Health = health;
}

// [SECTION] damage

void kx_AIShooterHealth::DoDamage(int damage, const std::string& weaponName,
                                  engine::Vector3 direction, int viewID, bool fromBot, Team team,
                                  bool isHead, int hitBoxID) {
    // This runs on the attacker's side and changes no health itself. The subtraction happens in
    // onDoDamage when the call comes back from the server, so Health is still the old value right
    // after this returns.
    if (isDead()) return;
    const kx_AIShooter* self = m_AIShooter.get();
    if (!isOneTeamMode() && self && team == self->AITeam) return;  // no friendly fire
    net::NetworkView* view = nexoView();
    if (!view) return;
    // Through the server, so every copy applies the hits of a frame in the same order and
    // one and the same hit kills the bot everywhere.
    bot_calls::Send(*view, kDoDamage, net::RpcTarget::AllViaServer, damage, weaponName, direction,
                    viewID, fromBot, isHead, hitBoxID);
}

void kx_AIShooterHealth::onDoDamage(int damage, const std::string& weaponName,
                                    engine::Vector3 direction, int viewID, bool fromBot,
                                    bool isHead, int hitBoxID, const net::MessageInfo& info) {
    // Subtracting a negative number would heal: -20 on a health of 100 would give 120.
    if (damage < 0) {
        bot_calls::Refuse(info, kDoDamage, "its damage is negative");
        return;
    }
    // The sender owns the attacker's view; a bot's hit comes from the master, which owns the
    // bots. The owner of a view stays known after the view is gone.
    if (net::Client* c = kx_NexoNetwork::NexoClient(); c && c->inRoom()) {
        const bool allowed = fromBot ? info.senderWasMaster : info.sender == c->viewOwner(viewID);
        if (!allowed) {
            bot_calls::Refuse(info, kDoDamage,
                              fromBot ? "only the master client hits for a bot"
                                      : "the sender does not own the attacker's view");
            return;
        }
    }
    // Several hits can be under way when one of them kills. The later ones end here, so the death
    // and its kill credit are not carried out again.
    if (isDead()) return;
    // Health is not clamped: 30 minus a hit of 45 leaves -15, and anything at or below zero goes
    // on to Die.
    Health -= damage;
    kx_AIShooterAgent* brain = shooterAgent.get();
    // A hit from someone new ends the personal grudge against the previous attacker. The
    // comparison needs the old LastActorEnemy, so it must come before the assignment below.
    if (brain && viewID != LastActorEnemy) brain->personal = false;
    lastHitBoxHitted = hitBoxID;
    LastActorEnemy = viewID;
    // Offline play has no master, so the local copy takes that role and its brain reacts to the
    // hit.
    const bool master = kx_NexoNetwork::IsMasterClient() || !kx_NexoNetwork::IsConnectedInRoom();
    if (brain && master) brain->OnGetHit(direction);
    // Each copy runs this, but the hit marker belongs only on the screen of the player whose view
    // made the hit.
    if (viewID == kx_GameManager::LocalPlayerViewID()) {
        if (kx_Crosshair* crosshair = kx_Crosshair::Instance()) crosshair->OnHit();
        kx_EventHandler::DispatchLocalPlayerHitEnemy(gameObject().name());
    }
    kx_GameManager* gm = kx_GameManager::Instance();
    KorvoPlayer* attacker = gm ? gm->FindKorvoActor(viewID) : nullptr;
    if (kx_BotProbe::enabled() && m_AIShooter) {
        BotProbeEvent e;
        e.kind = BotProbeEvent::Kind::Damage;
        e.time = engine::Time::timeAsDouble();
        e.bot = m_AIShooter->AIName();
        e.other = attacker ? attacker->Name : std::string();
        e.weapon = weaponName;
        e.damage = damage;
        e.healthAfter = Health;
        e.headShot = isHead;
        kx_BotProbe::Record(std::move(e));
    }
    if (Health > 0) {
        engine::Transform* actor = nullptr;
        // The bot may turn on whoever hit it, but only on an attacker who is known and alive. For
        // a real player it aims at the actor, for a bot at its aim position.
        if (attacker && attacker->isAlive)
            actor = attacker->isRealPlayer ? attacker->Actor.get() : attacker->AimPosition.get();
        // A bot attacker can have died already, in which case its object name carries the dead
        // mark and it is no target.
        if (brain && actor &&
            !(!attacker->isRealPlayer && IsDeadName(actor->gameObject().name()))) {
            const engine::Vector3 pos = transform().position();
            const float toAttacker = engine::Vector3::Distance(pos, actor->position());
            // The attacker must be more than 7 units nearer than the current target, which keeps
            // the bot from flipping between two similar distances. With a target at 20, an
            // attacker at 12 wins (8 > 7) and one at 14 does not (6).
            const bool switchTo = !brain->Target || brain->TargetDistance() - toAttacker > 7.0f;
            if (switchTo && brain->Target.get() != actor) {
                if (master)
                    brain->GetTarget(actor);
                else
                    brain->SetTarget(actor);
                brain->personal = true;
            }
        }
        if (kx_AIAnimation* anim = AIAnim.get()) anim->OnGetHit();
        return;
    }
    Die(weaponName, direction, viewID, fromBot, isHead);
}

// [SECTION] repeating damage and removal

void kx_AIShooterHealth::DoRepetingDamage(int damage, float each, std::optional<DamageData> info) {
    m_RepetingDamage = damage;
    RepetingDamageInfo = std::move(info);
    // A new burn replaces the running one. Without the cancel both timers would go on hitting.
    CancelInvoke("MakeDamageRepeting");
    // The timer first fires after a full interval, so the first hit is made by hand: with each at
    // 1 the hits fall at 0, 1, 2 seconds and so on.
    repeatDamage();
    InvokeRepeating(
        "MakeDamageRepeting", [this] { repeatDamage(); }, each, each);
}

void kx_AIShooterHealth::CancelRepetingDamage() { CancelInvoke("MakeDamageRepeting"); }

void kx_AIShooterHealth::repeatDamage() {
    // The damage data, when given, wins over the plain number, and without it the hit has a zero
    // direction.
    const int damage = RepetingDamageInfo ? RepetingDamageInfo->Damage : m_RepetingDamage;
    const engine::Vector3 direction =
        RepetingDamageInfo ? RepetingDamageInfo->Direction : engine::Vector3{};
    // The burn is charged to the local player's own view, which is what lets it pass the ownership
    // test in onDoDamage. On a dead bot DoDamage drops it.
    DoDamage(damage, "[Burn]", direction, kx_GameManager::LocalPlayerViewID(), false,
             kx_ExtensionsNet::GetPlayerTeam(LocalPlayer()), false, 0);
}

void kx_AIShooterHealth::DestroyBot() {
    net::NetworkView* view = nexoView();
    if (!view || !kx_NexoNetwork::IsMasterClient()) return;
    net::NetTable call{
        {"type", static_cast<std::uint8_t>(Korvo::Runtime::AI::AIRemoteCallType::DestroyBot)},
        {"instant", true}};
    bot_calls::Send(*view, kx_AIShooterAgent::RPC_NAME, net::RpcTarget::AllBuffered, call);
}

void kx_AIShooterHealth::OnRemoval(const net::NetTable& data, const net::MessageInfo& info) {
    const bool master = kx_NexoNetwork::IsMasterClient();
    // Only the presence of the key counts, not its value. The master keeps its object here and
    // just the other clients destroy theirs.
    if (net::find(data, "instant")) {
        if (!master)
            if (net::NetworkService* service = net::NetworkService::Current())
                service->Destroy(gameObject());
        return;
    }
    const net::NetValue* dir = net::find(data, "direction");
    if (!dir || !dir->is<net::Vec3>()) {
        bot_calls::Refuse(info, kx_AIShooterAgent::RPC_NAME, "DestroyBot has no \"direction\"");
        return;
    }
    const engine::Vector3 direction = net::toEngine(*dir->get<net::Vec3>());
    const net::NetValue* explosion = net::find(data, "explosion");
    // A missing "explosion" is no error and counts as false.
    const bool blast = explosion && explosion->asBool(false);
    net::Client* c = kx_NexoNetwork::NexoClient();
    // The age is the server clock now minus the time of sending. A call sent at 10000 and handled
    // at 10080 is 80 ms old and gets the ragdoll; replayed at 70000 it is 60000 ms old and skips
    // it.
    const std::uint32_t age = c && c->inRoom() ? c->serverTimeMs() - info.serverTime : 0;
    if (age <= kFreshRemovalMs) {
        StartCoroutine(Remove(direction, blast));
    } else if (!master) {
        // A late joiner's replay of an old death: the body goes at once.
        if (net::NetworkService* service = net::NetworkService::Current())
            service->Destroy(gameObject());
    }
}

engine::Routine kx_AIShooterHealth::Remove(engine::Vector3 direction, bool explosion) {
    if (kx_AIAnimation* anim = AIAnim.get()) anim->Ragdoll(direction, lastHitBoxHitted, explosion);
    co_await engine::WaitForSeconds{5.0f};
    // The role is read after the wait, so a client that became master during those five seconds
    // keeps the body as well.
    if (kx_NexoNetwork::IsMasterClient()) co_return;  // replaced when the bot respawns
    if (net::NetworkService* service = net::NetworkService::Current())
        service->Destroy(gameObject());
}
