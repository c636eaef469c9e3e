// Writing and reading the bot manager's tables.
#include "bots/bot_tables.h"

#include <charconv>

namespace bot_tables {

namespace {

// Converts the bot manager's tables and two short messages to text and back. The writers join
// fields with ',' and end records with '|'; the readers cut the text with forEachPiece, then
// splitFields, and turn numbers into ints through ParseInt. A table piece that does not fit is
// skipped, counted and passed to note, while a short message that does not fit yields nullopt.
// Names are written as they are, so the separators must not occur in table names.
void appendInt(std::string& out, int v) {
    char buf[16];
    // The longest int, -2147483648, takes 11 characters, so 16 are enough and the error code can
    // be ignored.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

// Splits `text` at `sep` into at most `max` fields; false when there are more.
template <std::size_t N>
bool splitFields(std::string_view text, char sep, std::string_view (&fields)[N],
                 std::size_t& count) {
    count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        // Tested before storing, so one field too many is refused rather than written past the
        // array: "a,b,c" with N = 2 fails at "c". Too few fields still return true, which is why
        // callers also check the count.
        if (count == N) return false;
        fields[count++] = text.substr(start, at == std::string_view::npos ? at : at - start);
        if (at == std::string_view::npos) return true;
        start = at + 1;
    }
}

// Calls fn(piece, index) for every piece of `text` between bars, empty ones included.
template <class F>
void forEachPiece(std::string_view text, F fn) {
    std::size_t index = 0;
    // The bound is <= so that the empty piece after a final bar is visited too: "a|b|" gives "a",
    // "b" and "" with indexes 0, 1 and 2. Setting start to size + 1 after the last piece ends the
    // loop.
    for (std::size_t start = 0; start <= text.size(); ++index) {
        const std::size_t bar = text.find('|', start);
        fn(text.substr(start, bar == std::string_view::npos ? bar : bar - start), index);
        start = bar == std::string_view::npos ? text.size() + 1 : bar + 1;
    }
}

void note(std::vector<std::string>* problems, std::string what) {
    if (problems) problems->push_back(std::move(what));
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) {
    int v = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end must be the end of the
    // text: "12x" is refused. A number too large for int sets ec and is refused too.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

void WriteStats(const std::vector<BotsStats>& stats, std::string& out) {
    out.clear();
    for (const BotsStats& s : stats) {
        out += s.Name;
        out += ',';
        appendInt(out, s.Kills);
        out += ',';
        appendInt(out, s.Deaths);
        out += ',';
        appendInt(out, s.Score);
        out += ',';
        appendInt(out, static_cast<int>(s.Team));
        out += ',';
        appendInt(out, s.ViewID);
        out += '|';
    }
}

int ReadStats(std::string_view data, std::vector<BotsStats>& out,
              std::vector<std::string>* problems) {
    std::size_t used = 0;
    int skipped = 0;
    forEachPiece(data, [&](std::string_view piece, std::size_t) {
        // The bar that ends the last record leaves an empty piece behind it, which is not an error
        // and is not counted.
        if (piece.empty()) return;
        std::string_view f[6];
        std::size_t n = 0;
        const bool fits = splitFields(piece, ',', f, n) && n == 6;
        const auto kills = fits ? ParseInt(f[1]) : std::nullopt;
        const auto deaths = fits ? ParseInt(f[2]) : std::nullopt;
        const auto score = fits ? ParseInt(f[3]) : std::nullopt;
        const auto team = fits ? ParseInt(f[4]) : std::nullopt;
        const auto view = fits ? ParseInt(f[5]) : std::nullopt;
        // The optionals are tested before *team is read, and the range test keeps the later cast
        // to Team within its known values.
        if (!fits || f[0].empty() || !kills || !deaths || !score || !team || !view || *team < 0 ||
            *team > static_cast<int>(Team::All)) {
            ++skipped;
            note(problems,
                 "a bot statistics piece does not fit (name,kills,deaths,score,team,"
                 "view): \"" +
                     std::string(piece) + "\"");
            return;
        }
        // Existing records are overwritten in place so their strings keep their buffers; the list
        // grows only when the data holds more records than before.
        if (used == out.size()) out.emplace_back();
        BotsStats& s = out[used++];
        s.Name.assign(f[0]);
        s.Kills = *kills;
        s.Deaths = *deaths;
        s.Score = *score;
        s.Team = static_cast<Team>(*team);
        s.ViewID = *view;
    });
    // Drops records left from a longer earlier table; with no valid piece the list becomes empty.
    out.resize(used);
    return skipped;
}

void WriteSlots(const std::vector<PlayersSlots>& team1, const std::vector<PlayersSlots>& team2,
                bool teamMode, std::string& out) {
    out.clear();
    const auto write = [&out](const std::vector<PlayersSlots>& slots) {
        for (const PlayersSlots& s : slots) {
            out += s.Player;
            out += ',';
            out += s.Bot;
            out += '|';
        }
    };
    write(team1);
    // Written even without team mode, because ReadSlots finds the end of the first team's slots by
    // it.
    out += '&';
    if (teamMode) write(team2);
}

namespace {
int readHalf(std::string_view half, std::vector<PlayersSlots>& slots, int team,
             std::vector<std::string>* problems) {
    int skipped = 0;
    forEachPiece(half, [&](std::string_view piece, std::size_t i) {
        // An empty piece changes nothing, but its index still counts, so later pieces keep their
        // slot positions. A slot held by nobody is written as ",|"; its piece "," is not empty and
        // clears both names of the slot.
        if (piece.empty()) return;
        std::string_view f[2];
        std::size_t n = 0;
        if (!splitFields(piece, ',', f, n) || n != 2) {
            ++skipped;
            note(problems, "a team " + std::to_string(team) +
                               " slot piece does not fit (player,bot): \"" + std::string(piece) +
                               "\"");
            return;
        }
        if (i >= slots.size()) {
            ++skipped;
            note(problems, "team " + std::to_string(team) + " has " + std::to_string(slots.size()) +
                               " slots; slot " + std::to_string(i) + " was ignored");
            return;
        }
        slots[i].Player.assign(f[0]);
        slots[i].Bot.assign(f[1]);
    });
    return skipped;
}
}  // namespace

int ReadSlots(std::string_view data, std::vector<PlayersSlots>& team1,
              std::vector<PlayersSlots>& team2, bool teamMode, std::vector<std::string>* problems) {
    const std::size_t amp = data.find('&');
    if (amp == std::string_view::npos) note(problems, "the slot tables have no \"&\"");
    // Without "&", amp is npos and substr takes the whole text, so everything is read as team 1
    // and team 2 stays as it was. Slots that the text does not reach keep their old contents.
    int skipped = readHalf(data.substr(0, amp), team1, 1, problems);
    if (teamMode && amp != std::string_view::npos)
        skipped += readHalf(data.substr(amp + 1), team2, 2, problems);
    return skipped;
}

std::string WriteSlotTaken(int team, std::string_view nickname) {
    std::string out = std::to_string(team);
    out += '|';
    out += nickname;
    return out;
}

std::optional<SlotTaken> ReadSlotTaken(std::string_view data) {
    const std::size_t bar = data.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const auto team = ParseInt(data.substr(0, bar));
    if (!team) return std::nullopt;
    // The nickname is a view into data, so the caller must keep that text alive while using it.
    return SlotTaken{*team, data.substr(bar + 1)};
}

std::string WriteBotJoined(int team, std::string_view bot, int viewId) {
    std::string out = std::to_string(team);
    out += '|';
    out += bot;
    out += '|';
    out += std::to_string(viewId);
    return out;
}

std::optional<BotJoined> ReadBotJoined(std::string_view data) {
    const std::size_t first = data.find('|');
    // Searching from both ends lets the name itself contain bars: "2|a|b|1001" gives team 2, bot
    // "a|b" and view 1001. A single bar makes last equal first and is refused.
    const std::size_t last = data.rfind('|');
    if (first == std::string_view::npos || last == first) return std::nullopt;
    const auto team = ParseInt(data.substr(0, first));
    const auto view = ParseInt(data.substr(last + 1));
    const std::string_view bot = data.substr(first + 1, last - first - 1);
    if (!team || !view || bot.empty()) return std::nullopt;
    return BotJoined{*team, bot, *view};
}

}  // namespace bot_tables
