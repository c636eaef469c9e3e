// Readers of the clan script's success answers, one per operation code. Each checks the
// number of parts and the fields of each entry before it reads them: a short or malformed
// answer is logged and read as a failure (nullopt), an entry with a field that is not a
// number is logged and left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "social/kx_clan_info.h"

namespace Korvo::Addon::Clan {

// Code 0: "name|score|members" lines; "empty" first means none.
struct TopClanEntry {
    std::string name;
    int score = 0;
    int members = 0;
};
std::optional<std::vector<TopClanEntry>> ReadTopClans(std::string_view body);

// Code 1: "yes|name|date|members|requests|score|settings|description" (eight parts).
std::optional<kx_ClanInfo> ReadOwnClan(std::string_view body, int clanId);

// Code 2: "id|name" entries separated by "-".
struct MemberName {
    int id = 0;
    std::string name;
};
std::vector<MemberName> ReadMemberNames(std::string_view body);

// Code 3: contains "done"; the new id follows the first "|".
std::optional<int> ReadCreated(std::string_view body);

// Code 4: "yes|name|members" (three parts).
struct ClanBasicInfo {
    std::string name;
    std::string members;  // the member list text
};
std::optional<ClanBasicInfo> ReadBasicInfo(std::string_view body);

// Code 6: "yes", then "name,id" per request.
struct RequestName {
    std::string name;
    int id = 0;
};
std::optional<std::vector<RequestName>> ReadRequestNames(std::string_view body);

// Code 9: "yes|id|date|members|score|description|settings" (seven parts); the name is the
// one searched for.
std::optional<kx_ClanInfo> ReadSearch(std::string_view body, std::string_view name);

// Code 15: "yes", then "name,score,id" per inviting clan.
struct InvitationEntry {
    std::string name;
    int score = 0;
    int id = 0;
};
std::optional<std::vector<InvitationEntry>> ReadInvitations(std::string_view body);

// Splits at `sep`, keeping empty parts.
std::vector<std::string_view> SplitClanAnswer(std::string_view text, char sep);

}  // namespace Korvo::Addon::Clan
