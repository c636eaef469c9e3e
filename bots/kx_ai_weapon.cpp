// A bot's weapon model and its record in the weapon table.
#include "bots/kx_ai_weapon.h"

#include "core/kx_game_data.h"

const kx_GunInfo& Korvo::Runtime::AI::kx_AIWeapon::Info() {
    if (!m_info) {
        static const kx_GunInfo kNone{};  // no game data at all: an empty record, not game state
        const kx_GameData* data = kx_GameData::Instance();
        m_info = data ? &data->GetWeapon(GunID) : &kNone;
    }
    return *m_info;
}
