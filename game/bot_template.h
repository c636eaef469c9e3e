// The bot templates (GameData's BotTeam1 and BotTeam2, authored in
// assets/bots/BotTemplates.json): a networked room object with its navigation agent, brain,
// health, weapon with its weapon models and grenade, network sync, body with hit boxes
// tagged "AI" and ragdoll bodies, animator, aim point, name label and minimap marker.
#pragma once

#include <string>

namespace engine {
class GameObject;
}
struct kx_BotTemplate;

namespace game {

// The animator of a bot's body.
inline constexpr const char* kBotBodyAnimator = "bots/BotBody";

// Builds a bot into `root` from its authored data; false (logged) when it cannot be built.
bool BuildBot(engine::GameObject& root, const kx_BotTemplate& def);

// Registers the templates under GameData's BotTeam1 / BotTeam2 names (once per process and
// name; call with a world current).
void RegisterBotTemplates();

}  // namespace game
