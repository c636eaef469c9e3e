// The kill-streak abilities: unlocking, using, event 109 and the enemy markers.
#include "progression/kx_kill_streak_handler.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/korvo_player.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "periphery/kx_mini_map_item.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/rpc_args.h"
#include "progression/kx_kill_streak_ability_base.h"
#include "progression/kx_kill_streak_ability_ui.h"
#include "progression/kx_missile.h"
#include "progression/kx_missile_gust.h"
#include "progression/progression_probe.h"

using namespace Korvo::Addon::KillStreak;

namespace {

// Unlocks abilities from the local player's streak, uses them and carries out the uses announced
// by event 109. A key or button leads to ConsumeAbility, which creates a local executer or sends
// the event; OnKillStreakEvent checks the caller and then creates the executer or drops the
// missiles, for the caller's own event as well. isExecutingAbility blocks a second use meanwhile.
// availableAbilities lists the indices whose Available flag is set, so the two must change
// together. activeAUVs counts the raised planes and decides whether enemy markers show.
const net::Client* client() {
    auto* service = net::NetworkService::Current();
    return service ? service->client() : nullptr;
}

// Gives kNoActor while there is no service, client or local player, so callers must not take two
// equal results as proof of a real player.
net::ActorNumber localActor() {
    const net::Client* c = client();
    const net::Player* p = c ? c->localPlayer() : nullptr;
    return p ? p->actorNumber : net::kNoActor;
}

// An actor who is not in the room gives an empty name.
std::string playerName(net::ActorNumber actor) {
    const net::Client* c = client();
    const net::Room* room = c ? c->room() : nullptr;
    const net::Player* p = room ? room->player(actor) : nullptr;
    return p ? p->nickName : std::string();
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, so each character goes through unsigned char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return s;
}

// One NaN or infinite component is enough to refuse a position read from the event.
bool finite(const net::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The kNoActor test matters outside a room: an unset caller and a missing local player would
// otherwise compare equal.
bool kx_KillStreakAbilityBase::CalledHere() const {
    return playerActor.actor != net::kNoActor && playerActor.actor == localActor();
}

// [SECTION] life cycle

void kx_KillStreakHandler::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    // A fresh match: every ability locked again.
    if (const kx_KillStreakData* data = kx_KillStreakData::Instance()) {
        // A copy, so the Available and Used flags change here and not in the shared data.
        abilities = data->killStreaksAbilities;
        for (AbilityInfo& a : abilities) a.Available = a.Used = false;
    }
}

void kx_KillStreakHandler::OnDestroy() {
    ReleaseInstance(*this);
    kx_Behaviour::OnDestroy();
}

void kx_KillStreakHandler::OnEnable() {
    kx_Behaviour::OnEnable();
    kx_EventHandler::onLocalPlayerDeath +=
        kx_EventHandler::VoidEvent::Bind<&kx_KillStreakHandler::onLocalDeath>(this);
    // Events only come in a room; a map built before the room is joined listens all the
    // same, so its first announcement is not missed.
    kx_EventHandler::onRemoteActorChange +=
        kx_EventHandler::RemoteActorEvent::Bind<&kx_KillStreakHandler::onRemoteActorChange>(this);
    if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance()) {
        facade->AddCallback(
            PropertiesKeys::KillStreakEvent,
            kx_NexoNetwork::EventCallback::Bind<&kx_KillStreakHandler::OnKillStreakEvent>(this));
        // Remembers that the callback was really added, so OnDisable removes it only then.
        registered_ = true;
    }
}

void kx_KillStreakHandler::OnDisable() {
    kx_EventHandler::onLocalPlayerDeath -=
        kx_EventHandler::VoidEvent::Bind<&kx_KillStreakHandler::onLocalDeath>(this);
    kx_EventHandler::onRemoteActorChange -=
        kx_EventHandler::RemoteActorEvent::Bind<&kx_KillStreakHandler::onRemoteActorChange>(this);
    if (registered_)
        if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance())
            facade->RemoveCallback(
                kx_NexoNetwork::EventCallback::Bind<&kx_KillStreakHandler::OnKillStreakEvent>(
                    this));
    registered_ = false;
    kx_Behaviour::OnDisable();
}

// [SECTION] unlocking and using

int kx_KillStreakHandler::IndexOf(AbilityType type) const {
    for (std::size_t i = 0; i < abilities.size(); ++i)
        if (abilities[i].abilityID == type) return static_cast<int>(i);
    return -1;
}

const kx_KillStreakHandler::AbilityInfo* kx_KillStreakHandler::Find(AbilityType type) const {
    const int i = IndexOf(type);
    // Points into abilities, so it holds only as long as that list is not replaced or resized.
    return i < 0 ? nullptr : &abilities[static_cast<std::size_t>(i)];
}

// Unlocks the first ability in list order whose KillsRequired is reached and which is neither
// available nor used. The test is "at least", so nothing is lost when one kill reaches two: with
// both requiring 3, kill 3 unlocks the first and kill 4 the second.
void kx_KillStreakHandler::OnNewKill(int killCount) {
    currentStreak = killCount;
    for (std::size_t i = 0; i < abilities.size(); ++i) {
        AbilityInfo& a = abilities[i];
        if (killCount < a.KillsRequired || a.Available || a.Used) continue;
        a.Available = true;
        availableAbilities.push_back(static_cast<int>(i));
        if (kx_KillStreakAbilityUI* ui = kx_KillStreakAbilityUI::Instance())
            ui->OnUnlock(static_cast<int>(i), a);
        else
            ProgressionProbe::Current().Notice("UNLOCKED " + upper(a.AbilityName));
        return;  // one ability per kill
    }
}

// Moves an ability from available to used. The index must leave availableAbilities as well, or
// OnUpdate would go on matching its key.
void kx_KillStreakHandler::Consume(int index) {
    if (index < 0 || index >= static_cast<int>(abilities.size())) return;
    AbilityInfo& a = abilities[static_cast<std::size_t>(index)];
    a.Available = false;
    a.Used = true;
    std::erase(availableAbilities, index);
    if (kx_KillStreakAbilityUI* ui = kx_KillStreakAbilityUI::Instance()) ui->OnConsumed(index);
}

bool kx_KillStreakHandler::ConsumeAbility(AbilityType type) {
    // A type missing from the list gives -1, which the index version refuses.
    return ConsumeAbility(IndexOf(type));
}

// Starts one ability if none is being executed. Without syncExecuter the executer is created here;
// otherwise only the event is sent, and the executer comes from OnKillStreakEvent.
bool kx_KillStreakHandler::ConsumeAbility(int index) {
    if (isExecutingAbility || index < 0 || index >= static_cast<int>(abilities.size()))
        return false;
    AbilityInfo& a = abilities[static_cast<std::size_t>(index)];
    if (!a.Available) return false;
    isExecutingAbility = true;
    // An interruptible ability keeps its place in availableAbilities for now; on the event path it
    // is used up once the event has been sent.
    if (!a.CanBeInterrupted) Consume(index);
    ++ProgressionProbe::Current().abilitiesUsed;
    if (!a.syncExecuter) {
        KillStreakCaller me{localActor(), playerName(localActor())};
        // When the executer is created the flag stays set, so further abilities remain blocked
        // after this call.
        if (!createExecuter(a, me, {})) isExecutingAbility = false;
        return true;
    }
    net::NetTable payload{{"abilityID", static_cast<std::int32_t>(a.abilityID)},
                          {"actor", net::PlayerRef{localActor()}}};
    if (!SendAbilityEvent(payload)) {
        // Not sent: nothing was used.
        isExecutingAbility = false;
        // Undone only if Consume ran above. An interruptible ability is still listed, and pushing
        // its index again would list it twice.
        if (a.Used) {
            a.Used = false;
            a.Available = true;
            availableAbilities.push_back(index);
        }
        --ProgressionProbe::Current().abilitiesUsed;
        return false;
    }
    // Announced: used up now, so it cannot be called again every few seconds.
    if (a.Available) Consume(index);
    return true;
}

bool kx_KillStreakHandler::SendAbilityEvent(const net::NetTable& payload) {
    return kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillStreakEvent, payload);
}

void kx_KillStreakHandler::OnUpdate() {
    // The key test for each ability is skipped in frames where no key went down.
    if (isExecutingAbility || availableAbilities.empty() || !engine::Input::AnyKeyDown()) return;
    for (int index : availableAbilities)
        if (engine::Input::GetKeyDown(abilities[static_cast<std::size_t>(index)].ExecuteKeyCode)) {
            ConsumeAbility(index);
            // ConsumeAbility may erase from the list this loop walks, so the loop must end here.
            return;
        }
}

void kx_KillStreakHandler::onLocalDeath() {
    currentStreak = 0;
    // A new life earns the abilities again; what is still available stays.
    for (AbilityInfo& a : abilities) a.Used = false;
    // A strike still waiting for its point ends; one already sent keeps its marker.
    if (kx_MissileGust* gust = currentMissileExecuter.get(); gust && gust->waiting())
        gust->CancelOperation();
}

// [SECTION] event 109

void kx_KillStreakHandler::drop(const std::string& why, net::ActorNumber sender,
                                net::ActorNumber named) {
    ProgressionProbe& probe = ProgressionProbe::Current();
    ++probe.droppedEvents;
    std::string line = "dropped event 109 from actor " + std::to_string(sender);
    // The reason is written only when no actor is named, which is why a mismatched caller can be
    // dropped with an empty one.
    line += named != net::kNoActor ? " naming actor " + std::to_string(named) : ": " + why;
    engine::Log::Warning(line);
    probe.Notice(line);
}

// Reads the ability first, since it decides under which key the caller is found, then compares
// that caller with the sender before anything is created.
void kx_KillStreakHandler::OnKillStreakEvent(const net::NetTable& data,
                                             const net::MessageInfo& info) {
    const net::NetValue* id = net::find(data, "abilityID");
    // The id is accepted in three integer widths and compared as 64 bits below.
    if (!id || !(id->is<std::int32_t>() || id->is<std::uint8_t>() || id->is<std::int64_t>()))
        return drop("no ability id", info.sender, net::kNoActor);
    const std::int64_t number = id->asLong(-1);
    // The range is tested before the cast, so a number such as 7 becomes -1 and is logged instead
    // of turning into an AbilityType.
    const int index = number >= 0 && number <= 2 ? IndexOf(static_cast<AbilityType>(number)) : -1;
    if (index < 0) {
        engine::Log::Warning("Unknown abilityID " + std::to_string(number) +
                             " in event 109 from actor " + std::to_string(info.sender) + ".");
        return;
    }
    const AbilityInfo& ability = abilities[static_cast<std::size_t>(index)];
    // Strikes name their caller under "player", the other abilities under "actor", as
    // ConsumeAbility writes it.
    const char* callerKey = ability.abilityID == AbilityType::MissileGust ? "player" : "actor";
    const net::NetValue* who = net::find(data, callerKey);
    const net::PlayerRef* ref = who ? who->get<net::PlayerRef>() : nullptr;
    if (!ref) return drop(std::string("no \"") + callerKey + "\"", info.sender, net::kNoActor);
    // The payload's actor is written by the sending client, while info.sender is stamped by the
    // service. Requiring them to match keeps one player from calling an ability in another's name.
    if (ref->actor != info.sender) return drop({}, info.sender, ref->actor);
    const KillStreakCaller caller{info.sender, playerName(info.sender)};

    if (ability.abilityID == AbilityType::MissileGust) {
        std::vector<engine::Vector3> positions;
        if (const net::NetValue* list = net::find(data, "positions"))
            if (const net::NetArray* items = list->get<net::NetArray>())
                for (const net::NetValue& v : *items) {
                    // Counts accepted positions, not entries: with gustOf at 5, six entries of
                    // which one is not a finite vector still give five missiles.
                    if (static_cast<int>(positions.size()) >= gustOf) break;
                    if (const net::Vec3* p = v.get<net::Vec3>(); p && finite(*p))
                        positions.push_back(net::toEngine(*p));
                }
        DropMissiles(caller, positions);
        return;
    }
    if (!createExecuter(ability, caller, data)) return;
    // Only the caller set isExecutingAbility, so only the caller releases it, kExecutingHold after
    // the own event has arrived.
    if (caller.actor == localActor())
        Invoke(
            "clearExecuting", [this] { isExecutingAbility = false; }, kExecutingHold);
}

// Creates the ability's prefab and hands it the call. The object belongs to the scene; the
// returned pointer is not owned, and null means that no executer exists.
kx_KillStreakAbilityBase* kx_KillStreakHandler::createExecuter(const AbilityInfo& ability,
                                                               const KillStreakCaller& caller,
                                                               const net::NetTable& data) {
    engine::GameObject* go = world().scenes().hasPrefab(ability.abilityExecuter)
                                 ? world().scenes().instantiate(ability.abilityExecuter, {}, {})
                                 : nullptr;
    kx_KillStreakAbilityBase* executer =
        go ? go->GetComponent<kx_KillStreakAbilityBase>() : nullptr;
    if (!executer) {
        engine::Log::Warning("Ability: " + ability.AbilityName +
                             " doesn't have an executer logic.");
        // Without an executer component nothing here would run or end the object, so it must not
        // stay in the scene.
        if (go) engine::Destroy(*go);
        return nullptr;
    }
    // Data and AbilityInfo are set before Initialitate, so an override can already read them
    // there.
    executer->Data = data;
    executer->AbilityInfo = ability;
    executer->Initialitate(ability.WorkingTime, caller);
    return executer;
}

// [SECTION] spy planes and markers

bool kx_KillStreakHandler::IsFriendly(net::ActorNumber caller) const {
    const net::ActorNumber me = localActor();
    // The caller's own ability is friendly in every mode, even without a team.
    if (caller == me && me != net::kNoActor) return true;
    // In one-team mode a shared team means nothing, so everyone but the caller is an enemy.
    if (const_cast<kx_KillStreakHandler*>(this)->isOneTeamMode()) return false;
    const net::Client* c = client();
    const net::Room* room = c ? c->room() : nullptr;
    const net::Player* them = room ? room->player(caller) : nullptr;
    const Team mine = kx_ExtensionsNet::GetPlayerTeam(c ? c->localPlayer() : nullptr);
    // Two players without a team do not count as allies, and a caller who has left the room is
    // treated as an enemy.
    return them && mine != Team::None && kx_ExtensionsNet::GetPlayerTeam(them) == mine;
}

void kx_KillStreakHandler::setMarkersShown(bool shown) {
    // Items may have gone with their bodies; they are removed first because the loop uses each
    // handle without testing it.
    std::erase_if(enemysMiniMapItems, [](const EnemyMarker& m) { return !m.item.get(); });
    for (EnemyMarker& m : enemysMiniMapItems) {
        if (shown)
            m.item->ShowItem();
        else
            m.item->HideItem();
    }
}

// Replays a spawn for each living actor. onRemoteActorChange first removes the entry with the same
// name and body, so repeated calls do not pile up markers.
void kx_KillStreakHandler::refreshEnemyMarkers() {
    kx_GameManager* match = kx_GameManager::Instance();
    if (!match) return;
    for (KorvoPlayer& p : match->OthersActorsInScene)
        if (p.isAlive && p.Actor.get()) onRemoteActorChange(p.Name, &p, true);
}

void kx_KillStreakHandler::OnSlowUpdate() {
    // Under a friendly plane, the enemies' new lives get their markers too.
    if (activeAUVs > 0) {
        refreshEnemyMarkers();
        setMarkersShown(true);
    }
}

// Planes are counted, so overlapping ones share the markers: after two raises and one lower the
// count is 1 and the markers stay.
void kx_KillStreakHandler::RaiseAUV() {
    if (++activeAUVs == 1) {
        refreshEnemyMarkers();
        setMarkersShown(true);
    }
}

void kx_KillStreakHandler::LowerAUV() {
    // A count of -1 would make the next raise reach 0 instead of 1, and the markers would not
    // show.
    if (activeAUVs <= 0) return;
    if (--activeAUVs == 0) setMarkersShown(false);
}

// Keeps one marker entry per living enemy body. Called for spawns and despawns, and by
// refreshEnemyMarkers for actors that may already be listed.
void kx_KillStreakHandler::onRemoteActorChange(const std::string& actorName, KorvoPlayer* player,
                                               bool spawning) {
    // A despawn names the actor only; the old body may go after the new life has spawned,
    // so only the entries whose object is gone or going are dropped.
    std::erase_if(enemysMiniMapItems, [&](const EnemyMarker& m) {
        const engine::Transform* a = m.actor.get();
        // The last case is the same actor spawning with the same body: the old entry goes, and the
        // push at the end replaces it.
        return !a || a->gameObject().isDestroying() ||
               (m.name == actorName && spawning && player && player->Actor.get() == a);
    });
    if (!spawning || !player || !player->Actor.get()) return;
    const net::Client* c = client();
    const Team mine = kx_ExtensionsNet::GetPlayerTeam(c ? c->localPlayer() : nullptr);
    // Teammates get no marker. In one-team mode, or while the local player has no team, the other
    // players all count as enemies.
    if (!isOneTeamMode() && mine != Team::None && player->Team == mine) return;
    engine::GameObject& actor = player->Actor->gameObject();
    kx_MiniMapItem* item = actor.GetComponent<kx_MiniMapItem>();
    if (!item) {
        item = &actor.AddComponent<kx_MiniMapItem>();
        // An item added here starts hidden, since enemies appear only under a friendly plane; one
        // the actor already had keeps its state.
        item->HideItem();
    }
    // An enemy spawning under an active plane is shown at once, without waiting for the next slow
    // update.
    if (activeAUVs > 0) item->ShowItem();
    enemysMiniMapItems.push_back({actorName, player->Actor, item});
}

// [SECTION] missile strikes

void kx_KillStreakHandler::DropMissiles(const KillStreakCaller& caller,
                                        const std::vector<engine::Vector3>& positions) {
    const bool friendly = IsFriendly(caller.actor);
    const AbilityInfo* ability = Find(AbilityType::MissileGust);
    if (kx_KillStreakAbilityUI* ui = kx_KillStreakAbilityUI::Instance())
        ui->ShowExecuterNotifier(
            friendly ? "FRIENDLY AIRSTREAK INCOMING" : "ENEMY AIRSTREAK INCOMING", friendly,
            ability);
    const kx_KillStreakData* data = kx_KillStreakData::Instance();
    const std::string missile = data ? data->singleMissile : std::string("SingleMissile");
    // True on clients other than the caller's, whose missiles are marked as mirrors.
    const bool network = caller.actor != localActor();
    // The points and the template name are passed by value because the coroutine outlives this
    // call: it still needs them after its first wait, when the locals here are gone.
    StartCoroutine([](kx_KillStreakHandler* self, std::vector<engine::Vector3> points,
                      std::string templateName, bool mirrored) -> engine::Routine {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The first missile falls at once and each later one after its own random pause, so
            // five points take 0.8 to 2 seconds.
            if (i > 0) co_await engine::WaitForSeconds(engine::Random::Range(0.2f, 0.5f));
            // Turns the missile to face straight down. The up direction is given as z because the
            // usual world up is parallel to that facing and would leave the roll undefined.
            engine::GameObject* go = self->world().scenes().instantiate(
                templateName, points[i], engine::Quaternion::LookRotation({0, -1, 0}, {0, 0, 1}));
            if (kx_Missile* m = go ? go->GetComponent<kx_Missile>() : nullptr) {
                m->isNetwork = mirrored;
                ++ProgressionProbe::Current().missilesDropped;
            }
        }
    }(this, positions, missile, network));
}
