// kx_AIShooterAgent: the bot's brain. Every frame it follows, contests or covers against
// its target and turns towards what it looks at; on the slow tick it searches, patrols,
// checks for a better enemy and tests its sight line. It runs on every client; only the
// master client (the bots' owner) announces targets and crouching, sees, and shoots (the
// weapon fires only there).
//
// [SECTION] index: fields, interface, frame, target step, cover, search and patrol, look.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bots/cached_view.h"
#include "bots/kx_ai_settings.h"
#include "bots/kx_ai_shooter.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics_types.h"

namespace engine {
class Animator;
}
namespace nav {
class NavMeshAgent;
}
namespace net {
class NetworkView;
struct MessageInfo;
struct Player;
}  // namespace net
class kx_AIShooterWeapon;
class kx_AIShooterHealth;
class kx_AIAnimation;
class kx_AICoverPoint;
class kx_AICovertPointManager;
class kx_AIMananger;
class kx_MatchTimeManager;
class kx_BotNameLabel;
class kx_Footstep;
class KorvoPlayer;

class kx_AIShooterAgent : public kx_AIShooter {
  public:
    static constexpr const char* RPC_NAME = "RPCShooterBot";

    // [SECTION] fields, in declared order
    Korvo::Runtime::AI::kx_AIBehaviorSettings behaviorSettings;
    kx_AISoldierSettings soldierSettings;
    float updatePlayersEach = 5.0f;
    // Level geometry only: with player or bot layers in it every shot at them would stop.
    physics::LayerMask ObstaclesLayer =
        physics::LayerMask::only(physics::kDefaultLayer).with(physics::kLevelLayer);
    bool DebugStates = false;
    engine::Handle<engine::Transform> aimTarget;
    engine::Handle<kx_Footstep> footstep;
    engine::Handle<nav::NavMeshAgent> Agent;
    bool personal = false;
    bool playerInFront = false;
    bool ObstacleBetweenTarget = false;
    engine::Handle<kx_AIShooterWeapon> AIWeapon;
    engine::Handle<kx_AIShooterHealth> AIHealth;
    float CachedTargetDistance = 0.0f;
    std::string DebugLine;
    std::vector<engine::Handle<engine::Transform>> PlayersInRoom;
    Korvo::Runtime::AI::AILookAt LookingAt = Korvo::Runtime::AI::AILookAt::Path;
    bool IsCrouch = false;
    engine::Handle<engine::Animator> Anim;
    engine::Vector3 finalPosition{};
    float lastPathTime = 0.0f;
    engine::Handle<kx_AIAnimation> AIAnim;
    engine::Handle<kx_AICovertPointManager> CoverManager;
    engine::Handle<kx_AIMananger> AIManager;
    engine::Handle<kx_AICoverPoint> CoverPoint;
    bool ForceCoverFire = false;
    float CoverTime = 0.0f;
    engine::Vector3 LastHitDirection{};
    int SwitchCoverTimes = 0;
    float lookTime = 0.0f;
    bool randomOnStartTake = false;
    bool AllOrNothing = false;
    engine::Handle<kx_MatchTimeManager> TimeManager;
    engine::Handle<kx_BotNameLabel> DrawName;
    GameMode m_GameMode = GameMode::TDM;
    float time = 0.0f;
    float delta = 0.0f;
    engine::Handle<engine::Transform> m_Transform;
    float nextEnemysCheck = 0.0f;
    bool isGameStarted = false;
    engine::Vector3 targetDirection{};
    physics::RaycastHit obsRay;
    float lastDestinationTime = -1e9f;
    float velocityMagnitud = 0.0f;
    bool forceUpdateRotation = false;
    engine::Vector3 localRotation{};  // Euler angles the bot turns towards
    std::array<int, 1> animationHash{};
    bool wasTargetInSight = false;
    bool isNewDebug = false;
    // Paths this brain asked the agent to plan (the one step that may allocate).
    int pathRequests = 0;

    // [SECTION] the bot interface
    engine::Transform* AimTarget() const override { return aimTarget.get(); }
    void setAimTarget(engine::Transform* t) override { aimTarget = t; }
    void Init() override;
    void OnDeath() override;
    void CheckTargets() override;
    engine::Vector3 TargetPosition() override;
    // The bot's health reports a hit from `pos` (master client).
    void OnGetHit(engine::Vector3 pos);
    // The cached actor record of this bot (BotKorvoActor), none until the match has one.
    KorvoPlayer* BotKorvoActor();

    // [SECTION] decisions (public so the weapon, the health and tests can drive them)
    void SetTarget(engine::Transform* target);
    // Sets the target and, on the master, announces it; false when it has no network view.
    bool GetTarget(engine::Transform* target);
    void KillTheTarget();
    void SetState(Korvo::Runtime::AI::AIAgentState state) { AgentState = state; }
    void SetLookAtState(Korvo::Runtime::AI::AILookAt value);
    void SetCrouch(bool crouch);
    void SetDestination(engine::Vector3 position, float stopDistance, bool rateLimited);
    void Speed(float value);
    bool Probability(float p) const;
    bool CanCover(float t) const { return time - CoverTime >= t; }
    float TargetDistance();
    bool HasATarget() const { return static_cast<bool>(Target); }
    // The target is there and alive (a bot by its state and name, a player by its record).
    bool TargetAlive();
    bool ForceFollowAtHalfHealth() const;
    bool Cover(bool overridePoint, Korvo::Runtime::AI::AIAgentCoverArea coverArea);
    void TriggerFire(Korvo::Runtime::AI::FireReason reason);
    void UpdateList();
    engine::Transform* NearestCandidate();
    // The agent is still on its way (it has a path it has not finished).
    bool AgentHasPath() const;
    // The agent's path reaches its destination (no path counts as complete).
    bool PathComplete() const;

    // [SECTION] steps, each as the frame and the slow tick run it
    void TargetStep();
    void OutOfRange();
    void OnTargeContest(bool overrideCover);
    void Follow();
    void OnCovering();
    void SwitchCover();
    void Confront();
    float SpeedByRange();
    void Search();
    void CheckBetterEnemy();
    void CheckVision();
    void RandomPatrol(bool precision);
    void LookStep();
    void CorrectLookAt();

    // The crouch state last sent, at most once a frame (see SetCrouch).
    void FlushCrouch();
    // The bot's copy is driven from here (the master client's); others mirror.
    bool isOwner() const;
    bool teamMode();

    void OnUpdate() override;
    void OnSlowUpdate() override;
    void OnLateUpdate() override;

    // This bot's network view (found once).
    net::NetworkView* botView() const { return view_.get(*this); }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void onRemoteCall(const net::NetTable& data, const net::MessageInfo& info);
    void onLocalPlayerSpawn();
    void onMatchStart();
    void onPlayerEnter(const net::Player& player);
    void refreshNameLabel();
    // A candidate that may be targeted: present, and alive (bots by their name and state,
    // players by their alive record).
    bool candidateAlive(const engine::Transform& candidate);
    Team candidateTeam(const engine::Transform& candidate);
    void debug(int code);
    void announceTarget();

    void noteStuck();

    bool subscribed_ = false;
    engine::Vector3 stuckFrom_{};  // where the bot stood at the last slow tick
    double stuckAt_ = -1.0;
    bool wantCrouch_ = false;  // the crouch wanted this frame, sent by FlushCrouch
    bool crouchPending_ = false;
    std::int64_t debugFrame_ = -1;
    float lastPlanTime_ = -1e9f;
    bots::CachedView view_;
};
