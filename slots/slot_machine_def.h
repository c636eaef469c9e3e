// The authored machine: its symbols, pay lines, bet table and shape, as loaded and
// checked from the machine asset.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "slots/line.h"
#include "slots/slot_types.h"
#include "slots/symbol.h"

namespace Korvo::Slots {

struct SlotMachineDef {
    std::string name;
    int ReelCount = 5;
    int RowCount = 3;
    std::vector<Symbol> Symbols;
    std::vector<Line> Lines;
    std::vector<float> BetTable;  // bets per line
    int LineMin = 0;
    RNGType rngType = RNGType::ZeltRandom;

    // First symbol of that type, -1 when the machine has none.
    int GetSymbolIdxByType(SymbolType type) const {
        for (size_t i = 0; i < Symbols.size(); ++i)
            if (Symbols[i].type == type) return static_cast<int>(i);
        return -1;
    }
};

// The editor's bounds on a machine's shape.
constexpr int kMinReels = 3, kMaxReelCount = kMaxReels, kMinRows = 3, kMaxRows = 7;

struct MachineLoadResult {
    std::optional<SlotMachineDef> machine;  // none when any check failed
    std::vector<std::string> errors;        // one line each, naming the symbol, line, reel or bet
};

// Builds and checks a machine from its JSON form. Reels, lines and bets are numbered
// from 1 in messages, as the player sees them.
MachineLoadResult loadMachine(const nlohmann::json& doc);
// Reads the file first; an unreadable or malformed file is one error naming the file.
MachineLoadResult loadMachineFile(const std::string& path);

// Every error the machine has, empty when it is playable (used by the loader and by
// code that builds machines by hand).
std::vector<std::string> validateMachine(const SlotMachineDef& machine);

}  // namespace Korvo::Slots

namespace Korvo::Slots {
// Where the authored machine lives in a source checkout ("<repo>/assets/slots/machine.json").
std::string defaultMachinePath();
}  // namespace Korvo::Slots
