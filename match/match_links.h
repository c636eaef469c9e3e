// What the match asks of parts of the game built above it (the in-match chat, the bots,
// levels, the gun manager, shop ownership, kill-streak icons). Each declares here the
// little the match needs; the part that provides it registers itself in this world's
// links while it is enabled, and an absent link does nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"
#include "core/kx_weak_link.h"
#include "platform/engine/object.h"

// The in-match chat: a line from the room (not from a player).
class IMatchChat {
  public:
    virtual ~IMatchChat() = default;
    virtual void AppendLine(std::string_view line) = 0;
};

// One bot's statistics as the match shows them.
struct MatchBotStat {
    std::string Name;
    Team team = Team::None;
    int Kills = 0, Deaths = 0, Score = 0;
};

// The bots of the room (their manager): whether they play, and their statistics.
class IMatchBots {
  public:
    virtual ~IMatchBots() = default;
    virtual bool BotsActive() const = 0;
    virtual const std::vector<MatchBotStat>& Stats() const = 0;
};

// The local player's gun manager, as the gun race needs it.
class IMatchGunManager {
  public:
    virtual ~IMatchGunManager() = default;
    // Equips the gun of that id at once.
    virtual void SwitchToGun(int gunId) = 0;
};

// What the signed-in account owns in the shop.
class IMatchShop {
  public:
    virtual ~IMatchShop() = default;
    virtual bool OwnsPlayerSkin(int id) const = 0;
};

// A player's level, for the scoreboard's icon.
class IMatchLevels {
  public:
    virtual ~IMatchLevels() = default;
    // The icon and number of the level for a total score.
    virtual std::string LevelIcon(int totalScore) const = 0;
    virtual int LevelID(int totalScore) const = 0;
};

// What a player template offers, for the model cards' bars.
struct PlayerTemplateStats {
    float health = 100, walkSpeed = 4, regenerationSpeed = 3;
};
class IMatchPlayerTemplates {
  public:
    virtual ~IMatchPlayerTemplates() = default;
    // False when the template is unknown.
    virtual bool StatsOf(std::string_view templateName, PlayerTemplateStats& out) const = 0;
};

namespace match {

// One provider of T, held weakly: it reads as none once its object is destroyed.
template <class T>
using Link = kx_WeakLink<T>;

struct MatchLinks {
    Link<IMatchChat> chat;
    Link<IMatchBots> bots;
    Link<IMatchGunManager> gunManager;
    Link<IMatchShop> shop;
    Link<IMatchLevels> levels;
    Link<IMatchPlayerTemplates> playerTemplates;
};

// The current world's links.
MatchLinks& Links();

}  // namespace match
