// kx_RoomMenuHud: what the in-match HUD's buttons and notices do. The HUD frame
// (kx_UIReferences) holds the widgets; this wires its buttons and runs its operations:
// the menu and its states, the scoreboard, team joins and changes, suicide, leaving with
// confirmation, spectating, the kill camera's countdown, spawn protection, the round's
// reset and the high-ping kick.
//
// [SECTION] index: state, menu operations, notices, rounds, ping kick.
#pragma once

#include <string>

#include "core/enums.h"
#include "core/kx_behaviour.h"
#include "core/kx_scene_instance.h"
#include "periphery/kx_ui_references.h"

class kx_RoomMenuHud : public kx_Behaviour, public kx_SceneInstance<kx_RoomMenuHud> {
  public:
    // [SECTION] state (held by the HUD frame)
    kx_UIReferences& Hud() const;
    bool isMenuOpen() const;
    bool isScoreboardShown() const;
    RoomMenuState state() const;

    // [SECTION] menu operations
    void ShowMenu(bool active);
    void Resume();
    void ShowScoreboard(bool active);
    void ActiveScoreboard();
    void ActiveOptions();
    void JoinTeam(Team team);
    void ActiveChangeTeam();
    void AutoTeam(bool show);
    void Suicide();
    // quit false asks first; quit true (or confirmed) saves and leaves.
    void LeftRoom(bool quit);
    void SpectatorMode(bool active);
    void SetUpJoinButtons(bool forced);
    // The change-team button as the menu offers it (counted changes, teams, clock started).
    bool CanOfferChangeTeam(bool ignoreAutoTeam) const;

    // [SECTION] notices (called by the player's health)
    void OnKillCam(bool active, const std::string& killer, int gunID);
    void OnSpawnCount(int count);

    // [SECTION] rounds
    void ResetRound();

    // [SECTION] ping kick
    void CheckPing();
    bool pingKickPending() const;

    void OnUpdate() override;

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void setUp();
    void wireButtons();
    void onRoundEnd();
    void startPingKick();
    float respawnProgress_ = -1;  // the kill camera's countdown, -1 when not running
    bool subscribed_ = false;
    bool wired_ = false;
    int maxRoomPing_ = 0;
};
