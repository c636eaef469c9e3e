// Readers of the answers the sign-in, staff, ranking and support screens receive. Each
// reader checks the shape of a whole record before it fills anything, so a short or
// malformed answer is reported and skipped, never half read. Readers take the answer text
// and return records; the screens decide what to show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/login_user_info.h"
#include "account/ticket.h"

namespace VeyraAnswers {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text);
// Every piece between separators, empty ones included ("a||b" at "|" gives "a", "", "b").
void Split(std::string_view text, std::string_view separator, std::vector<std::string_view>& out);
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);
// A strict decimal integer.
std::optional<int> Integer(std::string_view text);

// The sign-in answer: a first line containing "success", then "key|value" lines, each
// split at its first "|" only. Lines without "|" are skipped; nullopt without the success
// line or when the text is not UTF-8.
std::optional<std::map<std::string, std::string>> SignInPairs(std::string_view body);

// The answer without its secret lines ("session|..." and "roomticket|..."), for logs.
std::string Redacted(std::string_view body);

// The staff look-up "success|login|kills|deaths|score|ip|role|playtime|nick|id[|coins[|date]]":
// at least 10 parts, numbers strict.
std::optional<LoginUserInfo> Lookup(std::string_view body, std::string* error);

// The ranking "login|nick|kills|deaths|score|role" lines, in rank order; lines with fewer
// than 6 fields or a malformed number are left out, each with a reason in `skipped`.
void Ranking(std::string_view body, std::vector<LoginUserInfo>& out,
             std::vector<std::string>* skipped);

// The backend figures "success|players|recent|banned|playtime minutes".
struct Figures {
    std::string Players;
    std::string LastPlayers;
    std::string BannedPlayers;
    int PlayTimeMinutes = 0;
};
std::optional<Figures> DataBaseFigures(std::string_view body, std::string* error);

// The player's open ticket "reply|message|reply text|id".
struct OwnTicket {
    std::string Message;
    std::string Reply;
    int ID = 0;
};
std::optional<OwnTicket> PlayerTicket(std::string_view body, std::string* error);

// The operator's list: tickets "title|message|reply|id|user" between "&&" separators; parts
// of 2 characters or fewer are ignored, malformed ones skipped with a reason.
std::vector<Ticket> TicketList(std::string_view body, std::vector<std::string>* skipped);

}  // namespace VeyraAnswers
