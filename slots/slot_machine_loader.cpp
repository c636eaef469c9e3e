// Reads the authored machine from JSON and refuses one that cannot be played, with a
// message naming the symbol, line, reel or bet at fault.
#include <fmt/format.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/paths/install_paths.h"
#include "slots/slot_machine_def.h"

namespace Korvo::Slots {

namespace {

using nlohmann::json;

// An integer list written as a number (one entry), a "1,2,3" text or a JSON array.
std::optional<std::vector<int>> readIntList(const json& value) {
    // A bare number becomes a one-entry list. Only JSON integers pass: 3 is accepted, while 3.0 is
    // a float to the library and ends at the nullopt below.
    if (value.is_number_integer()) return std::vector<int>{value.get<int>()};
    if (value.is_string()) return parseIntList(value.get<std::string>());
    if (value.is_array()) {
        std::vector<int> out;
        for (const auto& item : value) {
            // One entry that is not an integer rejects the whole array, so [1, 2.5, 3] gives
            // nullopt rather than a shorter list. An empty array gives an empty list, which the
            // callers then refuse by its count.
            if (!item.is_number_integer()) return std::nullopt;
            out.push_back(item.get<int>());
        }
        return out;
    }
    return std::nullopt;
}

// The list as the author wrote it, for error messages. dump() would put JSON quotes around a
// string, and the messages already add their own.
std::string listText(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Adds one error per fault and reads on, so a single load reports them all; only a missing name
// ends early, because the later messages identify the symbol by it. `reels` must already be within
// the machine's bounds, since it indexes the per-reel arrays.
void readSymbol(const json& entry, size_t index, int reels, SlotMachineDef& machine,
                std::vector<std::string>& errors) {
    Symbol symbol;
    // The order matters: operator[] on a const json object needs the key to exist, so contains()
    // has to come before it.
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        entry["name"].get<std::string>().empty()) {
        errors.push_back(fmt::format("Symbol {} has no name.", index + 1));
        return;
    }
    symbol.name = entry["name"].get<std::string>();
    symbol.prfab = entry.value("prfab", symbol.name);
    // Refers into `symbol`, so it must not be used once the symbol is moved into the machine at
    // the end.
    const std::string& name = symbol.name;

    const std::string typeName = entry.value("type", std::string("Normal"));
    if (auto type = parseSymbolType(typeName)) {
        symbol.type = *type;
    } else {
        errors.push_back(fmt::format("Symbol \"{}\": unknown type \"{}\".", name, typeName));
    }

    // A missing frequency counts as 0 on every reel. That alone is no error; validateMachine
    // complains only if a reel ends up with no weight from any symbol.
    const json frequency = entry.value("frequency", json(0));
    auto weights = readIntList(frequency);
    if (!weights) {
        errors.push_back(
            fmt::format("Symbol \"{}\": frequency \"{}\" is not a list of whole numbers.", name,
                        listText(frequency)));
    } else if (weights->size() == 1 && !frequency.is_array()) {
        // A plain 5 or the text "5" means weight 5 on every reel. The array [5] does not get here:
        // it is taken as a per-reel list and fails the count check below.
        symbol.frequencyPerReel = false;
        symbol.frequency.fill((*weights)[0]);
    } else if (static_cast<int>(weights->size()) != reels) {
        errors.push_back(fmt::format("Symbol \"{}\": {} frequencies for {} reels.", name,
                                     weights->size(), reels));
    } else {
        symbol.frequencyPerReel = true;
        for (int r = 0; r < reels; ++r) symbol.frequency[r] = (*weights)[r];
    }
    // Each reel is checked by itself, so a single frequency of -1 on a five-reel machine gives
    // five messages.
    for (int r = 0; r < reels; ++r) {
        if (symbol.frequency[r] < 0) {
            errors.push_back(fmt::format("Symbol \"{}\": negative weight {} on reel {}.", name,
                                         symbol.frequency[r], r + 1));
        }
    }

    const json reward = entry.value("reward", json("0,0,0,0,0"));
    auto rewards = readIntList(reward);
    if (!rewards) {
        errors.push_back(fmt::format("Symbol \"{}\": reward \"{}\" is not a list of whole numbers.",
                                     name, listText(reward)));
    } else if (static_cast<int>(rewards->size()) != reels) {
        errors.push_back(
            fmt::format("Symbol \"{}\": {} rewards for {} reels.", name, rewards->size(), reels));
    } else {
        // Entry r is the reward for r + 1 reels, which is how the message counts it: a bad third
        // entry is reported "for 3 reels".
        for (int r = 0; r < reels; ++r) {
            symbol.reward[r] = (*rewards)[r];
            if (symbol.reward[r] < 0) {
                errors.push_back(fmt::format("Symbol \"{}\": negative reward {} for {} reels.",
                                             name, symbol.reward[r], r + 1));
            }
        }
    }
    // A symbol with errors is still added, so the checks on the whole machine can run; readMachine
    // hands out no machine once any error is recorded.
    machine.Symbols.push_back(std::move(symbol));
}

// Checks only the form of a line, meaning its row count and colour. Whether each row exists on the
// machine is left to validateMachine.
void readLine(const json& entry, size_t index, int reels, SlotMachineDef& machine,
              std::vector<std::string>& errors) {
    Line line;
    if (!entry.is_object()) {
        errors.push_back(fmt::format("Line {} is not an object.", index + 1));
        return;
    }
    // Missing slots become a JSON null, which readIntList rejects, so the message shows them as
    // "null".
    const json slots = entry.value("slots", json());
    auto rows = readIntList(slots);
    if (!rows) {
        errors.push_back(fmt::format("Line {}: slots \"{}\" is not a list of whole numbers.",
                                     index + 1, listText(slots)));
    } else if (static_cast<int>(rows->size()) != reels) {
        errors.push_back(
            fmt::format("Line {}: {} rows given for {} reels.", index + 1, rows->size(), reels));
    } else {
        for (int r = 0; r < reels; ++r) line.Slots[r] = (*rows)[r];
    }
    const std::string color = entry.value("color", std::string("000000"));
    if (auto parsed = LineColor::fromHex(color)) {
        line.color = *parsed;
    } else {
        errors.push_back(
            fmt::format("Line {}: colour \"{}\" is not six hexadecimal digits.", index + 1, color));
    }
    machine.Lines.push_back(line);
}

}  // namespace

// Works in two stages: the shape first, then everything that is indexed by it. It changes nothing
// and reports all faults of a stage together.
std::vector<std::string> validateMachine(const SlotMachineDef& m) {
    std::vector<std::string> errors;
    if (m.ReelCount < kMinReels || m.ReelCount > kMaxReelCount)
        errors.push_back(fmt::format("The machine has {} reels; it needs {} to {}.", m.ReelCount,
                                     kMinReels, kMaxReelCount));
    if (m.RowCount < kMinRows || m.RowCount > kMaxRows)
        errors.push_back(fmt::format("The machine has {} rows; it needs {} to {}.", m.RowCount,
                                     kMinRows, kMaxRows));
    // The loops below index per-reel arrays up to ReelCount, so they may run only once the count
    // is known to be in range.
    if (!errors.empty()) return errors;

    if (m.Symbols.empty()) errors.push_back("The machine has no symbols.");
    for (int r = 0; r < m.ReelCount; ++r) {
        // Summed in 64 bits so the total cannot wrap before it is compared: two weights of
        // 2000000000 make 4000000000, which is above INT_MAX (2147483647) and is refused.
        int64_t total = 0;
        for (const auto& s : m.Symbols)
            if (s.frequency[r] > 0) total += s.frequency[r];
        if (total == 0)
            errors.push_back(fmt::format("Reel {} is empty: no symbol has a weight on it.", r + 1));
        else if (total > INT_MAX)
            errors.push_back(
                fmt::format("Reel {}: the weights add up to more than {}.", r + 1, INT_MAX));
    }
    // Only a symbol of type Wild meets this need; Wild2X and Wild3X are different types and do not
    // count.
    if (m.GetSymbolIdxByType(SymbolType::WildFC) >= 0 &&
        m.GetSymbolIdxByType(SymbolType::Wild) < 0) {
        errors.push_back(fmt::format(
            "Symbol \"{}\": a full-column wild needs a symbol of type Wild to stand for.",
            m.Symbols[m.GetSymbolIdxByType(SymbolType::WildFC)].name));
    }

    if (m.Lines.empty()) errors.push_back("The machine has no pay lines.");
    for (size_t l = 0; l < m.Lines.size(); ++l) {
        for (int r = 0; r < m.ReelCount; ++r) {
            // Rows count from 0, unlike the reels and lines in the message: with 3 rows, 0 to 2
            // are valid and 3 is refused.
            const int row = m.Lines[l].Slots[r];
            if (row < 0 || row >= m.RowCount)
                errors.push_back(fmt::format("Line {}: row {} on reel {} is outside rows 0 to {}.",
                                             l + 1, row, r + 1, m.RowCount - 1));
        }
    }
    // Skipped when there are no lines, as the message would then ask for a number between 1 and 0.
    // The struct's own default of 0 fails here, so code that builds a machine by hand must set
    // LineMin.
    if (!m.Lines.empty() && (m.LineMin < 1 || m.LineMin > static_cast<int>(m.Lines.size())))
        errors.push_back(fmt::format("The least number of lines ({}) must lie between 1 and {}.",
                                     m.LineMin, m.Lines.size()));

    if (m.BetTable.empty()) errors.push_back("The bet table is empty.");
    for (size_t b = 0; b < m.BetTable.size(); ++b) {
        // Written as a negated comparison so that NaN is refused too; `<= 0` would be false for
        // NaN and let it through.
        if (!(m.BetTable[b] > 0))
            errors.push_back(fmt::format("Bet {} ({}) is not positive.", b + 1, m.BetTable[b]));
    }
    return errors;
}

namespace {

// Fills a local machine and hands it over only if no error was recorded. A field of the wrong kind
// makes the JSON library throw, so this must be called through loadMachine, which catches it.
MachineLoadResult readMachine(const nlohmann::json& doc) {
    MachineLoadResult result;
    auto& errors = result.errors;
    if (!doc.is_object()) {
        errors.push_back("The machine is not a JSON object.");
        return result;
    }
    SlotMachineDef machine;
    {
        machine.name = doc.value("name", std::string());
        machine.ReelCount = doc.value("reels", machine.ReelCount);
        machine.RowCount = doc.value("rows", machine.RowCount);
        machine.LineMin = doc.value("lineMin", 1);
        // A missing rngType falls back to the name of the struct's default generator, which
        // parseRngType then turns back into the same value.
        const std::string rng = doc.value("rngType", std::string(rngTypeName(machine.rngType)));
        if (auto type = parseRngType(rng))
            machine.rngType = *type;
        else
            errors.push_back(fmt::format("Unknown generator \"{}\".", rng));
    }
    // The shape is checked before any entry is read, because readSymbol and readLine index their
    // arrays by the reel count. validateMachine stops after a bad shape, so no misleading "no
    // symbols" message is added here.
    if (machine.ReelCount < kMinReels || machine.ReelCount > kMaxReelCount ||
        machine.RowCount < kMinRows || machine.RowCount > kMaxRows) {
        auto shape = validateMachine(machine);
        errors.insert(errors.end(), shape.begin(), shape.end());
        return result;
    }

    // A missing list reads as an empty one, and validateMachine then reports that the machine has
    // no symbols.
    const json symbols = doc.value("symbols", json::array());
    if (!symbols.is_array())
        errors.push_back("\"symbols\" is not a list.");
    else
        for (size_t i = 0; i < symbols.size(); ++i)
            readSymbol(symbols[i], i, machine.ReelCount, machine, errors);

    const json lines = doc.value("lines", json::array());
    if (!lines.is_array())
        errors.push_back("\"lines\" is not a list.");
    else
        for (size_t i = 0; i < lines.size(); ++i)
            readLine(lines[i], i, machine.ReelCount, machine, errors);

    const json bets = doc.value("betTable", json::array());
    if (!bets.is_array()) {
        errors.push_back("\"betTable\" is not a list.");
    } else {
        for (size_t i = 0; i < bets.size(); ++i) {
            if (!bets[i].is_number()) {
                errors.push_back(
                    fmt::format("Bet {} ({}) is not a number.", i + 1, bets[i].dump()));
            } else {
                machine.BetTable.push_back(bets[i].get<float>());
            }
        }
    }

    // Runs even after earlier errors, so the author sees the faults of single entries and of the
    // whole machine in one go.
    auto rest = validateMachine(machine);
    errors.insert(errors.end(), rest.begin(), rest.end());
    if (errors.empty()) result.machine = std::move(machine);
    return result;
}

}  // namespace

// When an exception ends the reading, the errors gathered so far are lost with readMachine's local
// result, and only the exception's message is returned.
MachineLoadResult loadMachine(const nlohmann::json& doc) {
    try {
        return readMachine(doc);
    } catch (const nlohmann::json::exception& e) {
        // A field of the wrong kind deep inside an entry: still a refusal, not a crash.
        return {std::nullopt, {fmt::format("The machine is malformed: {}", e.what())}};
    }
}

MachineLoadResult loadMachineFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {std::nullopt, {fmt::format("Cannot read the machine file {}.", path)}};
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value. This
    // call is outside loadMachine's try block, so a throw here would reach the caller.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded())
        return {std::nullopt, {fmt::format("The machine file {} is not valid JSON.", path)}};
    return loadMachine(doc);
}

}  // namespace Korvo::Slots

namespace Korvo::Slots {

std::string defaultMachinePath() {
    return (paths::assetsDir() / "slots" / "machine.json").string();
}

}  // namespace Korvo::Slots
