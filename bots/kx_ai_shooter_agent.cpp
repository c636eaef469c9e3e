// The brain's life cycle, its call "RPCShooterBot", its small decisions (targets, look,
// crouch, destination, speed) and the look step.
#include "bots/kx_ai_shooter_agent.h"

#include <cmath>

#include "bots/bot_probe.h"
#include "bots/kx_ai_animation.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_references.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "bots/kx_bot_name_label.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions_net.h"
#include "core/kx_nexo_callbacks.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

using namespace Korvo::Runtime::AI;

namespace {
// Runs a bot's brain on each client: OnUpdate reads the clock, takes a target or cover step and
// then turns the body, and OnLateUpdate settles the crouch the frame ended with. Awake has to come
// first, since it gathers the handles the steps use and registers the remote call; Init then
// starts the repeating refresh of the target list. Target and crouch changes leave the owner as a
// table with a "type" entry, which onRemoteCall applies on the receiving clients. The steps share
// Target, LookingAt and forceUpdateRotation.
constexpr const char* kCrouchParam = "Crouch";
constexpr float kCrouchAgentSpeed = 2.0f;
// A destination this close to the one the agent already walks to is not planned again.
constexpr float kSameDestination = 0.5f;
constexpr float kNearDestination = 2.0f;
constexpr float kReplanEvery = 0.25f;  // seconds

std::uint8_t callType(AIRemoteCallType t) { return static_cast<std::uint8_t>(t); }
}  // namespace

// [SECTION] life cycle

void kx_AIShooterAgent::Awake() {
    kx_Behaviour::Awake();
    m_Transform = &transform();
    if (kx_AIShooterReferences* refs = References()) {
        Agent = refs->Agent;
        AIWeapon = refs->shooterWeapon;
        AIHealth = refs->shooterHealth;
        AIAnim = refs->aiAnimation;
        DrawName = refs->namePlateDrawer;
    }
    // An animator that is already assigned is kept; the search only fills an empty handle.
    if (!Anim) Anim = gameObject().GetComponentInChildren<engine::Animator>(true);
    animationHash[0] = engine::Animator::StringToHash(kCrouchParam);
    AIManager = kx_AIMananger::Instance();
    // The cover component on the bot manager's own object is preferred, and the global instance
    // serves when there is no manager or no such component.
    if (AIManager) CoverManager = AIManager->gameObject().GetComponent<kx_AICovertPointManager>();
    if (!CoverManager) CoverManager = kx_AICovertPointManager::Instance();
    TimeManager = kx_MatchTimeManager::Instance();
    m_GameMode = GetGameMode();
    if (net::NetworkView* view = botView())
        view->RegisterRpc<net::NetTable>(
            RPC_NAME, [this](const net::NetTable& data, const net::MessageInfo& info) {
                onRemoteCall(data, info);
            });
}

void kx_AIShooterAgent::OnEnable() {
    kx_Behaviour::OnEnable();
    // Guards against adding the handlers twice, so that the single removal in OnDisable leaves
    // none behind.
    if (subscribed_) return;
    kx_EventHandler::onLocalPlayerSpawn +=
        kx_Delegate<>::Bind<&kx_AIShooterAgent::onLocalPlayerSpawn>(this);
    kx_EventHandler::onMatchStart += kx_Delegate<>::Bind<&kx_AIShooterAgent::onMatchStart>(this);
    subscribed_ = true;
}

void kx_AIShooterAgent::OnDisable() {
    if (subscribed_) {
        kx_EventHandler::onLocalPlayerSpawn -=
            kx_Delegate<>::Bind<&kx_AIShooterAgent::onLocalPlayerSpawn>(this);
        kx_EventHandler::onMatchStart -=
            kx_Delegate<>::Bind<&kx_AIShooterAgent::onMatchStart>(this);
        subscribed_ = false;
    }
    kx_Behaviour::OnDisable();
}

void kx_AIShooterAgent::OnDestroy() {
    // The delegates are bound to this object, so they must be gone before it is. If the bot was
    // already disabled, subscribed_ is false and the removal is skipped.
    OnDisable();
    kx_Behaviour::OnDestroy();
}

void kx_AIShooterAgent::Init() {
    // A bot set up after the match began has missed onMatchStart, so the flag is read from the
    // clock here.
    isGameStarted = TimeManager && TimeManager->m_timeState == RoomTimeState::Started;
    // Init runs again when a new master takes the bot over: one refresh, never two.
    CancelInvoke("UpdateList");
    // The repeating call first fires after updatePlayersEach (5 seconds by default), so the list
    // is filled once right away.
    UpdateList();
    InvokeRepeating(
        "UpdateList", [this] { UpdateList(); }, updatePlayersEach, updatePlayersEach);
    refreshNameLabel();
}

void kx_AIShooterAgent::OnDeath() {
    isDeath = true;
    // Without a name this stops every repeating call of the bot, UpdateList included.
    CancelInvoke();
    Target.reset();
}

void kx_AIShooterAgent::CheckTargets() {
    if (Target && IsDeadName(Target->gameObject().name())) Target.reset();
}

// Whether the label shows depends on the local player's team, so it is worked out again once that
// player exists.
void kx_AIShooterAgent::onLocalPlayerSpawn() { refreshNameLabel(); }
void kx_AIShooterAgent::onMatchStart() { isGameStarted = true; }

void kx_AIShooterAgent::refreshNameLabel() {
    kx_BotNameLabel* label = DrawName.get();
    if (!label) return;
    kx_GameManager* gm = kx_GameManager::Instance();
    const bool localExists = gm && gm->LocalPlayer;
    // localExists is tested first because isTeamMate compares against the local player's team. A
    // dead bot's label is passed as hidden even to its team.
    label->Show(AIName(), localExists && !isDeath && teamMode() && isTeamMate());
}

bool kx_AIShooterAgent::isOwner() const {
    const net::NetworkView* view = botView();
    // A bot without a network view counts as owned here, so it still turns itself; the send paths
    // test for the view separately.
    return !view || view->isMine();
}

bool kx_AIShooterAgent::teamMode() { return !isOneTeamMode(); }

KorvoPlayer* kx_AIShooterAgent::BotKorvoActor() {
    kx_GameManager* gm = kx_GameManager::Instance();
    // The record is found by AIName, so the bot's name has to match the one the game manager
    // knows. The result may be null.
    return gm ? gm->GetKorvoPlayer(AIName()) : nullptr;
}

// [SECTION] the remote call

void kx_AIShooterAgent::onRemoteCall(const net::NetTable& data, const net::MessageInfo& info) {
    if (!bot_calls::AcceptFromMaster(info, RPC_NAME)) return;
    const net::NetValue* type = net::find(data, "type");
    // callType writes a byte, but a 32-bit integer is accepted as well. Other kinds are refused
    // before the switch.
    if (!type || !(type->is<std::uint8_t>() || type->is<std::int32_t>())) {
        bot_calls::Refuse(info, RPC_NAME, "it has no \"type\"");
        return;
    }
    switch (type->asInt(-1)) {
        case static_cast<int>(AIRemoteCallType::SyncTarget): {
            const net::NetValue* v = net::find(data, "viewID");
            if (!v || !(v->is<std::int32_t>() || v->is<std::uint8_t>())) {
                bot_calls::Refuse(info, RPC_NAME, "SyncTarget has no \"viewID\"");
                return;
            }
            const int id = v->asInt();
            // announceTarget sends -1 when there is no target, so it clears the target here
            // instead of being looked up.
            if (id == -1) {
                Target.reset();
                return;
            }
            // An id with no matching root leaves the former target in place. A bot is targeted at
            // its aim point, while a player, or a bot without an aim point, is targeted at the
            // root.
            if (engine::GameObject* root = FindPlayerRoot(id)) {
                kx_AIShooter* bot = root->GetComponent<kx_AIShooter>();
                engine::Transform* aim = bot ? bot->AimTarget() : nullptr;
                Target = aim ? aim : &root->transform();
            }
            return;
        }
        case static_cast<int>(AIRemoteCallType::CrouchState): {
            const net::NetValue* v = net::find(data, "state");
            if (!v || !v->is<bool>()) {
                bot_calls::Refuse(info, RPC_NAME, "CrouchState has no \"state\"");
                return;
            }
            // Speed reads this flag back from the animator, so the call also affects which speed
            // the next Speed call sets.
            if (engine::Animator* a = Anim.get()) a->SetBool(kCrouchParam, *v->get<bool>());
            return;
        }
        case static_cast<int>(AIRemoteCallType::DestroyBot):
            if (AIHealth) AIHealth->OnRemoval(data, info);
            return;
        default:
            bot_calls::Refuse(info, RPC_NAME,
                              "its type " + std::to_string(type->asInt(-1)) + " is unknown");
    }
}

// [SECTION] small decisions

void kx_AIShooterAgent::SetTarget(engine::Transform* target) { Target = target; }

bool kx_AIShooterAgent::GetTarget(engine::Transform* target) {
    // The target is stored before the checks, so a false result still leaves it changed, only
    // unannounced. To clear a target and tell the others, use KillTheTarget.
    Target = target;
    if (!target) return false;
    // The target may be an aim point deep in the body, so the view is looked for on its root.
    net::NetworkView* view = GetNexoView(&target->root().gameObject());
    if (!view) {
        engine::Log::Info("This Target " + target->gameObject().name() + "no have nexoview");
        return false;
    }
    announceTarget();
    return true;
}

void kx_AIShooterAgent::announceTarget() {
    if (!isOwner()) return;
    net::NetworkView* own = botView();
    if (!own || own->viewID() == 0) return;
    // Stays -1 when there is no target or its root has no view; receivers then clear theirs.
    int id = -1;
    if (engine::Transform* t = Target.get())
        if (net::NetworkView* v = GetNexoView(&t->root().gameObject())) id = v->viewID();
    net::NetTable call{{"type", callType(AIRemoteCallType::SyncTarget)},
                       {"viewID", std::int32_t(id)}};
    bot_calls::Send(*own, RPC_NAME, net::RpcTarget::Others, call);
}

void kx_AIShooterAgent::KillTheTarget() {
    // The reset must come before the announcement, which reads Target and then sends -1.
    Target.reset();
    announceTarget();
}

void kx_AIShooterAgent::SetLookAtState(AILookAt value) {
    if (LookingAt == value) return;
    // While an obstacle hides the target, a bot looking along its path keeps doing so and does not
    // turn to face the obstacle.
    if (value == AILookAt::Target && LookingAt == AILookAt::PathToTarget && ObstacleBetweenTarget)
        return;
    LookingAt = value;
    forceUpdateRotation = true;
}

void kx_AIShooterAgent::SetCrouch(bool crouch) {
    if (AgentState == AIAgentState::Looking || AgentState == AIAgentState::Following)
        crouch = false;
    // The animator must be set before Speed, which reads the flag back. In the other order, a bot
    // standing up would still be given the crouched speed.
    if (engine::Animator* a = Anim.get()) a->SetBool(animationHash[0], crouch);
    Speed(crouch ? soldierSettings.crounchSpeed : soldierSettings.walkSpeed);
    // Steps of one frame may stand the bot up and crouch it again; the others hear only
    // how the frame ended (FlushCrouch), not every flip.
    wantCrouch_ = crouch;
    crouchPending_ = true;
}

void kx_AIShooterAgent::FlushCrouch() {
    if (!crouchPending_) return;
    crouchPending_ = false;
    // IsCrouch holds the last settled state. If it is false and the frame asks for true and then
    // false, the two are equal here and nothing is sent.
    if (wantCrouch_ == IsCrouch) return;
    // Updated before the owner check, so copies that do not send still keep track of their own
    // state.
    IsCrouch = wantCrouch_;
    if (!isOwner()) return;
    if (net::NetworkView* view = botView(); view && view->viewID() != 0) {
        net::NetTable call{{"type", callType(AIRemoteCallType::CrouchState)}, {"state", IsCrouch}};
        bot_calls::Send(*view, RPC_NAME, net::RpcTarget::Others, call);
    }
}

void kx_AIShooterAgent::SetDestination(engine::Vector3 position, float stopDistance,
                                       bool rateLimited) {
    // The two seconds count from the last call that got past this line, limited or not, even if it
    // planned nothing. An unlimited call at 10.0 holds back limited ones until 12.0.
    if (rateLimited && time - lastDestinationTime < 2.0f) return;
    lastDestinationTime = time;
    nav::NavMeshAgent* agent = Agent.get();
    if (!agent) return;
    // Set before the early returns below, so a new stopping distance applies even when the old
    // path is kept.
    agent->setStoppingDistance(stopDistance);
    // The same point again (a follower re-aims every frame at a target that barely moved)
    // keeps the path it has, and a point that moved a little is planned again only a few
    // times a second: planning is the brain's one costly step.
    if (agent->hasPath()) {
        // Distances are compared squared. A move of 0.4 gives 0.16, under 0.25, and is dropped; a
        // move of 1 is planned only if 0.25 seconds have passed since the last plan; a move of 3
        // gives 9, over 4, and is planned at once. The comparison is with the agent's destination,
        // not the last request, so small drifts add up until they count.
        const float moved = (agent->destination() - position).sqrMagnitude();
        if (moved < kSameDestination * kSameDestination) return;
        if (moved < kNearDestination * kNearDestination && time - lastPlanTime_ < kReplanEvery)
            return;
    }
    ++pathRequests;
    lastPlanTime_ = time;
    agent->SetDestination(position);
}

void kx_AIShooterAgent::Speed(float value) {
    nav::NavMeshAgent* agent = Agent.get();
    if (!agent) return;
    const engine::Animator* a = Anim.get();
    const bool crouched = a && a->GetBool(animationHash[0]);
    // A crouched bot gets the fixed speed whatever is asked: Speed(8) sets 2.
    agent->setSpeed(crouched ? kCrouchAgentSpeed : value);
}

bool kx_AIShooterAgent::Probability(float p) const { return engine::Random::value() <= p; }

float kx_AIShooterAgent::TargetDistance() {
    return engine::Vector3::Distance(transform().position(), TargetPosition());
}

bool kx_AIShooterAgent::ForceFollowAtHalfHealth() const {
    const kx_AIShooterHealth* h = AIHealth.get();
    // The limit is a fixed 50 points, not a share of a maximum, and exactly 50 does not count.
    return behaviorSettings.forceFollowAtHalfHealth && h && h->Health < 50;
}

void kx_AIShooterAgent::TriggerFire(FireReason reason) {
    // Only a bot looking along its plain path is turned to the target; the other look states are
    // kept. The weapon is asked to fire at once, without waiting for the turn.
    if (LookingAt == AILookAt::Path) {
        LookingAt = AILookAt::Target;
        forceUpdateRotation = true;
    }
    if (kx_AIShooterWeapon* w = AIWeapon.get()) w->Fire(reason);
}

bool kx_AIShooterAgent::AgentHasPath() const {
    const nav::NavMeshAgent* agent = Agent.get();
    if (!agent || !agent->hasPath()) return false;
    // The small floor matters when the stopping distance is 0: a tiny remainder would otherwise
    // count as still walking.
    return agent->remainingDistance() > std::max(agent->stoppingDistance(), 1e-3f);
}

bool kx_AIShooterAgent::PathComplete() const {
    const nav::NavMeshAgent* agent = Agent.get();
    return !agent || !agent->hasPath() ||
           agent->pathStatus() == nav::NavMeshPathStatus::PathComplete;
}

void kx_AIShooterAgent::debug(int code) {
    if (!DebugStates) return;
    const std::int64_t frame = engine::Time::frameCount();
    // The first code of a frame starts a new line and later ones are joined to it, so codes 3 and
    // 12 in one frame read "3&12".
    if (frame != debugFrame_) {
        debugFrame_ = frame;
        DebugLine = std::to_string(code);
        isNewDebug = true;
    } else {
        DebugLine += "&" + std::to_string(code);
    }
}

// [SECTION] frame

void kx_AIShooterAgent::OnUpdate() {
    // Taken before the early returns because CanCover and SetDestination measure against this
    // stored time.
    time = engine::Time::time();
    delta = engine::Time::deltaTime();
    if (isDeath || !isGameStarted) return;
    // Once the round is over the bots stand and hold their fire, as the slow tick does: a
    // kill after the winner is shown would change the scores it was chosen by.
    if (kx_MatchTimeManager* clock = TimeManager.get(); clock && clock->isFinish) return;
    // Without a target only the look step runs here.
    if (Target) {
        if (AgentState == AIAgentState::Covering)
            OnCovering();
        else
            TargetStep();
    }
    LookStep();
}

void kx_AIShooterAgent::OnLateUpdate() { FlushCrouch(); }

void kx_AIShooterAgent::LookStep() {
    engine::Transform& self = transform();
    const engine::Vector3 pos = self.position();
    // The look point is worked out only every so many frames, or at once when forced, while the
    // turn at the end runs each frame towards the stored angles. The max keeps the divisor from
    // being zero. With the default smoothing of 6 and a 60th of a second per frame, each turn
    // covers a tenth of the remaining angle.
    if (engine::Time::frameCount() %
                std::max(1, AIManager ? AIManager->updateBotsLookAtEach : 50) ==
            0 ||
        forceUpdateRotation) {
        // Overrides whatever was set, so a bot that lost its target does not keep staring at it or
        // at a hit.
        if (!Target) LookingAt = AILookAt::Path;
        engine::Vector3 look = pos + self.forward() * 10.0f;
        switch (LookingAt) {
            case AILookAt::Path:
            case AILookAt::PathToTarget: {
                const nav::NavMeshAgent* agent = Agent.get();
                if (agent) {
                    const auto& corners = agent->path().corners;
                    // The first corner is where the path starts, so the second is the next point
                    // to walk to.
                    if (corners.size() >= 2)
                        look = corners[1] + engine::Vector3{0, 0.2f, 0};
                    else if (corners.size() == 1)
                        look = corners[0] + engine::Vector3{0, 0.2f, 0};
                }
                break;
            }
            case AILookAt::Target:
                look = TargetPosition() + engine::Vector3{0, 0.22f, 0};
                break;
            case AILookAt::HitDirection:
                // LastHitDirection is used as a point in the world, not a direction: the position
                // is subtracted from it below. If it equals the bot's own position there is
                // nothing to face, so the bot looks ahead.
                look = LastHitDirection == pos ? pos + self.forward() * 10.0f : LastHitDirection;
                break;
        }
        // A point this close gives no steady direction, so the bot keeps its heading. At 0.5 away,
        // 0.25 is under 0.3025 and the point is replaced.
        if ((look - pos).sqrMagnitude() <= 0.55f * 0.55f) look = pos + self.forward() * 10.0f;
        const engine::Vector3 dir = look - pos;
        setLookAtDirection(dir);
        setLookAtPosition(look);
        const engine::Vector3 euler = self.eulerAngles();
        // Only the yaw changes; pitch and roll are kept. Yaw 0 faces +z, so a direction of (1, 0,
        // 0) gives 90 degrees. A point straight above or below has no yaw, and the present angles
        // stay.
        if (dir.x != 0.0f || dir.z != 0.0f)
            localRotation = {euler.x, std::atan2(dir.x, dir.z) * engine::Mathf::Rad2Deg, euler.z};
        else
            localRotation = euler;
        forceUpdateRotation = false;
    }
    // On the other clients the pose comes from the stream.
    if (isOwner())
        self.setRotation(engine::Quaternion::Slerp(self.rotation(),
                                                   engine::Quaternion::Euler(localRotation),
                                                   delta * soldierSettings.rotationSmoothing));
}

void kx_AIShooterAgent::CorrectLookAt() {
    // Set directly because SetLookAtState returns early when the state is already PathToTarget and
    // would then not force a fresh look point.
    LookingAt = AILookAt::PathToTarget;
    forceUpdateRotation = true;
}
