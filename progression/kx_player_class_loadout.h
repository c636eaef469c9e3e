// kx_PlayerClassLoadout: one class's four weapon ids and their text form
// "Primary&Secondary&Perks&Letal" (stored on the device and, joined by "," for the four
// classes, in the account). Reading checks every piece: a text that is not four integers
// reads as nothing, and the caller keeps its default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/asset_reader.h"

struct kx_GunInfo;

class kx_PlayerClassLoadout {
  public:
    int Primary = 0;
    int Secondary = 0;
    int Perks = 0;  // the knife slot
    int Letal = 0;  // the grenade slot

    std::string ToString() const;
    // The four integers of "a&b&c&d"; none when the text is anything else.
    static std::optional<kx_PlayerClassLoadout> FromString(std::string_view str);
    // Piece `slot` of the "," separated account string, read the same way; none when the
    // piece is missing or malformed.
    static std::optional<kx_PlayerClassLoadout> FromString(std::string_view str, int slot);

    const kx_GunInfo& GetPrimaryGunInfo() const;
    const kx_GunInfo& GetSecondaryGunInfo() const;
    const kx_GunInfo& GetPerksGunInfo() const;
    const kx_GunInfo& GetLetalGunInfo() const;

    // The id of a customisation slot: 0 Primary, 1 Secondary, 2 Perks, 3 Letal.
    int& Slot(int slot);
    int Slot(int slot) const { return const_cast<kx_PlayerClassLoadout*>(this)->Slot(slot); }

    friend bool operator==(const kx_PlayerClassLoadout&, const kx_PlayerClassLoadout&) = default;

    void readFrom(const AssetReader& r) {
        r.field("Primary", Primary);
        r.field("Secondary", Secondary);
        r.field("Perks", Perks);
        r.field("Letal", Letal);
    }
};
