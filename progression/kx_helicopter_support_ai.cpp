// The support helicopter: flying, targets and shots.
#include "progression/kx_helicopter_support_ai.h"

#include <algorithm>
#include <cmath>

#include "core/kx_event_handler.h"
#include "core/kx_object_pooling.h"
#include "match/kx_game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/physics/physics.h"
#include "progression/kill_streak_weapon_id.h"
#include "progression/progression_audio.h"
#include "weapons/bullet_data.h"
#include "weapons/kx_bullet.h"

namespace {
// Flies the helicopter and fires its gun on the owner's client, and mirrors both elsewhere. After
// SetUp() the owner follows the local player, looks for a target once a second, and each frame
// moves, turns and fires in that order, because turning uses the velocity and firing the canFire
// flag that moving has just set. Other clients ease towards the pose received through
// OnSerializeNetworkView() and repeat each shot on RPCHeliFire. The target, enemyTarget, is set by
// searchTarget() and dropped by fire(), and wasTargeting lets the next search notice the loss.
constexpr float kRotorDegreesPerFrame = 19.0f;
// Both margins are added to altitudeFromTarget: at an altitude of 40 the helicopter counts as
// arrived within 60 of the caller and may fire within 50.
constexpr float kArriveMargin = 20.0f, kFireMargin = 10.0f;
constexpr int kSightCheckFrames = 15;
}  // namespace

void kx_HelicopterSupportAI::Awake() {
    kx_Behaviour::Awake();
    view_ = GetComponent<net::NetworkView>();
    if (!view_) return;
    view_->AddObserved(*this);
    view_->RegisterRpc<engine::Vector3>(
        "RPCHeliFire", [this](engine::Vector3 target, const net::MessageInfo& info) {
            // Only the owner picks targets, so a shot sent by another actor is dropped.
            if (info.sender != view_->ownerActorNr()) {
                engine::Log::Warning("Ignored \"RPCHeliFire\" from actor " +
                                     std::to_string(info.sender) +
                                     ": only the helicopter's owner fires it.");
                return;
            }
            // A NaN or infinite coordinate would spoil the direction computed in shoot().
            if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
                return;
            shoot(target, true);
        });
    // Starting from its own pose keeps a remote copy in place until the first network update
    // arrives.
    correctPlayerPos = transform().position();
    correctPlayerRot = transform().rotation();
    if (!fireAudio.empty()) {
        fireSource_ = &progression::SoundSource(gameObject());
        fireSource_->clip = engine::AudioClip::Create(fireAudio, progression::kClipSeconds);
        // One looping clip covers a whole burst: fire() starts it if it is not playing, and
        // stopFireSound() ends it.
        fireSource_->loop = true;
    }
}

void kx_HelicopterSupportAI::stopFireSound() {
    if (fireSource_ && fireSource_->isPlaying()) fireSource_->Stop();
}

void kx_HelicopterSupportAI::OnEnable() {
    kx_Behaviour::OnEnable();
    kx_EventHandler::onLocalPlayerSpawn +=
        kx_EventHandler::VoidEvent::Bind<&kx_HelicopterSupportAI::onLocalSpawn>(this);
}

// Undoes the subscription made in OnEnable(), so the static event does not keep calling a disabled
// helicopter.
void kx_HelicopterSupportAI::OnDisable() {
    kx_EventHandler::onLocalPlayerSpawn -=
        kx_EventHandler::VoidEvent::Bind<&kx_HelicopterSupportAI::onLocalSpawn>(this);
    kx_Behaviour::OnDisable();
}

bool kx_HelicopterSupportAI::isOwner() const { return view_ && view_->isMine(); }

void kx_HelicopterSupportAI::followLocal() {
    kx_GameManager* match = kx_GameManager::Instance();
    engine::GameObject* local = match ? match->LocalPlayer.get() : nullptr;
    followTarget = local ? &local->transform() : nullptr;
}

// The position at this moment is where the helicopter returns when drawBack is set, so call this
// right after creation, before it has moved.
void kx_HelicopterSupportAI::SetUp() {
    setUp_ = true;
    startPosition = lastPosition = transform().position();
    followLocal();
    InvokeRepeating(
        "search", [this] { searchTarget(); }, 1.0f, 1.0f);
}

void kx_HelicopterSupportAI::onLocalSpawn() {
    if (setUp_ && isOwner()) followLocal();  // the caller's next life
}

// The ray ends at the point itself, so only colliders on detectionLayers between the gun and the
// point block the view.
bool kx_HelicopterSupportAI::inSight(engine::Vector3 point) const {
    const engine::Vector3 from = firePoint ? firePoint->position() : transform().position();
    const engine::Vector3 d = point - from;
    return !physics::Physics::Raycast(from, d.normalized(), d.magnitude(), detectionLayers);
}

// Keeps a target until it is lost, then pauses. If fire() drops it at 10.3 s and the next tick
// comes at 11 s, that tick stops the sound and starts a 2 s pause, so no new target is taken
// before about 13 s.
void kx_HelicopterSupportAI::searchTarget() {
    if (!isOwner() || enemyTarget) return;
    if (wasTargeting) {
        // Just lost a target: a pause before the next.
        wasTargeting = false;
        stopFireSound();
        waitBeforeTargetAgain = true;
        Invoke(
            "resume", [this] { waitBeforeTargetAgain = false; }, 2.0f);
        return;
    }
    if (waitBeforeTargetAgain) return;
    kx_GameManager* match = kx_GameManager::Instance();
    if (!match) return;
    // Distance is measured from the helicopter in the air, so the altitude is added to the radius:
    // 40 and 50 give a reach of 90.
    const float reach = altitudeFromTarget + detectionRadius;
    const bool oneTeam = isOneTeamMode();
    for (KorvoPlayer& p : match->OthersActorsInScene) {
        // In a one-team mode team mates count as targets too; otherwise the local player's team is
        // skipped.
        if (!p.isAlive || !p.Actor || (!oneTeam && p.Team == match->LocalActor.Team)) continue;
        engine::Transform* aim = p.AimPosition ? p.AimPosition.get() : p.Actor.get();
        if (engine::Vector3::Distance(aim->position(), transform().position()) > reach) continue;
        if (!inSight(aim->position())) continue;
        // The first player in list order who passes the tests is taken, not the nearest.
        enemyTarget = aim;
        wasTargeting = true;
        return;
    }
}

void kx_HelicopterSupportAI::OnUpdate() {
    const float dt = engine::Time::deltaTime();
    if (helixTransform)
        helixTransform->setRotation(
            helixTransform->rotation() *
            engine::Quaternion::AngleAxis(kRotorDegreesPerFrame, {0, 1, 0}));
    // A remote copy closes a share of the gap each frame: at 0.02 s a frame, 0.02 * 5 is a tenth
    // of it. It does no flying or targeting of its own.
    if (!isOwner()) {
        transform().setPosition(
            engine::Vector3::Lerp(transform().position(), correctPlayerPos, dt * 5.0f));
        transform().setRotation(
            engine::Quaternion::Lerp(transform().rotation(), correctPlayerRot, dt * 5.0f));
        return;
    }
    if (!setUp_) return;
    move(dt);
    turn(dt);
    fire();
}

// Each frame covers a fraction of the remaining distance, so the flight is fast far out and slows
// near the goal. With 650 m to go and a 0.02 s frame, 0.02 * 0.22 of it is about 2.9 m.
void kx_HelicopterSupportAI::move(float dt) {
    engine::Vector3 goal;
    float factor = 0.22f;
    if (drawBack) {
        goal = startPosition;
        factor = 0.1f;
    } else {
        floatOffset = 1.0f + std::sin(engine::Time::time());  // swings between 0 and 2 m
        // With nobody to follow, the last goal stays, so the helicopter keeps hovering there until
        // onLocalSpawn() supplies the caller's next body.
        if (followTarget)
            lastTargetPosition =
                followTarget->position() + engine::Vector3{0, altitudeFromTarget + floatOffset, 0};
        goal = lastTargetPosition;
    }
    const engine::Vector3 before = transform().position();
    transform().setPosition(engine::Vector3::Lerp(before, goal, dt * factor));
    // A frame time of zero, as in a pause, would otherwise divide by zero.
    velocity = dt > 0 ? (transform().position() - before) / dt : engine::Vector3{};
    lastPosition = transform().position();
    // Hovering puts it 0 to 2 above the altitude, well inside the margin of 10. Once set, the flag
    // is not cleared when the caller moves away.
    if (!canFire && followTarget &&
        engine::Vector3::Distance(transform().position(), followTarget->position()) <
            altitudeFromTarget + kFireMargin)
        canFire = true;
}

// Chooses a heading, then leans the body according to its speed. Before arrival it faces the
// follow goal; after that drawing back comes before a target, and with neither it takes the
// caller's own heading.
void kx_HelicopterSupportAI::turn(float dt) {
    const engine::Vector3 here = transform().position();
    if (!haveArrive && followTarget &&
        engine::Vector3::Distance(here, followTarget->position()) <
            altitudeFromTarget + kArriveMargin)
        haveArrive = true;
    engine::Vector3 face;
    float yaw = transform().eulerAngles().y;
    if (!haveArrive || drawBack || enemyTarget) {
        const engine::Vector3 toward =
            !haveArrive ? lastTargetPosition
                        : (drawBack ? startPosition
                                    : engine::Vector3{enemyTarget->position().x, here.y,
                                                      enemyTarget->position().z});
        face = toward - here;
        // Height is dropped so that the direction sets only the yaw; the tilt comes from the
        // velocity below.
        face.y = 0;
        // Yaw is measured from +z towards +x, so a direction of (1, 0, 0) gives 90 degrees. Within
        // 1 cm the direction means little and the present yaw is kept.
        if (face.magnitude() > 0.01f) yaw = std::atan2(face.x, face.z) * 57.29578f;
    } else if (followTarget) {
        yaw = followTarget->eulerAngles().y;
    }
    const engine::Quaternion flat = engine::Quaternion::Euler(0, yaw, 0);
    // Turns the world velocity into the heading's frame, where z is forward and x is sideways. One
    // metre per second becomes one degree: 12 forward gives a pitch of 12, and 50 is held at 30.
    const engine::Vector3 local = engine::Quaternion::Inverse(flat) * velocity;
    const float pitch = std::clamp(local.z, -30.0f, 30.0f);
    const float roll = -std::clamp(local.x, -26.0f, 26.0f);
    transform().setRotation(engine::Quaternion::Slerp(
        transform().rotation(), engine::Quaternion::Euler(pitch, yaw, roll), dt * 0.5f));
}

void kx_HelicopterSupportAI::fire() {
    if (drawBack) stopFireSound();
    if (!canFire || drawBack || !enemyTarget) return;
    // A dead player's object is recognised by "(die)" in its name. Dropping the target here lets
    // searchTarget() start its pause.
    if (enemyTarget->gameObject().name().find("(die)") != std::string::npos ||
        enemyTarget->gameObject().isDestroying()) {
        enemyTarget = nullptr;
        return;
    }
    // The ray is cast only on every 15th frame that has a target, about four times a second at 60
    // frames, so shots may go on briefly after the view is blocked.
    if (++frames_ % kSightCheckFrames == 0 && !inSight(enemyTarget->position())) {
        enemyTarget = nullptr;
        return;
    }
    const float now = engine::Time::time();
    // fireRate is the least time between shots in seconds: 0.1 allows at most ten a second.
    if (now - lastFire < fireRate) return;
    lastFire = now;
    const engine::Vector3 target = enemyTarget->position();
    shoot(target, false);
    if (fireSource_ && !fireSource_->isPlaying()) fireSource_->Play();
    // Others leaves out this client, which has already fired its own bullet. Only the target point
    // is sent; each receiver shoots from its own copy's fire point.
    if (view_) view_->RPC("RPCHeliFire", net::RpcTarget::Others, target);
}

void kx_HelicopterSupportAI::shoot(engine::Vector3 target, bool network) {
    kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
    const engine::Vector3 from = firePoint ? firePoint->position() : transform().position();
    const engine::Vector3 d = target - from;
    engine::GameObject* go =
        pool ? pool->Instantiate("bullet", from, engine::Quaternion::LookRotation(d.normalized()))
             : nullptr;
    // Counted even when the pool is missing or gives no bullet.
    ++shotsFired;
    kx_Bullet* bullet = go ? go->GetComponent<kx_Bullet>() : nullptr;
    if (!bullet) return;
    BulletData data;
    data.Damage = static_cast<float>(bulletDamage);
    data.ImpactForce = 10;
    data.Spread = 0.6f;
    data.MaxSpread = 3;
    data.Speed = 425;
    data.Range = 600;
    data.WeaponName = "Helicopter";
    data.WeaponID = KillStreakWeaponID("Helicopter");
    data.Position = transform().position();
    // Tells a bullet repeated from the network apart from the one fired on the owner's client.
    data.isNetwork = network;
    if (kx_GameManager* match = kx_GameManager::Instance()) {
        data.KorvoActor = match->LocalActor;
        if (match->LocalActor.ActorView) data.ActorViewID = match->LocalActor.ActorView->viewID();
    }
    bullet->SetUp(data);
}

void kx_HelicopterSupportAI::OnSerializeNetworkView(net::NetStream& stream,
                                                    const net::MessageInfo&) {
    if (stream.isWriting()) {
        stream.SendNext(net::toValue(transform().position()));
        stream.SendNext(net::toValue(transform().rotation()));
        return;
    }
    // Position and rotation are read in the order they were written, and both are taken before
    // either is checked, so a bad position does not shift the rotation's place in the stream.
    const net::NetValue p = stream.ReceiveNext();
    const net::NetValue r = stream.ReceiveNext();
    if (const net::Vec3* v = p.get<net::Vec3>();
        v && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z))
        correctPlayerPos = net::toEngine(*v);
    // A value of the wrong type or with a non-finite part is ignored and the previous goal stays.
    // Normalising restores unit length before the rotation is used for easing.
    if (const net::Quat* q = r.get<net::Quat>(); q && std::isfinite(q->x) && std::isfinite(q->y) &&
                                                 std::isfinite(q->z) && std::isfinite(q->w))
        correctPlayerRot = engine::Quaternion{q->x, q->y, q->z, q->w}.normalized();
}
