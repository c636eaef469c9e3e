// Mode-specific scene content.
#include "match/kx_game_mode_object.h"

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "platform/engine/game_object.h"

// Keeps the object active only while the client is in a room of its mode; no client or room means
// inactive.
void kx_GameModeObject::Apply() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* r = c ? c->room() : nullptr;
    gameObject().SetActive(r && kx_Extensions::GetGameMode(r) == m_GameMode);
}
