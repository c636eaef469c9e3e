// Text names of the slot machine's enumerations, for the authored machine and reports.
#include "slots/slot_types.h"

#include <array>
#include <utility>

namespace Korvo::Slots {

namespace {
// Both directions of the conversion search this table. A new enumerator needs an entry here and a
// higher count; without one its name is "?" and its text is not recognised.
constexpr std::array<std::pair<SymbolType, std::string_view>, 7> kSymbolTypes{{
    {SymbolType::Normal, "Normal"},
    {SymbolType::Wild, "Wild"},
    {SymbolType::Wild2X, "Wild2X"},
    {SymbolType::Wild3X, "Wild3X"},
    {SymbolType::Scatter, "Scatter"},
    {SymbolType::Bonus, "Bonus"},
    {SymbolType::WildFC, "WildFC"},
}};
constexpr std::array<std::pair<RNGType, std::string_view>, 3> kRngTypes{{
    {RNGType::ZeltRandom, "ZeltRandom"},
    {RNGType::TarnRandom, "TarnRandom"},
    {RNGType::MersenneTwister, "MersenneTwister"},
}};
}  // namespace

std::string_view symbolTypeName(SymbolType type) {
    for (const auto& [t, name] : kSymbolTypes)
        if (t == type) return name;
    return "?";
}

// The match is exact, including case: "Wild" is found, "wild" gives nullopt, which the loader
// reports as an unknown type.
std::optional<SymbolType> parseSymbolType(std::string_view name) {
    for (const auto& [t, n] : kSymbolTypes)
        if (n == name) return t;
    return std::nullopt;
}

// The loader looks up its default generator's name here and parses it back, so that generator must
// stay in the table.
std::string_view rngTypeName(RNGType type) {
    for (const auto& [t, name] : kRngTypes)
        if (t == type) return name;
    return "?";
}

std::optional<RNGType> parseRngType(std::string_view name) {
    for (const auto& [t, n] : kRngTypes)
        if (n == name) return t;
    return std::nullopt;
}

}  // namespace Korvo::Slots
