// kx_AIShooter: the abstract bot. What every bot offers the others: its state, target, team
// and name, the point others aim at, and the operations the bot manager and the bot's
// body call. The brain (kx_AIShooterAgent) is the one implementation.
#pragma once

#include <string>

#include "bots/ai_enums.h"
#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"

class kx_AIShooterReferences;

class kx_AIShooter : public kx_Behaviour {
  public:
    // Appended to the names of a dead bot's object and aim point: every client reads a
    // bot's deadness from it.
    static constexpr std::string_view kDeadSuffix = " (die)";

    Korvo::Runtime::AI::AIAgentState AgentState = Korvo::Runtime::AI::AIAgentState::Idle;
    engine::Handle<engine::Transform> Target;  // the current enemy, none when idle
    bool isDeath = false;
    Team AITeam = Team::None;
    std::string m_AIName;
    engine::Vector3 m_lookAtDirection = engine::Vector3::forward();
    engine::Vector3 m_lookAtPosition = engine::Vector3::forward();

    const std::string& AIName() const { return m_AIName; }
    // Also renames the bot's object.
    void setAIName(const std::string& name);
    // In the local player's team, in a mode with teams.
    bool isTeamMate();

    virtual engine::Transform* AimTarget() const = 0;
    virtual void setAimTarget(engine::Transform* target) = 0;
    virtual void Init() {}
    virtual void OnDeath() {}
    virtual void CheckTargets() {}
    virtual engine::Vector3 TargetPosition() = 0;
    virtual engine::Vector3 LookAtDirection() const { return m_lookAtDirection; }
    virtual void setLookAtDirection(engine::Vector3 v) { m_lookAtDirection = v; }
    virtual engine::Vector3 LookAtPosition() const { return m_lookAtPosition; }
    virtual void setLookAtPosition(engine::Vector3 v) { m_lookAtPosition = v; }

    // The bot's companions, fetched on first use.
    kx_AIShooterReferences* References();

  protected:
    kx_AIShooter() = default;

  private:
    engine::Handle<kx_AIShooterReferences> _references;
};

// True when the name carries the dead suffix.
bool IsDeadName(std::string_view name);
