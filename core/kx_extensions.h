// Static helpers every part of the game uses: team names and colours, game-mode look-ups,
// the saved player class, delayed calls. The room and player property accessors sit in
// their own section, filled in by the network layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"
#include "core/game_mode_settings.h"
#include "core/kx_extensions_net.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

namespace engine {
class AudioSource;
}
namespace engine::ui {
class Image;
}

class kx_Extensions : public kx_ExtensionsNet {
  public:
    kx_Extensions() = delete;

    // [SECTION] teams
    // Team1Name / Team2Name of the game data; "Solo" for any other team.
    static std::string GetTeamName(Team team);
    // The team's colour (white for All and anything else); alpha > 0 replaces its alpha.
    static engine::Color GetTeamColor(Team team, float alpha = 0.0f);
    static Team OppsositeTeam(Team team);

    // [SECTION] game modes
    static const GameModeSettings* GetModeInfo(GameMode mode);
    static const GameModeSettings* GetGameModeInfo(GameMode mode) { return GetModeInfo(mode); }
    // The entry's ModeName, or "Not define: " and the mode's name.
    static std::string GetName(GameMode mode);

    // [SECTION] player class
    static void SavePlayerClass(PlayerClass playerClass);
    static PlayerClass GetSavePlayerClass();

    // [SECTION] misc
    // Calls callback after `seconds` of game time, on a routine of `behaviour`.
    static engine::RoutineId InvokeAfter(engine::Behaviour* behaviour, float seconds,
                                         std::function<void()> callback);
    // True for a collider on the local player (tag "Player"; remote copies are "Remote").
    static bool isLocalPlayerCollider(const engine::Component* collider);
    // No localisation in this game: the text as given.
    static std::string Localized(std::string_view text, std::string_view key = {},
                                 bool plural = false);
    static std::vector<std::string> AsStringArray(const std::vector<int>& values,
                                                  std::string_view ending);
    // A slight random pitch, so that repeated sounds (shots, steps) do not sound identical.
    static void RandomizeAudioOutput(engine::AudioSource& source);
    // Scales the image's rectangle to fit inside its parent's, keeping its aspect, less padding.
    static void SizeToParent(engine::ui::Image& image, float padding = 0.0f);

    // [SECTION] room and player properties (network layer)
    // GetPlayerTeam, SetPlayerTeam, GetKills, GetDeaths, GetPlayerScore, PostKill,
    // PostDeaths, PostScore, GetRoomScore, SetTeamScore, isTeamMate, GetPlayersInTeam,
    // GetGameMode(room), GetRoomInfo, NickNameAndRole: inherited from kx_ExtensionsNet.
};
