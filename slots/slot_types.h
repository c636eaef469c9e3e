// The slot machine's enumerations. Their numeric values appear in the authored machine
// and in the splash flags, so they are fixed.
#pragma once

#include <optional>
#include <string_view>

namespace Korvo::Slots {

enum class SymbolType {
    Normal = 0,
    Wild = 1,
    Wild2X = 2,
    Wild3X = 3,
    Scatter = 4,
    Bonus = 5,
    WildFC = 6
};
enum class SlotReturnCode { Success = 0, InSpin = 1, NoGold = 2 };
enum class RNGType { ZeltRandom = 0, TarnRandom = 1, MersenneTwister = 2 };
enum class SplashType {
    None = -1,
    FiveInRow = 0,
    BigWin = 1,
    Line = 2,
    FreeSpin = 3,
    FreeSpinEnd = 4,
    Max = 5
};
enum class CardType { Clover = 0, Heart = 1, Spade = 2, Diamond = 3 };
enum class MsgType { None = -1, Ok = 0, OkCancel = 1, Max = 2 };

// Names as the authored machine writes them ("Normal", "Wild2X", ...).
std::string_view symbolTypeName(SymbolType type);
std::optional<SymbolType> parseSymbolType(std::string_view name);
std::string_view rngTypeName(RNGType type);
std::optional<RNGType> parseRngType(std::string_view name);

}  // namespace Korvo::Slots
