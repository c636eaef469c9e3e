// The abstract bot's shared parts.
#include "bots/kx_ai_shooter.h"

#include "bots/kx_ai_shooter_references.h"
#include "core/kx_extensions_net.h"
#include "platform/engine/game_object.h"

// Keeps a bot's name in step with its object's, tells whether it sides with the local player, and
// caches its companions.
void kx_AIShooter::setAIName(const std::string& name) {
    m_AIName = name;
    gameObject().setName(name);
}

bool kx_AIShooter::isTeamMate() {
    if (isOneTeamMode()) return false;
    return AITeam == kx_ExtensionsNet::GetPlayerTeam(LocalPlayer());
}

kx_AIShooterReferences* kx_AIShooter::References() {
    if (!_references) _references = gameObject().GetComponentInParent<kx_AIShooterReferences>();
    return _references.get();
}

// Matches the marker anywhere in the name, without the leading space kDeadSuffix has.
bool IsDeadName(std::string_view name) { return name.find("(die)") != std::string_view::npos; }
