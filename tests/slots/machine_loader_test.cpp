// Loading the authored machine: the shipped one loads, and a machine that cannot be
// played is refused with a message naming the symbol, line, reel or bet.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "slots/slot_machine_def.h"

using namespace Korvo::Slots;
using nlohmann::json;

namespace {

// Feeds JSON machines to the loader and checks either the machine it returns or the messages it
// gives instead. The small valid document is the base for both: one test reads its fields back,
// another breaks it in one way per case and looks for the matching message. The last two tests go
// through files, a missing one and the authored machine. Its lists are written both as
// comma-separated strings and as JSON arrays, so both spellings are covered.
json smallMachine() {
    return json::parse(R"({
      "name": "small", "reels": 3, "rows": 3, "lineMin": 1, "rngType": "TarnRandom",
      "betTable": [1, 2.5],
      "symbols": [
        {"name": "Cherry", "type": "Normal", "frequency": "5", "reward": "0,2,10"},
        {"name": "Star", "type": "Wild", "frequency": "0,3,3", "reward": "0,0,0"},
        {"name": "Coin", "type": "Scatter", "frequency": [1, 1, 1], "reward": [0, 0, 5]}
      ],
      "lines": [{"slots": "1,1,1", "color": "FF8000"}, {"slots": [0, 1, 2], "color": "00ff00"}]
    })");
}

TEST(MachineLoader, ReadsEveryField) {
    auto loaded = loadMachine(smallMachine());
    // Stops before the machine is dereferenced and prints the first message, if there is one, to
    // show why loading failed.
    ASSERT_TRUE(loaded.machine) << (loaded.errors.empty() ? "" : loaded.errors[0]);
    const auto& m = *loaded.machine;
    EXPECT_EQ(m.ReelCount, 3);
    EXPECT_EQ(m.rngType, RNGType::TarnRandom);
    ASSERT_EQ(m.Symbols.size(), 3u);
    // A single weight applies to all reels: "5" gives 5 on reel 3 as well, and the per-reel flag
    // stays off. Star's "0,3,3" turns it on.
    EXPECT_FALSE(m.Symbols[0].frequencyPerReel);
    EXPECT_EQ(m.Symbols[0].frequency[2], 5);
    EXPECT_EQ(m.Symbols[0].reward[1], 2);
    // The document gives Cherry no prfab, so the field takes the symbol's name.
    EXPECT_EQ(m.Symbols[0].prfab, "Cherry");
    EXPECT_TRUE(m.Symbols[1].frequencyPerReel);
    EXPECT_EQ(m.Symbols[1].frequency[0], 0);
    EXPECT_TRUE(m.Symbols[1].IsWild());
    EXPECT_EQ(m.Symbols[2].reward[2], 5);
    EXPECT_EQ(m.Lines[1].Slots[2], 2);
    // The colour is read as hex pairs scaled to 0 to 1: the middle pair of FF8000 is 80, which is
    // 128 of 255.
    EXPECT_FLOAT_EQ(m.Lines[0].color.g, 128.f / 255.f);
    EXPECT_FLOAT_EQ(m.BetTable[1], 2.5f);
    EXPECT_EQ(m.GetSymbolIdxByType(SymbolType::Scatter), 2);
    // A type that no symbol has gives -1, so callers must check the index before using it.
    EXPECT_EQ(m.GetSymbolIdxByType(SymbolType::Wild3X), -1);
}

// One way to break the valid document: a label for failure output, the change to make, and the
// text the loader must then report.
struct BadCase {
    const char* what;
    std::function<void(json&)> spoil;
    const char* message;  // a part of the expected message
};

TEST(MachineLoader, RefusesMachinesThatCannotBePlayed) {
    const BadCase cases[] = {
        {"empty reel",
         [](json& m) {
             // Star already has weight 0 on reel 1, so Cherry and Coin must both drop to 0 there
             // before the reel's sum is zero.
             m["symbols"][0]["frequency"] = "0,5,5";
             m["symbols"][2]["frequency"] = "0,1,1";
         },
         "Reel 1 is empty"},
        {"line outside the rows", [](json& m) { m["lines"][1]["slots"] = "0,3,1"; },
         "Line 2: row 3 on reel 2 is outside rows 0 to 2"},
        {"negative row", [](json& m) { m["lines"][0]["slots"] = "-1,1,1"; }, "Line 1: row -1"},
        {"line too short", [](json& m) { m["lines"][0]["slots"] = "1,1"; },
         "Line 1: 2 rows given for 3 reels"},
        {"reward list too short", [](json& m) { m["symbols"][0]["reward"] = "0,2"; },
         "Symbol \"Cherry\": 2 rewards for 3 reels"},
        {"reward list too long", [](json& m) { m["symbols"][2]["reward"] = "0,0,5,9"; },
         "Symbol \"Coin\": 4 rewards for 3 reels"},
        {"frequency list of the wrong length",
         [](json& m) { m["symbols"][1]["frequency"] = "1,2"; },
         "Symbol \"Star\": 2 frequencies for 3 reels"},
        {"not a number", [](json& m) { m["symbols"][0]["reward"] = "0,two,10"; },
         "Symbol \"Cherry\": reward \"0,two,10\" is not a list of whole numbers"},
        {"negative weight", [](json& m) { m["symbols"][0]["frequency"] = "5,-1,5"; },
         "Symbol \"Cherry\": negative weight -1 on reel 2"},
        {"unknown type", [](json& m) { m["symbols"][1]["type"] = "Joker"; },
         "Symbol \"Star\": unknown type \"Joker\""},
        {"zero bet", [](json& m) { m["betTable"][1] = 0; }, "Bet 2 (0) is not positive"},
        {"negative bet", [](json& m) { m["betTable"][0] = -5; }, "Bet 1 (-5) is not positive"},
        {"empty bet table", [](json& m) { m["betTable"] = json::array(); },
         "The bet table is empty"},
        {"bad colour", [](json& m) { m["lines"][0]["color"] = "12345G"; },
         "Line 1: colour \"12345G\""},
        {"too many reels", [](json& m) { m["reels"] = 11; }, "11 reels"},
        {"too few rows", [](json& m) { m["rows"] = 2; }, "2 rows"},
        {"no lines", [](json& m) { m["lines"] = json::array(); }, "no pay lines"},
        {"least lines zero", [](json& m) { m["lineMin"] = 0; }, "least number of lines (0)"},
        {"full-column wild without wild", [](json& m) { m["symbols"][1]["type"] = "WildFC"; },
         "Symbol \"Star\": a full-column wild needs a symbol of type Wild"},
        {"field of the wrong kind", [](json& m) { m["symbols"][0]["prfab"] = 5; }, "malformed"},
        {"unknown generator", [](json& m) { m["rngType"] = "Dice"; }, "Unknown generator \"Dice\""},
    };
    for (const auto& c : cases) {
        // Parsed afresh for each case, so that one case's damage does not carry over into the
        // next.
        json doc = smallMachine();
        c.spoil(doc);
        auto loaded = loadMachine(doc);
        EXPECT_FALSE(loaded.machine) << c.what;
        bool found = false;
        for (const auto& e : loaded.errors) found = found || e.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": got "
                           << (loaded.errors.empty() ? "no message" : loaded.errors[0]);
    }
}

TEST(MachineLoader, UnreadableFilesAreRefusedByName) {
    auto missing = loadMachineFile("/nonexistent/machine.json");
    EXPECT_FALSE(missing.machine);
    // Exactly one message is expected, and the check guards the access to errors[0] below.
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_NE(missing.errors[0].find("/nonexistent/machine.json"), std::string::npos);
}

// Ties the authored file to five reels, three rows and 25 lines; a change to its shape has to be
// made here too. Loading it also runs the loader's checks on the real data.
TEST(MachineLoader, TheAuthoredMachineLoads) {
    auto loaded = loadMachineFile(defaultMachinePath());
    ASSERT_TRUE(loaded.machine) << (loaded.errors.empty() ? "" : loaded.errors[0]);
    EXPECT_EQ(loaded.machine->ReelCount, 5);
    EXPECT_EQ(loaded.machine->RowCount, 3);
    EXPECT_EQ(loaded.machine->Lines.size(), 25u);
}

}  // namespace
