// One reel symbol as the machine's author describes it: its type, its weight on each reel
// and what it pays.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "slots/slot_types.h"

namespace Korvo::Slots {

// The most reels a machine may have; weights and rewards are stored per reel up to this.
constexpr int kMaxReels = 10;

// Parses "3,0,12" (decimal, commas, optional blanks) into integers; nullopt on any entry
// that is not a whole number.
std::optional<std::vector<int>> parseIntList(std::string_view text);

struct Symbol {
    std::string name = "Noname";
    std::string prfab;  // name of the display template, the symbol's own name by default
    SymbolType type = SymbolType::Normal;
    bool frequencyPerReel = false;
    std::array<int, kMaxReels> frequency{};  // weight of the symbol on reel i
    // Normal: entry n - 1 pays that multiple of the line bet for n matching reels.
    // Scatter: entry n - 1 is the number of free spins for n scatters.
    std::array<int, kMaxReels> reward{};

    Symbol() = default;
    // One weight for every reel.
    Symbol(std::string name, SymbolType type, int frequency, std::string_view rewards);
    // One weight per reel, "w0,w1,...".
    Symbol(std::string name, SymbolType type, std::string_view frequencies,
           std::string_view rewards);

    bool IsWild() const {
        return type == SymbolType::Wild || type == SymbolType::Wild2X || type == SymbolType::Wild3X;
    }
};

}  // namespace Korvo::Slots
