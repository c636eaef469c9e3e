// The text forms of the bot manager's tables, as they travel in "SyncAllBotsStats" and
// "SyncBotStat":
//   statistics  "{Name},{Kills},{Deaths},{Score},{Team},{ViewID}|" per record, concatenated
//   slots       "{Player},{Bot}|" per team-1 slot, "&", then the team-2 slots (team modes)
//   cmd 4       "{team}|{nickname}"        cmd 5   "{team}|{bot name}|{view id}"
// Reading is defensive: text from another client that does not fit is skipped piece by
// piece, each skip described in `problems`, never a crash. Writing and reading reuse the
// caller's buffers, so a steady table costs no allocation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bots/bots_stats.h"

namespace bot_tables {

void WriteStats(const std::vector<BotsStats>& stats, std::string& out);
// Replaces `out` with the records of `data`; returns how many pieces were skipped.
int ReadStats(std::string_view data, std::vector<BotsStats>& out,
              std::vector<std::string>* problems = nullptr);

void WriteSlots(const std::vector<PlayersSlots>& team1, const std::vector<PlayersSlots>& team2,
                bool teamMode, std::string& out);
// Fills the slots of lists already sized by the receiver; a piece past a list's end, or one
// without exactly two fields, is skipped. Returns how many were skipped.
int ReadSlots(std::string_view data, std::vector<PlayersSlots>& team1,
              std::vector<PlayersSlots>& team2, bool teamMode,
              std::vector<std::string>* problems = nullptr);

struct SlotTaken {
    int team = 0;
    std::string_view nickname;  // a view into the parsed text
};
std::string WriteSlotTaken(int team, std::string_view nickname);
// Split at the first "|" only: whatever follows is the nickname.
std::optional<SlotTaken> ReadSlotTaken(std::string_view data);

struct BotJoined {
    int team = 0;
    std::string_view bot;  // a view into the parsed text
    int viewId = 0;
};
std::string WriteBotJoined(int team, std::string_view bot, int viewId);
std::optional<BotJoined> ReadBotJoined(std::string_view data);

// A decimal integer that is the whole text (no sign other than "-", no spaces).
std::optional<int> ParseInt(std::string_view text);

}  // namespace bot_tables
