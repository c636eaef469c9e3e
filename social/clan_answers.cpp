// The clan answers, read with their bounds checked.
#include "social/clan_answers.h"

#include "platform/engine/log.h"

namespace Korvo::Addon::Clan {

namespace {

// Turns the clan script's separated text into structs. Each reader splits the body into views,
// checks the part count before indexing, and copies what it keeps into strings, so results outlive
// the body. Answers about a single clan fail as a whole on a bad number, while list readers drop
// just the bad entry and go on. Where a "yes" is needed, it may stand anywhere in the first part;
// without it the reader returns nullopt and logs nothing.
bool startsYes(std::string_view part) { return part.find("yes") != std::string_view::npos; }

void shortAnswer(std::string_view what, std::size_t want, std::size_t got, std::string_view body) {
    engine::Log::Warning(std::string(what) + ": the answer has " + std::to_string(got) +
                         " parts, " + std::to_string(want) +
                         " expected: " + std::string(body.substr(0, 120)));
}

bool number(std::string_view what, std::string_view field, int& out) {
    if (ParseClanInt(field, out)) return true;
    engine::Log::Warning(std::string(what) + ": not a number: " + std::string(field.substr(0, 40)));
    return false;
}

}  // namespace

// The parts are views into `text`, which must outlive them. There is at least one part, even for
// empty text, and "a||b" gives "a", "" and "b".
std::vector<std::string_view> SplitClanAnswer(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<std::vector<TopClanEntry>> ReadTopClans(std::string_view body) {
    std::vector<TopClanEntry> out;
    auto lines = SplitClanAnswer(body, '\n');
    // No clans is a success with an empty list, not nullopt.
    if (!lines.empty() && lines.front().find("empty") != std::string_view::npos) return out;
    for (std::string_view line : lines) {
        // With CRLF line ends the '\r' would stay on the last field, the member count, and get
        // into its number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines without a separator, such as the empty one after a final line break, are passed
        // over without a warning.
        if (line.find('|') == std::string_view::npos) continue;
        auto f = SplitClanAnswer(line, '|');
        TopClanEntry e;
        if (f.size() < 3) {
            shortAnswer("Top clans", 3, f.size(), line);
            continue;
        }
        if (!number("Top clans", f[1], e.score) || !number("Top clans", f[2], e.members)) continue;
        e.name = std::string(f[0]);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<kx_ClanInfo> ReadOwnClan(std::string_view body, int clanId) {
    auto p = SplitClanAnswer(body, '|');
    if (p.empty() || !startsYes(p[0])) return std::nullopt;
    if (p.size() < 8) {
        shortAnswer("Own clan", 8, p.size(), body);
        return std::nullopt;
    }
    kx_ClanInfo c;
    // The answer does not carry the id, so it comes from the caller.
    c.ID = clanId;
    c.Name = std::string(p[1]);
    c.Date = std::string(p[2]);
    c.SourceMembers = std::string(p[3]);
    c.Members = ParseMembers(p[3]);
    c.ClanJoinRequests = ParseIdList(p[4]);
    // A bad score or malformed settings reject the whole clan, so the caller never gets a
    // half-filled record.
    if (!number("Own clan", p[5], c.Score)) return std::nullopt;
    if (!ParseSettings(p[6], c.AllCanInvite, c.isPublic)) {
        engine::Log::Warning("Own clan: malformed settings: " + std::string(p[6]));
        return std::nullopt;
    }
    c.Description = std::string(p[7]);
    return c;
}

std::vector<MemberName> ReadMemberNames(std::string_view body) {
    std::vector<MemberName> out;
    // Here the whole body has to be "empty", unlike the looser search in ReadTopClans.
    if (body == "empty") return out;
    for (std::string_view entry : SplitClanAnswer(body, '-')) {
        // A trailing "-" leaves an empty last entry, which is no error: "12|a-15|b-" gives two
        // members.
        if (entry.empty()) continue;
        auto f = SplitClanAnswer(entry, '|');
        MemberName m;
        if (f.size() < 2 || !ParseClanInt(f[0], m.id)) {
            engine::Log::Warning("corrupted member data: " + std::string(entry.substr(0, 80)));
            continue;
        }
        m.name = std::string(f[1]);
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<int> ReadCreated(std::string_view body) {
    if (body.find("done") == std::string_view::npos) return std::nullopt;
    auto p = SplitClanAnswer(body, '|');
    int id = 0;
    if (p.size() < 2) {
        shortAnswer("Clan creation", 2, p.size(), body);
        return std::nullopt;
    }
    // "done|42" gives 42; a "done" without a number after the separator is a failure.
    if (!number("Clan creation", p[1], id)) return std::nullopt;
    return id;
}

std::optional<ClanBasicInfo> ReadBasicInfo(std::string_view body) {
    auto p = SplitClanAnswer(body, '|');
    if (p.empty() || !startsYes(p[0])) return std::nullopt;
    if (p.size() < 3) {
        shortAnswer("Clan basic info", 3, p.size(), body);
        return std::nullopt;
    }
    return ClanBasicInfo{std::string(p[1]), std::string(p[2])};
}

std::optional<std::vector<RequestName>> ReadRequestNames(std::string_view body) {
    auto p = SplitClanAnswer(body, '|');
    if (p.empty() || !startsYes(p[0])) return std::nullopt;
    std::vector<RequestName> out;
    // Part 0 is the "yes", so entries start at 1: "yes|a,12|b,15" gives two requests, and a bare
    // "yes" an empty list.
    for (std::size_t i = 1; i < p.size(); ++i) {
        auto f = SplitClanAnswer(p[i], ',');
        RequestName r;
        if (f.size() < 2) {
            shortAnswer("Join request", 2, f.size(), p[i]);
            continue;
        }
        if (!number("Join request", f[1], r.id)) continue;
        r.name = std::string(f[0]);
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<kx_ClanInfo> ReadSearch(std::string_view body, std::string_view name) {
    auto p = SplitClanAnswer(body, '|');
    if (p.empty() || !startsYes(p[0])) return std::nullopt;
    if (p.size() < 7) {
        shortAnswer("Clan search", 7, p.size(), body);
        return std::nullopt;
    }
    kx_ClanInfo c;
    c.Name = std::string(name);
    // The order differs from ReadOwnClan: the id comes first, and the description stands before
    // the settings. No join requests are sent here, so ClanJoinRequests keeps its default.
    if (!number("Clan search", p[1], c.ID)) return std::nullopt;
    c.Date = std::string(p[2]);
    c.SourceMembers = std::string(p[3]);
    c.Members = ParseMembers(p[3]);
    if (!number("Clan search", p[4], c.Score)) return std::nullopt;
    c.Description = std::string(p[5]);
    if (!ParseSettings(p[6], c.AllCanInvite, c.isPublic)) {
        engine::Log::Warning("Clan search: malformed settings: " + std::string(p[6]));
        return std::nullopt;
    }
    return c;
}

std::optional<std::vector<InvitationEntry>> ReadInvitations(std::string_view body) {
    auto p = SplitClanAnswer(body, '|');
    if (p.empty() || !startsYes(p[0])) return std::nullopt;
    std::vector<InvitationEntry> out;
    for (std::size_t i = 1; i < p.size(); ++i) {
        auto f = SplitClanAnswer(p[i], ',');
        InvitationEntry e;
        if (f.size() < 3) {
            shortAnswer("Clan invitation", 3, f.size(), p[i]);
            continue;
        }
        // The id is the last of the three fields here, whereas a join request has it second.
        if (!number("Clan invitation", f[1], e.score) || !number("Clan invitation", f[2], e.id))
            continue;
        e.name = std::string(f[0]);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace Korvo::Addon::Clan
