// Admission, the "SyncDamage" call and its application, falls, suicides, repeating damage,
// regeneration, pickups, the late joiner's health, the HUD and spawn protection.
#include "player/kx_player_health_manager.h"

#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "periphery/kx_player_hud.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/client.h"
#include "platform/net/views/network_view.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_animations.h"
#include "player/kx_player_network.h"
#include "player/kx_player_references.h"
#include "player/match_link.h"

namespace {
// Speed of the regeneration countdown: a wait of 4 runs out after about 3.5 s, as 4 / 1.15 = 3.48.
constexpr float kRegenerationCountdownRate = 1.15f;
constexpr float kOverlayRise = 0.2f;
constexpr float kOverlayLerp = 6.0f;

// Checks the raw number before it is cast to DamageCause: 0, 1 and 3 to 8 pass, while 2, negatives
// and anything above 8 are refused.
bool isKnownCause(int v) { return v == 0 || v == 1 || (v >= 3 && v <= 8); }
}  // namespace

// [SECTION] life cycle

void kx_PlayerHealthManager::Awake() {
    kx_Behaviour::Awake();
    gameData_ = kx_GameData::Instance();
    playerReferences = GetComponent<kx_PlayerReferences>();
    // Handles already assigned are kept; only empty ones are filled from the player references.
    // Without game data the regeneration, indicator and protection fields keep their defaults.
    if (kx_PlayerReferences* refs = playerReferences.get()) {
        if (!BodyManager) BodyManager = refs->bodyPartManager;
        if (!PlayerSync) PlayerSync = refs->playerNetwork;
        if (!m_CharacterController) m_CharacterController = refs->characterController;
    }
    if (!m_CharacterController)
        m_CharacterController = GetComponent<physics::CharacterController>();
    if (gameData_) {
        m_HealthRegeneration = gameData_->HealthRegeneration;
        showIndicator = gameData_->showDamageIndicator;
        protecTime = gameData_->SpawnProtectedTime;
    }
    // Set at creation, not at the first frame: a late joiner's copy applies the buffered
    // hits between the two, and they must not be wiped.
    health = maxHealth;
    registerCalls();
}

// The team travels as the first value of the instantiation data and may be an int, a byte or a
// string. When it is missing the copy stays in Team::None; the warning is held back for an object
// whose view id is 0, which has no identity on the network.
void kx_PlayerHealthManager::Start() {
    thisPlayerTeam = Team::None;
    net::NetworkView* view = nexoView();
    const net::NetArray* data = view ? &view->instantiationData() : nullptr;
    if (data && !data->empty() &&
        ((*data)[0].is<std::int32_t>() || (*data)[0].is<std::uint8_t>() ||
         (*data)[0].is<std::string>())) {
        thisPlayerTeam = teamFromValue((*data)[0]);
    } else if (view && view->viewID() != 0) {
        engine::Log::Warning("Player " + gameObject().name() +
                             " was created without its team; it plays in no team");
    }
    // The on-screen countdown: from 3 it goes to 2, 1 and 0 at one-second steps, and
    // OnProtectCount then cancels itself.
    if (protecTime > 0)
        InvokeRepeating(
            "OnProtectCount", [this] { OnProtectCount(); }, 1.0f, 1.0f);
    if (isMine()) {
        match_link::SetLocalAlive(true);
        gameObject().setName(LocalName());
        if (kx_PlayerHUD* hud = kx_PlayerHUD::Instance()) {
            if (!HealthTextUI) HealthTextUI = hud->HealthText;
            if (!HealthBar) HealthBar = hud->HealthBar;
            if (!DamageAlpha) DamageAlpha = hud->DamageOverlay;
        }
        UpdateUI();
    }
    // The owner's copy knows its server spawn time once the server has confirmed the object.
    if (kx_HealthProbe::enabled())
        Invoke(
            "ProbeSpawn", [this] { probeSpawn(); }, 1.0f);
}

std::string kx_PlayerHealthManager::probeName() const {
    // The owner's nick name: a new copy takes it as its name only after a moment.
    net::NetworkView* view = nexoView();
    const net::Player* owner = view ? view->owner() : nullptr;
    return owner ? owner->nickName : gameObject().name();
}

void kx_PlayerHealthManager::probeSpawn() {
    net::NetworkView* view = nexoView();
    {
        HealthProbeEvent e;
        e.kind = HealthProbeEvent::Kind::Spawn;
        e.time = engine::Time::timeAsDouble() - 1.0;
        e.victim = probeName();
        e.ownerCopy = isMine();
        e.healthAfter = health;
        e.victimPosition = transform().position();
        e.protectedSeconds = gameData_ ? gameData_->SpawnProtectedTime : 0;
        e.serverSpawnTime = view ? view->creationTime() : 0;
        kx_HealthProbe::Record(std::move(e));
    }
}

void kx_PlayerHealthManager::OnEnable() {
    kx_Behaviour::OnEnable();
    // Only the owner's copy listens, and isSuscribed stops a second enable from adding the
    // handlers twice.
    if (!isMine() || isSuscribed) return;
    if (net::NetworkView* view = nexoView()) match_link::SetLocalPlayerViewID(view->viewID());
    kx_EventHandler::onPickUpHealth +=
        kx_EventHandler::ItemsPickUpEvent::Bind<&kx_PlayerHealthManager::OnPickUp>(this);
    kx_EventHandler::onRoundEnd +=
        kx_EventHandler::VoidEvent::Bind<&kx_PlayerHealthManager::OnRoundEnd>(this);
    kx_NexoCallbacks::PlayerEnteredRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_PlayerHealthManager::OnNexoPlayerConnected>(this);
    isSuscribed = true;
}

void kx_PlayerHealthManager::OnDisable() {
    if (isSuscribed) {
        kx_EventHandler::onPickUpHealth -=
            kx_EventHandler::ItemsPickUpEvent::Bind<&kx_PlayerHealthManager::OnPickUp>(this);
        kx_EventHandler::onRoundEnd -=
            kx_EventHandler::VoidEvent::Bind<&kx_PlayerHealthManager::OnRoundEnd>(this);
        kx_NexoCallbacks::PlayerEnteredRoom -=
            kx_Delegate<const net::Player&>::Bind<&kx_PlayerHealthManager::OnNexoPlayerConnected>(
                this);
        isSuscribed = false;
    }
    kx_Behaviour::OnDisable();
}

void kx_PlayerHealthManager::registerCalls() {
    net::NetworkView* view = GetComponent<net::NetworkView>();
    if (!view) return;
    view->RegisterRpc<int, std::string, int, engine::Vector3, bool, int, net::PlayerRef>(
        "SyncDamage",
        [this](int damage, const std::string& killer, int cause, engine::Vector3 direction,
               bool head, int weapon, net::PlayerRef who, const net::MessageInfo& info) {
            // The checks run in order: the cause is validated while still a number, then negative
            // damage is refused, since SyncDamage subtracts it and would raise the health, and
            // last comes the question whether this sender may report this hit.
            if (!isKnownCause(cause)) {
                engine::Log::Warning("SyncDamage with unknown cause " + std::to_string(cause) +
                                     " from actor " + std::to_string(info.sender) + " dropped");
                return;
            }
            if (damage < 0) {
                engine::Log::Warning("SyncDamage with negative damage from actor " +
                                     std::to_string(info.sender) + " ignored");
                return;
            }
            if (!acceptSyncDamageFrom(killer, static_cast<DamageCause>(cause), info)) return;
            SyncDamage(damage, killer, static_cast<DamageCause>(cause), direction, head, weapon,
                       who, info);
        });
    view->RegisterRpc<float>("PickUpHealth", [this](float value, const net::MessageInfo& info) {
        PickUpHealth(value, info);
    });
    view->RegisterRpc<float>("RpcSyncHealth", [this](float value, const net::MessageInfo& info) {
        RpcSyncHealth(value, info);
    });
}

// [SECTION] who may send what

net::ActorNumber kx_PlayerHealthManager::localActor() const {
    const net::Player* me = LocalPlayer();
    return me ? me->actorNumber : net::kNoActor;
}

bool kx_PlayerHealthManager::sentByMe(const net::MessageInfo& info) const {
    if (!kx_NexoNetwork::IsConnectedInRoom()) return true;  // offline: every call is our own
    return info.sender == localActor();
}

// Used by the calls that set health outright, PickUpHealth and RpcSyncHealth: only the actor
// owning this player may send them. Outside a room the calls are local and pass.
bool kx_PlayerHealthManager::fromOwner(const net::MessageInfo& info, const char* call) const {
    if (!kx_NexoNetwork::IsConnectedInRoom()) return true;
    net::NetworkView* view = nexoView();
    if (view && info.sender == view->ownerActorNr()) return true;
    engine::Log::Warning(std::string(call) + " on " + gameObject().name() + " from actor " +
                         std::to_string(info.sender) + ", who does not own it, ignored");
    return false;
}

// Three kinds of sender pass: the victim's owner for any cause, the master for bot hits, and an
// attacker reporting under its own nick name. If actor 4 is called "Alpha", its call on another
// player may name "Alpha" as the killer but not "Bravo".
bool kx_PlayerHealthManager::acceptSyncDamageFrom(const std::string& killer, DamageCause cause,
                                                  const net::MessageInfo& info) const {
    if (!kx_NexoNetwork::IsConnectedInRoom()) return true;
    net::NetworkView* view = nexoView();
    // The victim reports what it alone saw: falls, zones, fire, its own suicide.
    if (view && info.sender == view->ownerActorNr()) return true;
    // Bots live on the master client, which reports their hits.
    if (info.senderWasMaster && cause == DamageCause::Bot) return true;
    const net::Room* room = CurrentRoom();
    const net::Player* sender = room ? room->player(info.sender) : nullptr;
    if (sender && sender->nickName == killer) return true;
    engine::Log::Warning("SyncDamage on " + gameObject().name() + " naming '" + killer +
                         "' from actor " + std::to_string(info.sender) + " dropped");
    return false;
}

// Measures the time since the object was created on the server's clock, so copies judging the same
// message agree whatever their own clocks or frame rates. With 5 seconds of protection a hit 4999
// ms after creation is refused and one at 5000 ms counts. Offline, or without a view id, the local
// countdown protecTime decides instead.
bool kx_PlayerHealthManager::protectedAt(std::uint32_t serverTime) const {
    const int seconds = gameData_ ? gameData_->SpawnProtectedTime : 0;
    if (seconds <= 0) return false;
    net::NetworkView* view = nexoView();
    if (!view || view->viewID() == 0 || !kx_NexoNetwork::IsConnectedInRoom()) return protecTime > 0;
    return net::serverTimeDiff(serverTime, view->creationTime()) < seconds * 1000;
}

// Asks about the present moment, for the sender's side in GetDamage; SyncDamage asks protectedAt
// again with the time of the message itself.
bool kx_PlayerHealthManager::isProtectionEnable() const {
    net::Client* client = kx_NexoNetwork::NexoClient();
    if (client && kx_NexoNetwork::IsConnectedInRoom()) return protectedAt(client->serverTimeMs());
    return protecTime > 0;
}

// [SECTION] admission and application

void kx_PlayerHealthManager::sendSyncDamage(int damage, const std::string& from, DamageCause cause,
                                            engine::Vector3 direction, bool headShot, int gunID) {
    net::NetworkView* view = nexoView();
    if (!view) return;
    // Through the server to every copy, the sender's included: one order everywhere, so
    // one last attacker and one kill credit.
    view->RPC("SyncDamage", net::RpcTarget::AllBufferedViaServer, damage, from,
              static_cast<int>(cause), direction, headShot, gunID, net::PlayerRef{localActor()});
}

// Admission on the client that caused the hit; nothing is applied here, the health changes when
// SyncDamage comes back through the server. Spawn protection and the waiting state refuse every
// hit, while a negative damage is dropped without even the flinch.
void kx_PlayerHealthManager::GetDamage(const DamageData& e) {
    bool refused = false;
    // With damage switched off, a hit still passes when its KorvoActor belongs to another team;
    // one without a KorvoActor is refused.
    if (!damageEnabled_) refused = !(e.KorvoActor && e.KorvoActor->Team != thisPlayerTeam);
    if (!refused && (isProtectionEnable() || match_link::State() == MatchState::Waiting))
        refused = true;
    if (!refused && e.Damage < 0) return;
    if (!refused) {
        sendSyncDamage(e.Damage, e.From, e.Cause, e.Direction, e.isHeadShot, e.GunID);
        return;
    }
    // A refused hit still shows the hit animation on this client's copy, so the shooter sees a
    // reaction although no health is lost.
    if (!isMine())
        if (kx_BodyPartManager* body = BodyManager.get())
            if (kx_PlayerAnimations* anim = body->PlayerAnimation.get()) anim->OnGetHit();
}

void kx_PlayerHealthManager::GetFallDamage(int damage) {
    if (isProtectionEnable() || match_link::State() == MatchState::Waiting) return;
    // A point below and behind the player: where the damage indicator shows a fall.
    const engine::Vector3 direction =
        transform().position() - transform().TransformDirection(engine::Vector3{0, 5, 1});
    sendSyncDamage(damage, LocalName(), DamageCause::FallDamage, direction, false, kFallWeaponID);
}

void kx_PlayerHealthManager::playHitSound(DamageCause cause) {
    const std::vector<engine::AudioClipRef>& clips =
        (cause == DamageCause::FallDamage || cause == DamageCause::Fire) ? InjuredSounds
                                                                         : HitsSound;
    if (clips.empty()) return;
    const auto& clip =
        clips[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(clips.size())))];
    engine::AudioSource::PlayClipAtPoint(clip, transform().position(), 1.0f);
}

// Applies one hit on every copy of the victim, the sender's included. The damageEnabled_ part
// records the attacker and gives feedback; the subtraction and the death check come after it on
// either path, so copies whose flag differs still reach the same health and die from the same hit.
void kx_PlayerHealthManager::SyncDamage(int damage, const std::string& killer, DamageCause cause,
                                        engine::Vector3 m_direction, bool isHeatShot, int weaponID,
                                        net::PlayerRef, const net::MessageInfo& info) {
    // Hits arriving after the death would otherwise run Die, and its credits, a second time.
    if (isDead || protectedAt(info.serverTime)) return;
    const bool mine = isMine();
    if (damageEnabled_) {
        if (health >= 0.0f) {
            if (mine) {
                // Uses the health before this hit. With 100 at most, 60 left, a 0.02 s frame and
                // 20 damage: (40 * 0.02 * 3.14 + 20) * 0.2 = about 4.5, which updateOverlay then
                // wears down by 1 a second.
                damageAlphaValue +=
                    ((maxHealth - health) * engine::Time::deltaTime() * engine::Mathf::PI +
                     static_cast<float>(damage)) *
                    kOverlayRise;
                kx_EventHandler::DoPlayerCameraShake(damageShakerPresent, "damage", 1.0f);
                if (showIndicator)
                    if (kx_PlayerHUD* hud = hud_.get())
                        hud->PointDamageIndicator(indicatorAngle(m_direction));
                TimeToRegenerate = StartRegenerateIn;
            } else if (sentByMe(info) && cause != DamageCause::Bot) {
                // The crosshair's hit marker listens for this.
                kx_EventHandler::DispatchLocalPlayerHitEnemy(gameObject().name());
            }
        }
        playHitSound(cause);
        // Kept apart from the killer argument because Die is given this field: where
        // damageEnabled_ is off and the hit is no bot's, the earlier attacker stays recorded.
        lastDamageGiverActor = killer;
    } else if (cause == DamageCause::Bot) {
        // A bot's hit is admitted by the master, where bots live: it names the killer on
        // every copy, team mate of this client or not (else that bot's kill counts nowhere).
        lastDamageGiverActor = killer;
    }
    if (health > 0.0f) {
        health -= static_cast<float>(damage);
        if (mine) {
            UpdateUI();
        } else if (kx_BodyPartManager* body = BodyManager.get()) {
            if (kx_PlayerAnimations* anim = body->PlayerAnimation.get()) anim->OnGetHit();
        }
    }
    if (kx_HealthProbe::enabled()) {
        HealthProbeEvent e;
        e.time = engine::Time::timeAsDouble();
        e.victim = probeName();
        e.attacker = killer;
        e.attackerActor = info.sender;
        e.gunId = weaponID;
        e.damage = damage;
        e.headShot = isHeatShot;
        e.healthAfter = std::max(health, 0.0f);
        e.cause = cause;
        e.ownerCopy = mine;
        e.victimPosition = transform().position();
        e.direction = m_direction;
        kx_HealthProbe::Record(std::move(e));
    }
    // Less than one point counts as dead, since the HUD floors health to whole points: 20.6 minus
    // 20 leaves 0.6, which would read 0 on a living player.
    if (health < 1.0f) {
        health = 0.0f;
        if (mine) {
            // Marked dead before the event goes out, so its listeners already find the player
            // dead.
            match_link::SetLocalAlive(false);
            kx_EventHandler::DispatchPlayerLocalDeathEvent();
        }
        Die(lastDamageGiverActor, isHeatShot, cause, weaponID, m_direction, info.sender);
    }
}

void kx_PlayerHealthManager::Suicide() {
    // The alive mark is cleared at death, so a repeated request does nothing. Going through
    // GetDamage means that spawn protection and the waiting state refuse a suicide as well.
    if (!isMine() || !match_link::IsLocalAlive()) return;
    DamageData e;
    e.Damage = kSuicideDamage;
    e.From = LocalName();
    e.Direction = transform().position();
    e.isHeadShot = false;
    GetDamage(e);
}

// Hits once immediately and then at each interval: 0.5 gives hits at 0, 0.5 and 1 s. An interval
// of 0 or less becomes 1 s. The cancel comes first so that a second call replaces the running
// series instead of adding to it.
void kx_PlayerHealthManager::DoRepetingDamage(int damage, float each,
                                              const std::optional<DamageData>& info) {
    m_RepetingDamage = damage;
    RepetingDamageInfo = info;
    repeatEach_ = each > 0.0f ? each : 1.0f;
    CancelInvoke("MakeDamageRepeting");
    MakeDamageRepeting();
    InvokeRepeating(
        "MakeDamageRepeting", [this] { MakeDamageRepeting(); }, repeatEach_, repeatEach_);
}

void kx_PlayerHealthManager::MakeDamageRepeting() {
    DamageData e;
    if (RepetingDamageInfo) {
        e = *RepetingDamageInfo;
        e.Damage = m_RepetingDamage;
    } else {
        e.Damage = m_RepetingDamage;
        e.Direction = engine::Vector3::zero();
        e.Cause = DamageCause::Map;
    }
    GetDamage(e);
}

void kx_PlayerHealthManager::CancelRepetingDamage() { CancelInvoke("MakeDamageRepeting"); }

// From here on GetDamage on this copy admits only hits whose KorvoActor is of another team.
// OnEnable subscribes it for the owner's copy alone.
void kx_PlayerHealthManager::OnRoundEnd() { damageEnabled_ = false; }

// [SECTION] pickups, late joiners and protection

void kx_PlayerHealthManager::OnPickUp(int amount) {
    if (!isMine()) return;
    // The uncapped sum is what gets sent: with a maximum of 100, 90 + 25 sends 115, and each
    // receiver caps it to its own maxHealth as done here, ending at 100.
    const float sum = health + static_cast<float>(amount);
    health = sum;
    if (health > maxHealth) {
        health = maxHealth;
        damageAlphaValue = 1.0f;
    }
    UpdateUI();
    if (net::NetworkView* view = nexoView())
        view->RPC("PickUpHealth", net::RpcTarget::OthersBuffered, sum);
}

// The value is the new total, not an amount to add, so replaying buffered calls in order ends at
// the latest health.
void kx_PlayerHealthManager::PickUpHealth(float amount, const net::MessageInfo& info) {
    if (!fromOwner(info, "PickUpHealth")) return;
    // A NaN would make every later comparison false, so the death test in SyncDamage could not
    // succeed.
    if (!std::isfinite(amount)) {
        engine::Log::Warning("PickUpHealth with a value that is not a number ignored");
        return;
    }
    health = std::min(amount, maxHealth);
}

void kx_PlayerHealthManager::RpcSyncHealth(float value, const net::MessageInfo& info) {
    if (!fromOwner(info, "RpcSyncHealth")) return;
    if (!std::isfinite(value)) {
        engine::Log::Warning("RpcSyncHealth with a value that is not a number ignored");
        return;
    }
    health = std::min(value, maxHealth);
}

void kx_PlayerHealthManager::OnNexoPlayerConnected(const net::Player& player) {
    if (!isMine() || player.isLocal) return;
    if (net::NetworkView* view = nexoView())
        view->RPCToPlayer("RpcSyncHealth", player.actorNumber, health);
}

// Drives the text shown to the owner and the offline answer; in a room protectedAt goes by server
// time instead.
void kx_PlayerHealthManager::OnProtectCount() {
    protecTime -= 1;
    if (isMine())
        if (kx_UIReferences* frame = kx_UIReferences::Instance())
            if (engine::ui::Text* text = frame->SpawnProtectionText.get())
                text->setText(protecTime > 0 ? std::to_string(protecTime) : std::string());
    if (protecTime < 1) CancelInvoke("OnProtectCount");
}

float kx_PlayerHealthManager::indicatorAngle(engine::Vector3 from) const {
    // Clockwise from straight ahead, seen from above.
    const engine::Vector3 f = transform().forward();
    // Height is ignored. Facing +z with the attacker towards +x gives 90 - 0 = 90, to the right;
    // DeltaAngle folds 270 into -90, the short way to the left.
    const engine::Vector3 d = from - transform().position();
    const float a = std::atan2(d.x, d.z) - std::atan2(f.x, f.z);
    return engine::Mathf::DeltaAngle(0.0f, a * engine::Mathf::Rad2Deg);
}

// [SECTION] per frame and HUD

void kx_PlayerHealthManager::OnUpdate() {
    if (!isMine() || isDead) return;
    updateOverlay();
    if (!m_HealthRegeneration || health >= static_cast<float>(RegenerateUpTo)) return;
    const float dt = engine::Time::deltaTime();
    if (TimeToRegenerate > 0.0f) {
        TimeToRegenerate -= dt * kRegenerationCountdownRate;
        return;
    }
    health += dt * RegenerationSpeed;
    const float now = engine::Time::time();
    if (now - nextHealthSend > 1.0f) {
        nextHealthSend = now + 1.0f;
        // Buffered like the hits, so a late joiner's replay of them ends at this health.
        if (net::NetworkView* view = nexoView())
            view->RPC("PickUpHealth", net::RpcTarget::OthersBuffered, health);
    }
    UpdateUI();
}

void kx_PlayerHealthManager::updateOverlay() {
    engine::ui::CanvasGroup* overlay = DamageAlpha.get();
    const float dt = engine::Time::deltaTime();
    // Values above 1 make the overlay last longer: 4.5 keeps it lit for about 4.5 s. Once the
    // value is used up the alpha is set straight to 0.
    if (damageAlphaValue > 0.0f) {
        if (overlay)
            overlay->alpha =
                engine::Mathf::Lerp(overlay->alpha, damageAlphaValue, dt * kOverlayLerp);
        damageAlphaValue -= dt;
    } else if (overlay) {
        overlay->alpha = 0.0f;
    }
}

void kx_PlayerHealthManager::UpdateUI() {
    const float shown = std::max(health, 0.0f);
    // The gradient and the bar assume a scale of 100 points: 75 gives 0.75, whatever maxHealth is.
    CurColor = HealthColorGradient.Evaluate(shown * 0.01f);
    const int whole = static_cast<int>(std::floor(health));
    if (engine::ui::Text* text = HealthTextUI.get()) {
        // The text changes with whole points only; writing it every frame would allocate.
        if (whole != shownHealth_) text->setText(std::to_string(whole));
        text->color = CurColor;
    }
    shownHealth_ = whole;
    if (engine::ui::Image* bar = HealthBar.get()) {
        bar->setFillAmount(shown * 0.01f);
        bar->color = CurColor;
    }
}
