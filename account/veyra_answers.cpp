// Answer readers of the account screens.
#include "account/veyra_answers.h"

#include <charconv>

namespace VeyraAnswers {
namespace {

// Reads the backend's text answers into account records, tickets and figures. Split cuts a body
// into views, Integer and role turn parts into checked values, and the readers copy what they keep
// into strings, because the views point into the body. Readers of a single record return nullopt
// when it is malformed, while Ranking and TicketList drop a bad entry, note it in skipped if
// given, and go on. SignInPairs and Ranking pass their lines through trimLineEnd, so CRLF and LF
// line ends read alike.
std::string_view trimLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Checks the range before the cast, so "4" gives nullopt and not a Status without a name.
std::optional<LoginUserInfo::Status> role(std::string_view text) {
    auto n = Integer(text);
    if (!n || *n < 0 || *n > 3) return std::nullopt;
    return static_cast<LoginUserInfo::Status>(*n);
}

}  // namespace

// Takes the sequence length from the lead byte and gathers six bits from each following byte. For
// E2 82 AC the length is 3 and the value grows from 0x2 over 0x82 to 0x20AC. An empty text is
// valid.
bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is rejected here, before the loop would read
        // past it.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0,
        // which is below 0x80, and is refused as overlong; surrogates and values above 0x10FFFF
        // are refused as well.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Keeps empty parts, so "a||b" gives three and an empty text gives one; callers may therefore use
// the first part unchecked. The separator must not be empty, or the search would never advance.
// The caller's vector is cleared but keeps its capacity, which spares loops an allocation per
// line.
void Split(std::string_view text, std::string_view separator, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(separator, from);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(from));
            return;
        }
        out.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

// The views point into the text, which must outlive the returned vector.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    Split(text, separator, out);
    return out;
}

std::optional<int> Integer(std::string_view text) {
    int v = 0;
    if (text.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing characters and values beyond int are refused: "12x" and "3000000000" both give
    // nullopt, never a partial or clipped number.
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::map<std::string, std::string>> SignInPairs(std::string_view body) {
    if (!IsUtf8(body)) return std::nullopt;
    auto eol = body.find('\n');
    // Without a line break the whole body counts as the first line; if it holds "success", the
    // result is an empty map and not nullopt.
    if (body.substr(0, eol).find("success") == std::string_view::npos) return std::nullopt;
    std::map<std::string, std::string> pairs;
    // Each round removes the line before eol and looks for the next break, so a last line without
    // a break is still read before the loop ends.
    while (eol != std::string_view::npos) {
        body.remove_prefix(eol + 1);
        eol = body.find('\n');
        const std::string_view line = trimLineEnd(body.substr(0, eol));
        const auto bar = line.find('|');
        if (line.empty() || bar == std::string_view::npos) continue;
        // Only the first bar separates, so "meta|a|b" stores "a|b" under "meta". When a key
        // repeats, the later line wins.
        pairs.insert_or_assign(std::string(line.substr(0, bar)), std::string(line.substr(bar + 1)));
    }
    return pairs;
}

std::string Redacted(std::string_view body) {
    std::string out;
    for (std::string_view line : Split(body, "\n")) {
        if (line.starts_with("session|") || line.starts_with("roomticket|")) continue;
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::optional<LoginUserInfo> Lookup(std::string_view body, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<LoginUserInfo> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!IsUtf8(body)) return fail("The look-up answer is not UTF-8 text.");
    const auto p = Split(body, "|");
    // An answer without "success" in its first part is taken as the backend's own message and
    // handed on whole as the error.
    if (p[0].find("success") == std::string_view::npos) return fail(std::string(body));
    if (p.size() < 10)
        return fail("A look-up answer needs 10 parts, got " + std::to_string(p.size()) + ".");
    LoginUserInfo u;
    auto kills = Integer(p[2]), deaths = Integer(p[3]), score = Integer(p[4]);
    auto playtime = Integer(p[7]), id = Integer(p[9]);
    auto status = role(p[6]);
    // Coins are optional: ten parts give 0, but an eleventh part that is present must be a number,
    // so an empty one fails the look-up.
    std::optional<int> coins = p.size() > 10 ? Integer(p[10]) : std::optional<int>(0);
    if (!kills || !deaths || !score || !playtime || !id || !status || !coins)
        return fail("A look-up answer holds a malformed number: " + std::string(body));
    u.LoginName = p[1];
    u.Kills = *kills;
    u.Deaths = *deaths;
    u.Score = *score;
    u.IP = p[5];
    u.UserStatus = *status;
    u.PlayTime = *playtime;
    u.NickName = p[8];
    u.ID = *id;
    u.Coins = *coins;
    if (p.size() > 11) u.SetUserDate(std::string(p[11]));
    return u;
}

void Ranking(std::string_view body, std::vector<LoginUserInfo>& out,
             std::vector<std::string>* skipped) {
    out.clear();
    std::vector<std::string_view> f;
    for (std::string_view line : Split(body, "\n")) {
        line = trimLineEnd(line);
        if (line.empty()) continue;
        Split(line, "|", f);
        std::optional<int> kills, deaths, score;
        std::optional<LoginUserInfo::Status> status;
        // A line with fewer than six fields leaves the values empty, so it ends in the same skip
        // as a malformed number.
        if (f.size() >= 6)
            kills = Integer(f[2]), deaths = Integer(f[3]), score = Integer(f[4]),
            status = role(f[5]);
        if (!kills || !deaths || !score || !status) {
            if (skipped) skipped->push_back("Ranking line skipped: " + std::string(line));
            continue;
        }
        LoginUserInfo& u = out.emplace_back();
        u.LoginName = f[0];
        u.NickName = f[1];
        u.Kills = *kills;
        u.Deaths = *deaths;
        u.Score = *score;
        u.UserStatus = *status;
    }
}

std::optional<Figures> DataBaseFigures(std::string_view body, std::string* error) {
    const auto p = Split(body, "|");
    // The size is tested first, because reading p[4] of a shorter answer would go out of bounds.
    std::optional<int> minutes = p.size() >= 5 ? Integer(p[4]) : std::nullopt;
    if (!IsUtf8(body) || p.size() < 5 || !minutes) {
        if (error) *error = "Malformed figures answer: " + std::string(body);
        return std::nullopt;
    }
    return Figures{std::string(p[1]), std::string(p[2]), std::string(p[3]), *minutes};
}

std::optional<OwnTicket> PlayerTicket(std::string_view body, std::string* error) {
    const auto p = Split(body, "|");
    // Here error stays untouched, which lets a caller tell an answer without a reply part from a
    // malformed one.
    if (p[0].find("reply") == std::string_view::npos) return std::nullopt;
    // An id exists only when there are at least four parts, so the test below also covers the
    // reads of p[1] and p[2].
    std::optional<int> id = p.size() >= 4 ? Integer(p[3]) : std::nullopt;
    if (!IsUtf8(body) || !id) {
        if (error) *error = "Malformed ticket answer: " + std::string(body);
        return std::nullopt;
    }
    return OwnTicket{std::string(p[1]), std::string(p[2]), *id};
}

std::vector<Ticket> TicketList(std::string_view body, std::vector<std::string>* skipped) {
    std::vector<Ticket> out;
    if (!IsUtf8(body)) {
        if (skipped) skipped->push_back("The ticket list is not UTF-8 text.");
        return out;
    }
    std::vector<std::string_view> f;
    for (std::string_view part : Split(body, "&&")) {
        // Pieces of up to two characters are passed over without a note, such as the empty one
        // after a closing "&&".
        if (part.size() <= 2) continue;
        Split(part, "|", f);
        // The id is at index 3, but five fields are required because the user at index 4 is read
        // below.
        std::optional<int> id = f.size() >= 5 ? Integer(f[3]) : std::nullopt;
        if (!id) {
            if (skipped) skipped->push_back("Ticket skipped: " + std::string(part));
            continue;
        }
        Ticket& t = out.emplace_back();
        t.Title = f[0];
        t.Message = f[1];
        t.Reply = f[2];
        t.ID = *id;
        t.User = f[4];
    }
    return out;
}

}  // namespace VeyraAnswers
