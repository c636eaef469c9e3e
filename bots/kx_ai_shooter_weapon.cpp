// A bot's weapon: the master's choice of weapon, shots with their rate, pauses, spread and
// pellets, reloads, grenades and their launch, and the mirrored calls on the other clients.
#include "bots/kx_ai_shooter_weapon.h"

#include <cmath>

#include "bots/bot_probe.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_references.h"
#include "bots/kx_ai_weapon.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/kx_object_pooling.h"
#include "periphery/kx_mini_map_item.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "weapons/kx_bullet.h"
#include "weapons/kx_projectile.h"
#include "weapons/kx_shot_probe.h"

using namespace Korvo::Runtime::AI;

namespace {
// Runs a bot's weapon from two sides: the client that owns the bot's view decides, and the others
// replay what it sends. Start picks a weapon and SyncAIWeapon installs it; Fire then passes its
// tests in order, spawns pooled bullets, and may end in a reload or a pause. The four names here
// tie each sent call to the handler that registerRpcs adds in Awake; the shot, reload and throw
// handlers reuse the local code with the remote flag set. Two shared fields hold shots back:
// attackTime is the earliest time of the next one, and canFire stays false from an empty magazine
// until Reload ends.
constexpr const char* kFire = "RpcAIFire";
constexpr const char* kReload = "RpcReload";
constexpr const char* kGrenade = "FireGrenadeRPC";
constexpr const char* kWeapon = "SyncAIWeapon";
constexpr float kBulletSpeed = 300.0f;
constexpr float kGrenadeSpin = 5.0f;
constexpr float kMarkerSeconds = 0.25f;
}  // namespace

// [SECTION] life cycle

void kx_AIShooterWeapon::Awake() {
    AiReferences = gameObject().GetComponentInParent<kx_AIShooterReferences>();
    // The hub stores the brain under a different type, so the cast leaves AI null when the brain
    // is not a kx_AIShooterAgent; Fire then returns before it shoots.
    if (kx_AIShooterReferences* refs = AiReferences.get())
        AI = dynamic_cast<kx_AIShooterAgent*>(refs->aiShooter.get());
    if (!Anim) Anim = gameObject().GetComponentInChildren<engine::Animator>(true);
    if (!miniMapItem) miniMapItem = gameObject().GetComponentInChildren<kx_MiniMapItem>(true);
    // The handlers are added here rather than in Start, because the owner's Start may already send
    // the weapon choice.
    registerRpcs();
}

void kx_AIShooterWeapon::Start() {
    Pooling = kx_ObjectPooling::Instance();
    attackTime = engine::Time::time();
    // Copies of the bot on other clients stop here and wait for SyncAIWeapon to arrive; a pick of
    // their own would give each client a different weapon.
    if (!ownsBots()) return;
    if (aiWeapons.empty()) {
        engine::Log::Warning("The bot " + gameObject().name() + " carries no weapon");
        return;
    }
    const int pick = engine::Random::Range(0, static_cast<int>(aiWeapons.size()));
    net::NetworkView* view = botView();
    // In a room the choice goes to All, so the owner takes it through the same handler as everyone
    // else. Without a usable view id or a room nothing can be sent, and the weapon is applied
    // directly.
    if (view && view->viewID() != 0 && kx_NexoNetwork::IsConnectedInRoom())
        bot_calls::Send(*view, kWeapon, net::RpcTarget::All, pick);
    else
        SyncAIWeapon(pick);
}

void kx_AIShooterWeapon::OnEnable() {
    // The flag keeps the subscription single, so that one removal in OnDisable is enough to undo
    // it.
    if (subscribed_) return;
    kx_NexoCallbacks::PlayerEnteredRoom +=
        kx_Delegate<const net::Player&>::Bind<&kx_AIShooterWeapon::onPlayerEnter>(this);
    subscribed_ = true;
}

void kx_AIShooterWeapon::OnDisable() {
    if (!subscribed_) return;
    kx_NexoCallbacks::PlayerEnteredRoom -=
        kx_Delegate<const net::Player&>::Bind<&kx_AIShooterWeapon::onPlayerEnter>(this);
    subscribed_ = false;
}

// The delegate holds a raw this, so it must be gone before the object is. When OnDisable has
// already run, the flag makes this second call do nothing.
void kx_AIShooterWeapon::OnDestroy() { OnDisable(); }

bool kx_AIShooterWeapon::ownsBots() const {
    const net::NetworkView* view = botView();
    // A bot without a network view counts as owned, which lets it choose weapons and shoot with no
    // network at all.
    return !view || view->isMine();
}

void kx_AIShooterWeapon::onPlayerEnter(const net::Player& player) {
    // The call sent in Start reached only the players present at that time, so the owner repeats
    // the current WeaponID to each newcomer alone. A negative id means that no weapon has been
    // chosen yet.
    if (player.isLocal || !ownsBots() || WeaponID < 0) return;
    if (net::NetworkView* view = botView(); view && view->viewID() != 0)
        bot_calls::SendTo(*view, kWeapon, player.actorNumber, WeaponID);
}

engine::Transform* kx_AIShooterWeapon::FirePoint() const {
    const kx_AIWeapon* w = Weapon.get();
    // Null when no weapon is set or the model has no fire point; Fire then shoots from this
    // object's own position.
    return w ? w->FirePoint.get() : nullptr;
}

void kx_AIShooterWeapon::StopAll() {
    StopAllCoroutines();
    CancelInvoke();
    isFiring = false;
}

// [SECTION] the calls

void kx_AIShooterWeapon::registerRpcs() {
    net::NetworkView* view = botView();
    if (!view) return;
    view->RegisterRpc<int>(kWeapon, [this](int index, const net::MessageInfo& info) {
        if (!bot_calls::AcceptFromMaster(info, kWeapon)) return;
        // The index comes over the network and is checked against this client's own list: with
        // three weapons 0 to 2 pass, and 3 is refused with a message.
        if (index < 0 || index >= static_cast<int>(aiWeapons.size())) {
            bot_calls::Refuse(info, kWeapon,
                              "weapon " + std::to_string(index) + " is not one the bot carries");
            return;
        }
        SyncAIWeapon(index);
    });
    view->RegisterRpc<engine::Vector3, engine::Vector3>(
        kFire,
        [this](engine::Vector3 origin, engine::Vector3 target, const net::MessageInfo& info) {
            if (!bot_calls::AcceptFromMaster(info, kFire) || !Weapon) return;
            fireAnimation();
            // The message carries only origin and target. The pellet count is worked out again
            // from the local weapon by the same rule as in Fire, so SyncAIWeapon must have run
            // here first; without a weapon the shot is dropped.
            const int pellets =
                Weapon->Info().Type == GunType::Shotgun ? std::max(1, Weapon->bulletsPerShot) : 1;
            for (int i = 0; i < pellets; ++i) FireSingleProjectile(origin, target, true);
            PlayFireEffects();
        });
    view->RegisterRpc<>(kReload, [this](const net::MessageInfo& info) {
        if (!bot_calls::AcceptFromMaster(info, kReload)) return;
        StartCoroutine(Reload(true));
    });
    view->RegisterRpc<engine::Vector3, engine::Vector3>(
        kGrenade,
        [this](engine::Vector3 velocity, engine::Vector3 forward, const net::MessageInfo& info) {
            if (!bot_calls::AcceptFromMaster(info, kGrenade)) return;
            StartCoroutine(ThrowRoutine(true, velocity, forward));
        });
}

void kx_AIShooterWeapon::SyncAIWeapon(int index) {
    if (index < 0 || index >= static_cast<int>(aiWeapons.size())) return;
    // The id is stored before the slot is looked at, so an empty slot still becomes the current
    // WeaponID. Weapon is null then, and Fire gives up at its weapon test.
    WeaponID = index;
    for (const auto& w : aiWeapons)
        if (w) w->gameObject().SetActive(false);
    kx_AIWeapon* chosen = aiWeapons[static_cast<std::size_t>(index)].get();
    Weapon = chosen;
    if (!chosen) return;
    chosen->gameObject().SetActive(true);
    // Taking a weapon fills the magazine, whatever was left in the previous one.
    bullets = chosen->Bullets;
    chosen->Initialize(*this);
    if (engine::Animator* a = Anim.get())
        a->SetInteger("GunType", static_cast<int>(chosen->Info().Type));
}

// [SECTION] shooting

void kx_AIShooterWeapon::SpreadFor(AIWeaponAccuracy accuracy, float& spread, float& maxSpread) {
    switch (accuracy) {
        case AIWeaponAccuracy::Pro:
            spread = 2;
            maxSpread = 3;
            return;
        case AIWeaponAccuracy::Casual:
            spread = 3;
            maxSpread = 6;
            return;
        case AIWeaponAccuracy::Novice:
            spread = 5;
            maxSpread = 10;
            return;
    }
    // Reached only by a value outside the three cases; it gets the same numbers as Casual.
    spread = 3;
    maxSpread = 6;
}

void kx_AIShooterWeapon::fireAnimation() {
    engine::Animator* a = Anim.get();
    kx_AIWeapon* w = Weapon.get();
    if (!a || !w) return;
    // The state name is built from the gun type, so the animator needs a state for each type in
    // use: Shotgun, for instance, plays "FireShotgun" if enumName returns the enumerator's name.
    std::string state = "Fire";
    state += enumName(w->Info().Type);
    a->Play(state, 1);
}

void kx_AIShooterWeapon::Fire(FireReason reason) {
    // Both records are written before the ownership test, so they also change on clients that
    // never shoot. lastReason keeps what the brain asked for even when the reason is turned into
    // Forced below.
    lastReason = reason;
    ++fireRequests;
    // The bots live on the master client: only there do they shoot.
    if (!ownsBots()) return;
    kx_AIShooterAgent* brain = AI.get();
    if (!canFire || !brain || brain->ObstacleBetweenTarget) return;
    if (!brain->Target) return;  // nothing to shoot at
    const float distance = brain->TargetDistance();
    // Forced skips the playerInFront test below, and it also replaces OnMove with its longer
    // delay. With the option on, an OnMove request at distance 8 waits one FireRate, while at 12
    // it waits 2 to 5 of them.
    if (ForceFireWhenTargetClose && distance < 10.0f) reason = FireReason::Forced;
    if (reason == FireReason::Normal && !brain->playerInFront) return;
    kx_AIWeapon* w = Weapon.get();
    if (!w) return;
    // Tested before the rate limit, so a dead target is reported at once, even between two shots,
    // and costs no round.
    if (!brain->TargetAlive()) {
        brain->KillTheTarget();
        return;
    }
    const float now = engine::Time::time();
    if (now < attackTime) return;
    // A throw replaces the shot when a grenade is left, the target is far enough away and more
    // than 5 shots were counted since the last pause. The roll then passes for 166 to 199, which
    // is 34 of 200 values or 17 percent. It comes after the rate test, so requests made while
    // waiting do not roll.
    if (Grenades > 0 && distance >= MinumumDistanceForGranades && FollowingShoots > 5 &&
        engine::Random::Range(0, 200) > 165) {
        StartCoroutine(ThrowRoutine(false, {}, {}));
        attackTime = now + 3.3f;
        return;
    }
    fireAnimation();
    const kx_GunInfo& info = w->Info();
    float delay = info.FireRate;
    // With a FireRate of 0.1 a shot on the move is followed by a wait of 0.2 to 0.5 seconds
    // instead of 0.1.
    if (reason == FireReason::OnMove) delay = engine::Random::Range(2.0f, 5.0f) * info.FireRate;
    attackTime = now + delay;
    engine::Transform* fp = FirePoint();
    const engine::Vector3 origin = fp ? fp->position() : transform().position();
    // Origin and target are read once, so all pellets of the shot and the mirrored call use the
    // same two points.
    const engine::Vector3 target = brain->TargetPosition();
    const int pellets = info.Type == GunType::Shotgun ? std::max(1, w->bulletsPerShot) : 1;
    for (int i = 0; i < pellets; ++i) FireSingleProjectile(origin, target, false);
    PlayFireEffects();
    // A shot costs one round however many pellets it spawned.
    --bullets;
    ++FollowingShoots;
    // Sent to Others because this client has just spawned its own bullets; receiving its own call
    // would show the shot twice.
    if (net::NetworkView* view = botView();
        view && view->viewID() != 0 && kx_NexoNetwork::IsConnectedInRoom())
        bot_calls::Send(*view, kFire, net::RpcTarget::Others, origin, target);
    if (kx_BotProbe::enabled()) {
        BotProbeEvent e;
        e.kind = BotProbeEvent::Kind::Fire;
        e.time = engine::Time::timeAsDouble();
        e.bot = brain->AIName();
        e.other = brain->Target ? brain->Target->root().gameObject().name() : std::string();
        e.weapon = info.Name;
        e.gunId = w->GunID;
        // With several pellets this is the record of the last one, since each local pellet
        // overwrites lastShot_.
        e.shotId = lastShot_;
        e.distance = distance;
        kx_BotProbe::Record(std::move(e));
    }
    if (bullets <= 0) {
        // Closed before the reload starts, so requests that arrive during it are turned away at
        // the top of Fire; Reload opens it again.
        canFire = false;
        StartReload();
    } else if (FollowingShoots > w->maxFollowingShots && engine::Random::Range(0, 15) > 12) {
        // The roll passes for 13 and 14 out of 0 to 14, so 2 times in 15. With maxFollowingShots
        // at 5 the sixth shot is the first that can bring a pause. The pause is added to the delay
        // already in attackTime, and the shot that empties the magazine skips this branch.
        attackTime += engine::Random::Range(0.01f, 5.0f);
        FollowingShoots = 0;
    }
    isFiring = true;
}

void kx_AIShooterWeapon::FireSingleProjectile(engine::Vector3 origin, engine::Vector3 target,
                                              bool remote) {
    kx_AIWeapon* w = Weapon.get();
    // The handle is set in Start, so a call that arrives earlier falls back to the instance.
    kx_ObjectPooling* pool = Pooling ? Pooling.get() : kx_ObjectPooling::Instance();
    if (!w || !pool) return;
    engine::Transform& root = transform().root();
    engine::GameObject* go = pool->Instantiate(w->BulletName, origin, root.rotation());
    if (!go) return;
    bullet = go;
    go->transform().LookAt(target);
    const kx_GunInfo& info = w->Info();
    kx_AIShooterAgent* brain = AI.get();
    net::NetworkView* view = botView();
    const int viewId = view ? view->viewID() : 0;
    // One BulletData is reused for all bullets of this bot, so every field that can differ between
    // shots or between local and remote must be written again here before SetUp.
    m_BulletData.Damage = static_cast<float>(info.Damage);
    m_BulletData.isNetwork = remote;
    m_BulletData.Position = root.position();
    m_BulletData.WeaponID = w->GunID;
    m_BulletData.Speed = kBulletSpeed;
    m_BulletData.Range = static_cast<float>(info.Range);
    if (m_BulletData.WeaponName != info.Name) m_BulletData.WeaponName = info.Name;
    m_BulletData.ActorViewID = viewId;
    if (brain) {
        SpreadFor(brain->behaviorSettings.weaponAccuracy, m_BulletData.Spread,
                  m_BulletData.MaxSpread);
        // The bot's own record, kept up to date without building a new one per shot.
        if (!m_BulletData.KorvoActor) m_BulletData.KorvoActor.emplace();
        KorvoPlayer& actor = *m_BulletData.KorvoActor;
        if (actor.Name != brain->AIName()) actor.Name = brain->AIName();
        actor.Team = brain->AITeam;
        actor.isRealPlayer = false;
        if (actor.Actor.get() != &root) actor.Actor = &root;
        if (actor.ActorView.get() != view) actor.ActorView = view;
        engine::Transform* aim = brain->AimTarget();
        if (actor.AimPosition.get() != aim) actor.AimPosition = aim;
    }
    kx_Bullet* b = go->GetComponent<kx_Bullet>();
    if (!b) return;
    b->SetUp(m_BulletData);
    b->AISetUp(brain ? brain->AIName() : std::string(), viewId, brain ? brain->AITeam : Team::None);
    // The bullet starts at the bot itself, so it is told to pass the bot's own colliders.
    if (kx_AIShooterReferences* refs = AiReferences.get()) b->IgnoreColliders(refs->m_allColliders);
    // Only the shooting client records the shot; mirrored bullets get no id from here and leave
    // lastShot_ alone.
    if (!remote) {
        lastShot_ = kx_ShotProbe::Of(world()).RecordShot(m_BulletData, origin);
        b->shotID = lastShot_;
    }
}

void kx_AIShooterWeapon::PlayFireEffects() {
    kx_AIWeapon* w = Weapon.get();
    if (!w) return;
    if (engine::AudioSource* source = FireSource.get(); source && source->isActiveAndEnabled()) {
        // A slightly different pitch for each shot keeps rapid fire from sounding like one
        // repeated clip.
        source->pitch = engine::Random::Range(0.85f, 1.1f);
        if (w->fireSound) source->PlayOneShot(w->fireSound);
    }
    if (engine::ParticleSystem* flash = w->MuzzleFlash.get()) flash->Play();
    // Enemies show on the minimap while they fire (no kill streak reveals them otherwise).
    kx_AIShooterAgent* brain = AI.get();
    if (brain && !brain->isTeamMate()) showOnMiniMap();
}

void kx_AIShooterWeapon::showOnMiniMap() {
    kx_MiniMapItem* item = miniMapItem.get();
    if (!item) return;
    item->ShowItem();
    Invoke(
        "HideMiniMapItem",
        [this] {
            if (kx_MiniMapItem* i = miniMapItem.get()) i->HideItem();
        },
        kMarkerSeconds);
}

// [SECTION] reload

void kx_AIShooterWeapon::StartReload() {
    if (net::NetworkView* view = botView();
        view && view->viewID() != 0 && kx_NexoNetwork::IsConnectedInRoom() && ownsBots())
        bot_calls::Send(*view, kReload, net::RpcTarget::Others);
    StartCoroutine(Reload(false));
}

engine::Routine kx_AIShooterWeapon::Reload(bool remote) {
    // The reload lasts 0.25 seconds plus 0.5 for each entry in reloadSounds, so three sounds make
    // 1.75 seconds and an empty list only 0.25. Changing the sounds therefore changes how long the
    // bot cannot fire.
    co_await engine::WaitForSeconds{0.25f};
    if (engine::Animator* a = Anim.get()) a->SetInteger("UpperState", 2);
    if (kx_AIWeapon* w = Weapon.get()) {
        for (const engine::AudioClipRef& clip : w->reloadSounds) {
            if (engine::AudioSource* source = FireSource.get(); source && clip)
                source->PlayOneShot(clip);
            co_await engine::WaitForSeconds{0.5f};
        }
    }
    if (engine::Animator* a = Anim.get()) a->SetInteger("UpperState", 0);
    (void)remote;
    canFire = true;
    // The weapon is looked up again after the waits, since it may have changed or gone meanwhile.
    if (kx_AIWeapon* w = Weapon.get()) bullets = w->Bullets;
}

// [SECTION] grenades

engine::Vector3 kx_AIShooterWeapon::LaunchVelocity(engine::Vector3 from, engine::Vector3 target,
                                                   engine::Vector3 g, float s) {
    // Solves d = v*t + g*t*t/2 for a launch speed of s. Squaring gives a quadratic in t*t; adding
    // the root of disc picks the longer flight, the high arc. For a level target 10 away, s 15 and
    // gravity 9.81, disc is about 41001, t about 2.98, and the velocity about 3.4 forward and 14.6
    // up, whose length is 15 again.
    const engine::Vector3 d = target - from;
    const float gg = g.sqrMagnitude();
    const float b = s * s + engine::Vector3::Dot(d, g);
    const float disc = b * b - gg * d.sqrMagnitude();
    // A negative disc means the target is out of reach: at s 15 and gravity 9.81 that begins about
    // 22.9 away on level ground. Without gravity the division by gg would fail, so that case also
    // takes the fallback.
    if (disc >= 0.0f && gg > 0.0f) {
        const float t = std::sqrt(2.0f * (b + std::sqrt(disc)) / gg);
        // A negative b makes the square root NaN; the comparison is then false and the fallback is
        // used.
        if (t > 0.0f) return d / t - g * (t / 2.0f);
    }
    engine::Vector3 dir = d.normalized();
    // The fixed rise replaces the direction's own y without normalizing again, so a level target
    // gets 15 forward and 10.5 up at s 15.
    dir.y = 0.7f;
    return dir * s;
}

engine::Vector3 kx_AIShooterWeapon::GetVelocity(engine::Vector3 target) const {
    const engine::Transform* fp = GrenadeFirePoint.get();
    const engine::Vector3 from = fp ? fp->position() : transform().position();
    return LaunchVelocity(from, target, physics::Physics::gravity());
}

void kx_AIShooterWeapon::ThrowGrenade(bool network, engine::Vector3 velocity,
                                      engine::Vector3 forward) {
    StartCoroutine(ThrowRoutine(network, velocity, forward));
}

engine::Routine kx_AIShooterWeapon::ThrowRoutine(bool network, engine::Vector3 velocity,
                                                 engine::Vector3 forward) {
    if (engine::Animator* a = Anim.get()) {
        a->SetInteger("UpperState", 2);
        a->Play("FireGrenade", 1);
    }
    if (kx_AIWeapon* w = Weapon.get()) attackTime = engine::Time::time() + w->Info().FireRate;
    co_await engine::WaitForSeconds{0.2f};
    // Without a template the throw ends before anything spawns or is sent, and the grenade count
    // stays as it was.
    if (Grenade.empty()) co_return;
    engine::Transform& root = transform().root();
    const engine::Transform* fp = GrenadeFirePoint.get();
    const engine::Vector3 at = fp ? fp->position() : root.position() + engine::Vector3{0, 1.5f, 0};
    engine::GameObject* go = engine::Instantiate(Grenade, at, root.rotation());
    if (!go) co_return;
    kx_AIShooterAgent* brain = AI.get();
    net::NetworkView* view = botView();
    BulletData data;
    data.Damage = 100;
    data.isNetwork = network;
    data.Position = root.position();
    data.WeaponID = GrenadeGunID;
    data.Spread = 2;
    data.MaxSpread = 3;
    data.Speed = GrenadeSpeed;
    data.Range = 5;
    // The table's grenade, by its id and name, so kills and the kill feed name that weapon.
    const kx_GameData* table = kx_GameData::Instance();
    data.WeaponName =
        table && GrenadeGunID >= 0 && GrenadeGunID < static_cast<int>(table->AllWeapons.size())
            ? table->AllWeapons[static_cast<std::size_t>(GrenadeGunID)].Name
            : std::string("Grenade");
    data.ActorViewID = view ? view->viewID() : 0;
    if (auto* projectile = go->GetComponent<kx_Projectile>()) {
        projectile->SetUp(data);
        projectile->AISetUp(data.ActorViewID, brain ? brain->AITeam : Team::None,
                            brain ? brain->AIName() : std::string());
        // The grenade appears close to the bot, so the bot's own colliders are left out.
        if (kx_AIShooterReferences* refs = AiReferences.get())
            projectile->IgnoreThrower(refs->m_allColliders);
    }
    auto* body = go->GetComponent<physics::Rigidbody>();
    // Only the thrower aims, counts the grenade and sends the result. The other clients use the
    // received velocity and forward, so their copy does not depend on where they see the target.
    // The call goes out after the 0.2 second wait, and the receiver waits once more in its own
    // routine.
    if (!network) {
        const engine::Vector3 target =
            brain ? brain->TargetPosition() : at + root.forward() * 10.0f;
        velocity = GetVelocity(target);
        forward = target - go->transform().position();
        --Grenades;
        if (view && view->viewID() != 0 && kx_NexoNetwork::IsConnectedInRoom())
            bot_calls::Send(*view, kGrenade, net::RpcTarget::Others, velocity, forward);
    }
    if (body) {
        body->setVelocity(velocity);
        body->AddTorque(engine::Vector3{0, kGrenadeSpin, 0});
    }
    // LookRotation needs a direction, so a forward of almost zero length keeps the rotation from
    // the spawn.
    if (forward.sqrMagnitude() > 1e-6f)
        go->transform().setRotation(engine::Quaternion::LookRotation(forward));
    if (brain && !brain->isTeamMate()) showOnMiniMap();
}
