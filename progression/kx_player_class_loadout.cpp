// The loadout's text forms.
#include "progression/kx_player_class_loadout.h"

#include <charconv>

#include "core/kx_game_data.h"

namespace {

// Writes a loadout as four integers joined by '&', reads it back, and resolves its ids to weapons.
// A text with several loadouts separates them with commas; the slot form cuts out one and hands it
// to the single parser, which gives a complete loadout or none. Ids are not compared with the
// weapon table while parsing.
std::optional<int> parseInt(std::string_view s) {
    int v = 0;
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, v);
    // The end check refuses trailing characters such as "12x"; numbers too large for an int fail
    // through ec, while "-3" is accepted.
    if (s.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return v;
}

const kx_GunInfo& gun(int id) {
    // Static, so the returned reference stays valid after the call.
    static const kx_GunInfo none{};  // a constant, not game state
    const kx_GameData* data = kx_GameData::Instance();
    return data && !data->AllWeapons.empty() ? data->GetWeapon(id) : none;
}

}  // namespace

std::string kx_PlayerClassLoadout::ToString() const {
    return std::to_string(Primary) + "&" + std::to_string(Secondary) + "&" + std::to_string(Perks) +
           "&" + std::to_string(Letal);
}

std::optional<kx_PlayerClassLoadout> kx_PlayerClassLoadout::FromString(std::string_view str) {
    int ids[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t amp = str.find('&', start);
        // The first three numbers need a '&' after them and the fourth must have none: "1&2&3"
        // fails at i = 2, "1&2&3&4&5" at i = 3.
        if ((i < 3) == (amp == std::string_view::npos)) return std::nullopt;
        auto v = parseInt(str.substr(start, i < 3 ? amp - start : std::string_view::npos));
        if (!v) return std::nullopt;
        ids[i] = *v;
        start = amp + 1;
    }
    kx_PlayerClassLoadout out;
    out.Primary = ids[0];
    out.Secondary = ids[1];
    out.Perks = ids[2];
    out.Letal = ids[3];
    return out;
}

std::optional<kx_PlayerClassLoadout> kx_PlayerClassLoadout::FromString(std::string_view str,
                                                                       int slot) {
    std::size_t start = 0;
    for (int i = 0; i < slot; ++i) {
        // Each pass skips one comma. In "1&2&3&4,5&6&7&8" slot 1 starts at index 8; a slot past
        // the last comma gives nothing.
        start = str.find(',', start);
        if (start == std::string_view::npos) return std::nullopt;
        ++start;
    }
    const std::size_t end = str.find(',', start);
    return FromString(str.substr(start, end == std::string_view::npos ? end : end - start));
}

const kx_GunInfo& kx_PlayerClassLoadout::GetPrimaryGunInfo() const { return gun(Primary); }
const kx_GunInfo& kx_PlayerClassLoadout::GetSecondaryGunInfo() const { return gun(Secondary); }
const kx_GunInfo& kx_PlayerClassLoadout::GetPerksGunInfo() const { return gun(Perks); }
const kx_GunInfo& kx_PlayerClassLoadout::GetLetalGunInfo() const { return gun(Letal); }

// Returns a reference, so assigning to the result changes the loadout. Numbers other than 0, 1 and
// 2 all reach Letal.
int& kx_PlayerClassLoadout::Slot(int slot) {
    switch (slot) {
        case 0:
            return Primary;
        case 1:
            return Secondary;
        case 2:
            return Perks;
        default:
            return Letal;
    }
}
