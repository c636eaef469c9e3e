// kx_UIReferences: the in-match HUD frame of a map scene. It builds the HUD's widget tree
// (display layers, menu bars and buttons, notices, kill camera panel, local kill notices,
// player pop-up, confirmation window, black screen) and holds a handle to every piece, so
// that the match, player and weapons code drive widgets instead of building their own.
// What the menu buttons do is wired by the match layer (it adds listeners to the buttons);
// what is here works on the widgets alone: layers, the pop-up, the confirmation window and
// the black screen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/enums.h"
#include "core/event_records.h"
#include "core/kx_behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dumped_state.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/net/client_types.h"

namespace engine {
class World;
class GameObject;
}  // namespace engine

// Where the in-match menu stands; the menu counts as open in every state but Hidde.
enum class RoomMenuState : int { Scoreboard = 0, Options = 1, Full = 2, Hidde = 3, Init = 4 };
std::string_view enumName(RoomMenuState state);

inline constexpr RoomUILayers kAllRoomUILayers = static_cast<RoomUILayers>(255);
// "KillFeed|Misc" for a mask, "none" for none.
std::string RoomUILayersText(RoomUILayers layers);

class kx_UIReferences : public kx_Behaviour, public engine::ui::IDumpedState {
  public:
    // The HUD of the loaded map: the cached one, else the first live one; may be none.
    static kx_UIReferences* Instance();
    // Builds the HUD on a new root canvas "RoomHUD" and returns its references.
    static kx_UIReferences& Create(engine::World& world);

    // [SECTION] display layers
    // Each layer flag has one root element; a HUD piece of that layer is built under it
    // and is shown exactly while the mask holds the flag.
    RoomUILayers DisplayLayers() const { return displayLayers_; }
    void SetDisplayLayers(RoomUILayers layers);
    bool HasLayer(RoomUILayers layer) const { return hasLayer(displayLayers_, layer); }
    // The root of one layer flag; none for a mask of several flags or none.
    engine::GameObject* LayerRoot(RoomUILayers layer) const;

    // [SECTION] menu state and the HUD's flags (driven by the menu operations)
    RoomMenuState menuState = RoomMenuState::Init;
    bool isMenuOpen() const { return menuState != RoomMenuState::Hidde; }
    bool isPaused() const { return isMenuOpen(); }
    bool isScoreboardShown() const { return menuState == RoomMenuState::Scoreboard; }
    bool inTeam = false;                     // the local player has a team this round
    int MaxRoomPing = 2000;                  // the room's "rMp" once read
    bool startKickingByPing = false;         // a high-ping kick is pending
    int ChangeTeamTimes = 0;                 // team joins counted against MaxChangeTeamTimes
    std::optional<net::Player> PlayerPopUp;  // whose scoreboard pop-up is open

    // [SECTION] the widgets; every handle is set by Create
    engine::Handle<engine::GameObject> Root;       // the canvas "RoomHUD"
    engine::Handle<engine::GameObject> PlayerHUD;  // the local player's own HUD, while alive
    // Menu bars: the top one carries the room's details, the bottom one the actions.
    engine::Handle<engine::GameObject> TopMenu, BottomMenu, OptionsPanel;
    engine::Handle<engine::ui::Text> RoomNameText, GameModeText, PlayersText, MaxPingText, GoalText;
    engine::Handle<engine::ui::Button> ResumeButton, ScoreboardButton, OptionsButton,
        ChangeTeamButton, SuicideButton, LeaveButton, SpectatorButton;
    // Notices of the Misc layer.
    engine::Handle<engine::GameObject> AutoTeamUI, KillCamUI;
    engine::Handle<engine::ui::Text> AutoTeamText, PingWarningText, SpawnProtectionText,
        KillCamKillerText, KillCamWeaponText, RespawnText;
    engine::Handle<engine::ui::Image> KillCamWeaponIcon;
    // Local kill notices: the single individual notice, and the list's panel and the
    // name of the template its entries are made from.
    engine::Handle<engine::GameObject> LocalKillNotice, LocalKillListPanel;
    engine::Handle<engine::ui::Text> LocalKillNameText, LocalKillValueText, LocalKillExtraText;
    std::string LocalKillListTemplate = "LocalKillListEntry";
    // Parents the match fills: kill feed rows, scoreboard tables, the round-finish screen.
    engine::Handle<engine::GameObject> KillFeedPanel, ScoreboardsPanel, RoundFinishUI;
    // The player pop-up opened from a scoreboard row.
    engine::Handle<engine::GameObject> PopUp;
    engine::Handle<engine::ui::Text> PopUpNameText;
    engine::Handle<engine::ui::Button> PopUpKickButton, PopUpCloseButton;
    // The confirmation window (leaving the room).
    engine::Handle<engine::GameObject> ConfirmWindow;
    engine::Handle<engine::ui::Text> ConfirmText;
    engine::Handle<engine::ui::Button> ConfirmButton, CancelButton;
    engine::Handle<engine::ui::CanvasGroup> BlackScreen;

    // [SECTION] view operations
    // Opens the pop-up for `player` with its top-left corner at the screen point (the
    // pointer's position when not given), kept on the screen; closes it when not active
    // or without a player.
    void OpenScoreboardPopUp(bool active, const net::Player* player);
    void OpenScoreboardPopUp(bool active, const net::Player* player, engine::Vector2 screenPoint);
    // Shows the confirmation window; a second call replaces the first one's actions. The
    // window closes before either action runs.
    void ShowConfirmation(std::string_view text, std::function<void()> onConfirm,
                          std::function<void()> onCancel = {});
    void HideConfirmation();
    // Hands a local kill to the notices: in Queqe to the single notice, in List to new
    // entries made from LocalKillListTemplate at the top of the list (a head shot first adds
    // its bonus entry, so that the kill stands above it). Logs a warning, and shows nothing,
    // when the notice or the template is missing.
    void SetLocalKillFeed(const KillInfo& info, LocalKillsShowMode mode);
    // Fades the black screen's transparency to `alpha` over `seconds` of unscaled time
    // (it keeps running while the game is paused); done() runs at the end.
    void FadeBlackScreen(float alpha, float seconds, std::function<void()> done = {});
    void SetBlackScreen(float alpha);

    // [SECTION] dump
    std::string_view dumpKind() const override { return "RoomHUD"; }
    void dumpState(nlohmann::json& state) const override;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void build();
    void confirm(bool yes);
    RoomUILayers displayLayers_ = kAllRoomUILayers;
    engine::Handle<engine::GameObject> layerRoots_[8];
    std::function<void()> onConfirm_, onCancel_;
};
