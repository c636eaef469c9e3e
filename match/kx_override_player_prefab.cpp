// The per-map player template override tells the match manager of itself.
#include "match/kx_override_player_prefab.h"

#include "match/kx_game_manager.h"

void kx_OverridePlayerPrefab::Awake() {
    if (kx_GameManager* manager = kx_GameManager::Instance()) manager->OverridePlayerPrefab = this;
}
