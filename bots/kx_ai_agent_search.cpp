// The brain without a target, or looking for a better one: the slow tick, the candidate
// list, the search, the better-target check, the sight test, the patrol, and where the
// target (or the nearest candidate) stands.
#include <cmath>

#include "bots/bot_probe.h"
#include "bots/kx_ai_cover_point.h"
#include "bots/kx_ai_covert_point_manager.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter_agent.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "core/kx_extensions_net.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "player/kx_footstep.h"

using namespace Korvo::Runtime::AI;

namespace {
// Drives a bot on its slow tick while it has no target, and keeps checking the target it has.
// UpdateList refills PlayersInRoom; the scans read that list and test each entry for life, since
// it may have died after the refill. OnSlowUpdate picks the path: without a Target it runs Search
// and then RandomPatrol, which sets the state and the walking goal; with one it runs
// CheckBetterEnemy and CheckVision. TargetPosition gives the patrol and the sight test their
// point.
constexpr std::uint32_t kWalkableMask = 1u << nav::kWalkableArea;
// A bot that wants to walk but moved less than this between two slow ticks stands stuck.
constexpr float kStuckStep = 0.1f;
}  // namespace

// Does nothing for a dead bot, before the game starts or once the match clock has finished. The
// branch is chosen before Search runs, so a target found there still goes through RandomPatrol in
// the same tick.
void kx_AIShooterAgent::OnSlowUpdate() {
    if (isDeath || !isGameStarted) return;
    if (kx_MatchTimeManager* clock = TimeManager.get(); clock && clock->isFinish) return;
    nav::NavMeshAgent* agent = Agent.get();
    velocityMagnitud = agent ? agent->velocity().magnitude() : 0.0f;
    if (!Target) {
        Search();
        RandomPatrol(teamMode());
    } else {
        CheckBetterEnemy();
        CheckVision();
    }
    if (kx_Footstep* steps = footstep.get(); steps && agent && velocityMagnitud > 0.2f) {
        const float speed = agent->speed();
        // The gait comes from the agent's set speed, not its real velocity. As this is tested only
        // on the slow tick, a step falls on the first moving tick at or after its interval.
        const float interval = speed >= soldierSettings.runSpeed       ? steps->runStepRate
                               : speed <= soldierSettings.crounchSpeed ? steps->crouchStepRate
                                                                       : steps->walkStepRate;
        if (time - steps->lastStepTime >= interval) {
            steps->PlayStep(steps->DetectSurface());
            steps->lastStepTime = time;
        }
    }
    noteStuck();
}

void kx_AIShooterAgent::noteStuck() {
    if (!kx_BotProbe::enabled() || !isOwner()) return;
    const engine::Vector3 here = transform().position();
    const double now = engine::Time::timeAsDouble();
    // A negative stuckAt_ means there is no earlier sample, so the first call only records. Later
    // calls report the time since the last call, not the whole time spent stuck.
    if (stuckAt_ >= 0 && AgentHasPath() && (here - stuckFrom_).magnitude() < kStuckStep)
        kx_BotProbe::AddStuck(AIName(), static_cast<float>(now - stuckAt_));
    stuckFrom_ = here;
    stuckAt_ = now;
}

// [SECTION] candidates

namespace {
// The bot a candidate belongs to; only bots' roots stand on the bots' layer, so players cost
// no search through their parts.
const kx_AIShooter* botOf(engine::Transform& root) {
    if (root.gameObject().layer() != physics::kBotLayer) return nullptr;
    return root.gameObject().GetComponent<kx_AIShooter>();
}
}  // namespace

// A bot must pass both tests: its isDeath flag is clear and the candidate's name is not a dead
// one. A root that matches no bot and no player record counts as alive.
bool kx_AIShooterAgent::candidateAlive(const engine::Transform& candidate) {
    engine::Transform& root = const_cast<engine::Transform&>(candidate).root();
    if (const kx_AIShooter* bot = botOf(root))
        return !bot->isDeath && !IsDeadName(candidate.gameObject().name());
    // A player: its alive record, whatever its nickname says.
    if (kx_GameManager* gm = kx_GameManager::Instance()) {
        if (gm->LocalActor.Actor.get() == &root) return gm->LocalActor.isAlive;
        for (const KorvoPlayer& p : gm->OthersActorsInScene)
            if (p.Actor.get() == &root) return p.isAlive;
    }
    return true;
}

bool kx_AIShooterAgent::TargetAlive() {
    engine::Transform* t = Target.get();
    return t && candidateAlive(*t);
}

Team kx_AIShooterAgent::candidateTeam(const engine::Transform& candidate) {
    engine::Transform& root = const_cast<engine::Transform&>(candidate).root();
    if (const kx_AIShooter* bot = botOf(root)) return bot->AITeam;
    if (kx_GameManager* gm = kx_GameManager::Instance()) {
        if (gm->LocalActor.Actor.get() == &root) return gm->LocalActor.Team;
        for (const KorvoPlayer& p : gm->OthersActorsInScene)
            if (p.Actor.get() == &root) return p.Team;
    }
    return Team::None;
}

// Rebuilds the list from nothing, players before bots, which is also the order Search tries them
// in. In team mode a player who has no team yet is left out along with team mates.
void kx_AIShooterAgent::UpdateList() {
    PlayersInRoom.clear();
    const bool teams = teamMode();
    kx_GameManager* gm = kx_GameManager::Instance();
    if (const net::Room* room = CurrentRoom(); room && gm) {
        for (const auto& [actor, player] : room->players) {
            if (player.isInactive) continue;
            if (teams) {
                const Team team = kx_ExtensionsNet::GetPlayerTeam(&player);
                if (team == Team::None || team == AITeam) continue;
            }
            if (engine::Transform* t = gm->FindActor(player)) PlayersInRoom.emplace_back(t);
        }
    }
    if (kx_AIMananger* manager = AIManager.get())
        for (const auto& t : manager->GetOtherBots(&transform(), AITeam))
            PlayersInRoom.push_back(t);
    if (engine::Transform* aim = aimTarget.get()) aim->gameObject().setName(AIName());
}

engine::Transform* kx_AIShooterAgent::NearestCandidate() {
    const engine::Vector3 pos = transform().position();
    engine::Transform* best = nullptr;
    // The start value caps the reach at 1000 units; past that the result is null. With candidates
    // at 30 and then 20 units, 900 beats the cap and 400 beats 900, so the second wins.
    float bestSqr = 1000.0f * 1000.0f;
    for (const auto& h : PlayersInRoom) {
        engine::Transform* c = h.get();
        if (!c || !candidateAlive(*c)) continue;
        const float d = (c->position() - pos).sqrMagnitude();
        if (d < bestSqr) {
            bestSqr = d;
            best = c;
        }
    }
    return best;
}

engine::Vector3 kx_AIShooterAgent::TargetPosition() {
    if (engine::Transform* t = Target.get()) return t->position();
    // Without a Target, team mode falls back on the nearest living candidate, then on a point 3
    // units ahead. Without teams, or with an empty list, the result is the world origin, so
    // RandomPatrol centres on the bot itself when it has neither teams nor a target.
    if (teamMode() && !PlayersInRoom.empty()) {
        if (engine::Transform* n = NearestCandidate()) return n->position();
        return transform().position() + transform().forward() * 3.0f;
    }
    return engine::Vector3::zero();
}

// [SECTION] search and the better target

void kx_AIShooterAgent::Search() {
    const engine::Vector3 pos = transform().position();
    const float reach = soldierSettings.mediumRange;
    const bool teams = teamMode();
    for (const auto& h : PlayersInRoom) {
        engine::Transform* c = h.get();
        if (!c || !candidateAlive(*c)) continue;
        if (!((c->position() - pos).sqrMagnitude() < reach * reach)) continue;
        if (teams && candidateTeam(*c) == AITeam) continue;
        // The first candidate GetTarget accepts ends the scan: list order decides, not distance.
        if (GetTarget(c)) {
            debug(80);
            break;
        }
    }
    // One random opening target, for the owner only. The flag is set even if the picked candidate
    // is dead or gone, so there is no second try. Range must leave out its upper bound: 4 entries
    // have to give 0 to 3.
    if (!Target && isOwner() && !randomOnStartTake && !PlayersInRoom.empty() &&
        behaviorSettings.GetRandomTargetOnStart) {
        const auto pick = static_cast<std::size_t>(
            engine::Random::Range(0, static_cast<int>(PlayersInRoom.size())));
        if (engine::Transform* c = PlayersInRoom[pick].get(); c && candidateAlive(*c)) {
            debug(81);
            Target = c;
        }
        randomOnStartTake = true;
    }
    if (!Target && (AgentState == AIAgentState::Looking || AgentState == AIAgentState::Following))
        AgentState = AIAgentState::Searching;
}

// The 3 second pause starts only once a candidate was chosen; until then each call scans the list
// again.
void kx_AIShooterAgent::CheckBetterEnemy() {
    if (!behaviorSettings.checkEnemysWhenHaveATarget || PlayersInRoom.empty() ||
        time < nextEnemysCheck)
        return;
    CachedTargetDistance = TargetDistance();
    engine::Transform& self = transform();
    const engine::Vector3 pos = self.position();
    const engine::Vector3 forward = self.forward();
    engine::Transform* chosen = nullptr;
    for (const auto& h : PlayersInRoom) {
        engine::Transform* c = h.get();
        if (!c || c == Target.get() || !candidateAlive(*c)) continue;
        const engine::Vector3 to = c->position() - pos;
        const float e = to.magnitude();
        // A switch must gain more than 5 units: with the target 30 away, a candidate at 25 is
        // skipped and one at 24 passes if limitRange allows it.
        if (e > soldierSettings.limitRange || CachedTargetDistance - e <= 5.0f) continue;
        if (engine::Vector3::Angle(forward, to) > 55.0f) continue;
        chosen = c;  // a later candidate of the same pass may replace an earlier one
    }
    if (!chosen) return;
    debug(82);
    GetTarget(chosen);
    nextEnemysCheck = time + 3.0f;
}

void kx_AIShooterAgent::CheckVision() {
    if (!isOwner()) {
        ObstacleBetweenTarget = false;
        return;
    }
    engine::Transform& self = transform();
    const engine::Vector3 target = TargetPosition();
    const float side = self.InverseTransformPoint(target).x;
    playerInFront = side >= -2.0f && side <= 2.0f;
    engine::Vector3 from = self.position() + engine::Vector3{0, 1.4f, 0};
    if (kx_AIShooterWeapon* w = AIWeapon.get())
        if (engine::Transform* fp = w->FirePoint()) from = fp->position();
    const bool hit = physics::Physics::Linecast(from, target, obsRay, ObstaclesLayer,
                                                physics::QueryTriggerInteraction::Ignore);
    // A hit on a body whose root is tagged Player does not count as an obstacle.
    ObstacleBetweenTarget =
        hit && obsRay.collider &&
        !obsRay.collider->gameObject().transform().root().gameObject().CompareTag("Player");
    // wasTargetInSight holds the last value of ObstacleBetweenTarget, so true means the line was
    // blocked. Only a change acts: when the line clears with the target more than 5 units off,
    // CorrectLookAt is set for 3 seconds later; when it becomes blocked while Following, that call
    // is cancelled.
    if (ObstacleBetweenTarget != wasTargetInSight) {
        if (wasTargetInSight && TargetDistance() > 5.0f) {
            Invoke(
                "CorrectLookAt", [this] { CorrectLookAt(); }, 3.0f);
        } else if (!wasTargetInSight && AgentState == AIAgentState::Following) {
            CancelInvoke("CorrectLookAt");
        }
        wasTargetInSight = ObstacleBetweenTarget;
    }
}

// [SECTION] patrol

void kx_AIShooterAgent::RandomPatrol(bool precision) {
    float r = soldierSettings.farRange;
    const bool teams = teamMode();
    if (precision && engine::Vector3::Distance(transform().position(), TargetPosition()) <
                         soldierSettings.mediumRange) {
        debug(90);
        if (!Target) GetTarget(NearestCandidate());
        r = 5.0f;
        AgentState = behaviorSettings.agentBehave == AIAgentBehave::Protective
                         ? AIAgentState::Covering
                         : AIAgentState::Looking;
    } else if (precision) {
        debug(91);
        r = 8.0f;
        AgentState = behaviorSettings.agentBehave == AIAgentBehave::Agressive
                         ? AIAgentState::Following
                         : AIAgentState::Searching;
    } else {
        debug(92);
        AgentState = AIAgentState::Patroling;
        if (!Target) GetTarget(NearestCandidate());
        SetCrouch(false);
        ForceCoverFire = false;
    }
    SetLookAtState(AILookAt::Path);
    if (kx_AIShooterWeapon* w = AIWeapon.get()) w->isFiring = false;
    // lastPathTime is set up to a few seconds ahead, which spreads the waits: at time 100 with a
    // draw of 3 it becomes 103, and the next point is chosen after 108, or sooner if the path
    // ends.
    if (!AgentHasPath() || time - lastPathTime > 5.0f) {
        const float u = engine::Random::value();
        const engine::Vector3 centre =
            !teams && !Target ? transform().position() : TargetPosition();
        engine::Vector3 point = centre + engine::Random::insideUnitSphere() * r;
        // The 20 units are counted from the bot, not from centre, and GetCoverOnRadius falls back
        // on the whole map, so the cover may lie far outside r.
        if (u <= behaviorSettings.randomCoverProbability)
            if (kx_AICovertPointManager* covers = CoverManager.get())
                if (kx_AICoverPoint* c = covers->GetCoverOnRadius(transform().position(), 20.0f))
                    point = c->transform().position();
        nav::NavMeshHit hit;
        // The sampling radius is twice r but at least 10, so r = 8 searches 16. If no walkable
        // spot is found, finalPosition keeps its old value and the bot goes on towards that.
        if (nav::Navigation::SamplePosition(point, hit, std::max(r, 5.0f) * 2.0f, kWalkableMask))
            finalPosition = hit.position;
        lastPathTime = time + static_cast<float>(engine::Random::Range(0, 5));
        Speed(SpeedByRange());
        SetCrouch(false);
    }
    SetDestination(finalPosition, 1.0f, true);
}
