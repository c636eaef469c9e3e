// kx_RoomSettings: prepares the room when the map is entered (counters and team scores
// back to zero, the room's settings read) and chooses the local player's team
// automatically when the room asks for it.
#pragma once

#include "core/korvo_room_info.h"
#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"

class kx_RoomSettings : public kx_Behaviour, public kx_SceneInstance<kx_RoomSettings> {
  public:
    bool canSuicide = true;  // the menu offers suicide
    KorvoRoomInfo CurrentRoomInfo;

    GameMode CurrentGameMode() const { return CurrentRoomInfo.gameMode; }
    int GameGoal() const { return CurrentRoomInfo.goal; }
    bool AutoTeamSelection() const { return CurrentRoomInfo.autoTeamSelection; }

    // The master zeroes the team scores; the local player zeroes its counters and writes
    // its role (and "None" as team when it came straight to the map), then its total score.
    void ResetRoom();
    KorvoRoomInfo GetRoomInfo() const;
    void CheckAutoSpawn();
    // Team1 / Team2 by balance (All without teams), then a spawn or a wait for the round.
    void SelectTeamAutomatically();
    // The team the automatic choice gives with the room as it is.
    Team AutomaticTeam() const;
    // The kill feed's notice of the local player joining `team` (shown as `teamText`).
    static void AnnounceTeamJoin(Team team, const std::string& teamText);

  protected:
    void Awake() override;
    void OnDestroy() override;
    void Start() override;

  private:
    engine::Routine applySettingsWhenCached();
};
