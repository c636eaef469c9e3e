// The in-match HUD frame: its widget tree, the display layers, the pop-up, the
// confirmation window and the black screen.
//
// [SECTION] names and the instance
// [SECTION] building the tree
// [SECTION] layers
// [SECTION] view operations
#include "periphery/kx_ui_references.h"

#include <algorithm>

#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "periphery/hud_widgets.h"
#include "periphery/kx_local_kill_display.h"
#include "platform/engine/fade.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/engine/world.h"
#include "platform/engine/world_local.h"

using engine::GameObject;
using engine::Vector2;
namespace ui = engine::ui;
namespace a = periphery::anchor;

// [SECTION] names and the instance

namespace {

// Shared by Instance(), Awake() and OnDestroy(). A second HUD that wakes while this holds a live
// one does not replace it, and destroying that second HUD leaves the entry alone.
engine::WorldLocal<engine::Handle<kx_UIReferences>> g_instance;

// The layer flags in bit order, with the names the dump and the layer roots use.
constexpr struct {
    // A row's position here is also its index in layerRoots_. build() makes the roots in this
    // order, so among layers with the same parent it also sets the order in which they become
    // children.
    RoomUILayers flag;
    // Goes into the dump text and, for every layer but KillFeed, is also the root object's name.
    // build() names the kill feed's panel with a literal of its own, so a rename has to be made in
    // both places.
    const char* name;
} kLayers[8] = {
    {RoomUILayers::TopScoreBoard, "TopScoreBoard"},
    {RoomUILayers::WeaponData, "WeaponData"},
    {RoomUILayers::PlayerStats, "PlayerStats"},
    {RoomUILayers::KillFeed, "KillFeed"},
    {RoomUILayers::Time, "Time"},
    {RoomUILayers::Loadout, "Loadout"},
    {RoomUILayers::Scoreboards, "Scoreboards"},
    {RoomUILayers::Misc, "Misc"},
};

// Matches one whole flag, not a bit test: a mask such as KillFeed|Misc equals no row and gives -1,
// which LayerRoot() turns into null.
int layerIndex(RoomUILayers layer) {
    for (int i = 0; i < 8; ++i)
        if (kLayers[i].flag == layer) return i;
    return -1;
}

}  // namespace

std::string_view enumName(RoomMenuState state) {
    switch (state) {
        case RoomMenuState::Scoreboard:
            return "Scoreboard";
        case RoomMenuState::Options:
            return "Options";
        case RoomMenuState::Full:
            return "Full";
        // The spelling follows the enumerator and reaches the dump's "menu" entry, so changing it
        // here changes what readers of the dump see.
        case RoomMenuState::Hidde:
            return "Hidde";
        case RoomMenuState::Init:
            return "Init";
    }
    // Reached only by a number outside the enumerators, for example one cast from an int; such a
    // value reads as "Init".
    return "Init";
}

// Names come out in table order, however the caller combined the flags. The separator goes in
// before every name but the first, so the text never ends in "|".
std::string RoomUILayersText(RoomUILayers layers) {
    std::string out;
    for (const auto& l : kLayers) {
        if (!hasLayer(layers, l.flag)) continue;
        if (!out.empty()) out += "|";
        out += l.name;
    }
    return out.empty() ? "none" : out;
}

// Searches the scene only when the cached handle is empty or its HUD is gone. A search that finds
// nothing stores null, so each later call searches again until a HUD exists.
kx_UIReferences* kx_UIReferences::Instance() {
    if (kx_UIReferences* cached = g_instance->get()) return cached;
    kx_UIReferences* found = engine::FindObjectOfType<kx_UIReferences>();
    *g_instance = found;
    return found;
}

void kx_UIReferences::Awake() {
    kx_Behaviour::Awake();
    if (!g_instance->get()) *g_instance = this;
}

// The comparison matters when two HUDs overlap, as during a map change: the one going away must
// not clear the entry of the one that stays.
void kx_UIReferences::OnDestroy() {
    if (g_instance->get() == this) g_instance->reset();
    kx_Behaviour::OnDestroy();
}

// [SECTION] building the tree

kx_UIReferences& kx_UIReferences::Create(engine::World& world) {
    // Stays open until the return, so it covers making the canvas, adding the component and the
    // whole of build().
    engine::World::Scope scope(world);
    GameObject& canvas = periphery::HudCanvas(world, "RoomHUD", 10);
    auto& hud = canvas.AddComponent<kx_UIReferences>();
    // AddComponent leaves the widget handles empty; they are filled here, so the HUD is ready for
    // use only once this returns.
    hud.build();
    return hud;
}

// The layout, in units of the 1280x720 reference: menu bars along the top and bottom
// edges, notices in the middle band, the kill feed in the top-right corner.
void kx_UIReferences::build() {
    using periphery::HudButton;
    using periphery::HudImage;
    using periphery::HudLayer;
    using periphery::HudPanel;
    using periphery::HudText;
    GameObject& root = gameObject();
    Root = &root;

    // Made before the layer loop, because layerParent hands it out as the parent of three layers.
    GameObject& playerHud = HudLayer(root, "PlayerHUD");
    PlayerHUD = &playerHud;
    auto layerParent = [&](RoomUILayers flag) -> GameObject& {
        // These three layers hang below PlayerHUD, so they show only while both it and their own
        // flag are on. Hiding PlayerHUD hides them without touching the mask.
        const bool own = flag == RoomUILayers::PlayerStats || flag == RoomUILayers::WeaponData ||
                         flag == RoomUILayers::Loadout;
        return own ? playerHud : root;
    };
    // Has to finish before the LayerRoot() calls below: they read layerRoots_, and the Misc root
    // is dereferenced without a check.
    for (int i = 0; i < 8; ++i) {
        if (kLayers[i].flag == RoomUILayers::KillFeed) {
            // The kill feed gets a panel with a size instead of a plain layer: 420 by 220 units,
            // set 10 units inwards from the top-right corner.
            layerRoots_[i] = &HudPanel(root, "KillFeed", a::kTopRight, {-10, -10}, {420, 220});
        } else {
            layerRoots_[i] = &HudLayer(layerParent(kLayers[i].flag), kLayers[i].name);
        }
    }
    // The same objects as in layerRoots_, under another handle. SetDisplayLayers() therefore
    // switches them, and a SetActive() made through these handles lasts only until its next call.
    KillFeedPanel = LayerRoot(RoomUILayers::KillFeed);
    ScoreboardsPanel = LayerRoot(RoomUILayers::Scoreboards);

    // Notices of the Misc layer, all hidden until the game shows them.
    GameObject& misc = *LayerRoot(RoomUILayers::Misc);
    // Offsets count upwards in y: -80 from the top edge lies below it, while the 170 of the next
    // notice lies above the bottom edge.
    PingWarningText = &HudText(misc, "PingWarning", a::kTop, {0, -80}, {420, 30});
    SpawnProtectionText = &HudText(misc, "SpawnProtection", a::kBottom, {0, 170}, {520, 30});
    GameObject& autoTeam = HudPanel(misc, "AutoTeam", a::kCenter, {0, 120}, {520, 60});
    AutoTeamUI = &autoTeam;
    AutoTeamText = &HudText(autoTeam, "Text", a::kCenter, {0, 0}, {500, 40});
    GameObject& killCam = HudPanel(misc, "KillCam", a::kBottom, {0, 40}, {560, 120});
    KillCamUI = &killCam;
    KillCamKillerText = &HudText(killCam, "Killer", a::kTopLeft, {20, -10}, {330, 40});
    KillCamWeaponText = &HudText(killCam, "Weapon", a::kTopRight, {-20, -10}, {170, 40});
    KillCamWeaponIcon = &HudImage(killCam, "WeaponIcon", a::kRight, {-20, 0}, {120, 40});
    RespawnText = &HudText(killCam, "Respawn", a::kBottom, {0, 10}, {520, 30});
    GameObject& notice = HudPanel(misc, "LocalKill", a::kCenter, {0, -120}, {420, 110});
    LocalKillNotice = &notice;
    LocalKillNameText = &HudText(notice, "Name", a::kTop, {0, 0}, {400, 36});
    LocalKillValueText = &HudText(notice, "Value", a::kCenter, {0, 0}, {400, 30});
    LocalKillExtraText = &HudText(notice, "Extra", a::kBottom, {0, 0}, {400, 40});
    // Left out of the hiding loop below: the panel stays active and is empty until
    // SetLocalKillFeed() adds entries, so only its layer decides whether it shows.
    LocalKillListPanel = &HudPanel(misc, "LocalKillList", a::kRight, {-10, -40}, {300, 240});
    for (GameObject* hidden : {&PingWarningText->gameObject(), &SpawnProtectionText->gameObject(),
                               &autoTeam, &killCam, &notice})
        hidden->SetActive(false);

    // The menu: closed until the match opens it.
    GameObject& menu = HudLayer(root, "Menu");
    // Bars span the canvas's width, whatever the screen's shape.
    auto bar = [&](const char* name, Vector2 at, float height) -> GameObject& {
        GameObject& panel = HudPanel(menu, name, at, {0, 0}, {0, height});
        auto* rect = panel.GetComponent<ui::RectTransform>();
        // With the x anchors at 0 and 1 the width is the canvas's width plus the given size, so
        // the 0 passed above means full width. Only x is changed; the bar keeps its height and its
        // edge.
        rect->anchorMin.x = 0;
        rect->anchorMax.x = 1;
        return panel;
    };
    GameObject& top = bar("Top", a::kTop, 90);
    TopMenu = &top;
    RoomNameText = &HudText(top, "RoomName", a::kTopLeft, {20, -10}, {380, 36});
    GameModeText = &HudText(top, "GameMode", a::kBottomLeft, {20, 10}, {380, 30});
    PlayersText = &HudText(top, "Players", a::kTop, {0, -10}, {240, 36});
    GoalText = &HudText(top, "Goal", a::kBottom, {0, 10}, {240, 30});
    MaxPingText = &HudText(top, "MaxPing", a::kTopRight, {-200, -10}, {200, 36});
    SpectatorButton = &HudButton(top, "Spectator", "SPECTATE", a::kRight, {-20, 0}, {160, 60});
    GameObject& bottom = bar("Bottom", a::kBottom, 80);
    BottomMenu = &bottom;
    // Six actions, each filling a sixth of the bar with a gap on either side.
    auto action = [&](const char* name, const char* label, int slot) {
        ui::Button* b = &HudButton(bottom, name, label, a::kBottomLeft, {0, 10}, {-20, 60});
        auto* rect = b->gameObject().GetComponent<ui::RectTransform>();
        // Slot 1 on a 1280-unit bar spans 213.3 to 426.7. The width of -20 takes 10 off either
        // side, so the button runs from 223.3 to 416.7 and neighbours stand 20 apart.
        rect->anchorMin.x = static_cast<float>(slot) / 6.0f;
        rect->anchorMax.x = static_cast<float>(slot + 1) / 6.0f;
        // A centred x pivot splits the -20 evenly between both sides. The pivot at the bottom lets
        // the offset of 10 lift the 60-high button to the middle of the 80-high bar.
        rect->pivot = {0.5f, 0};
        return b;
    };
    ResumeButton = action("Resume", "RESUME", 0);
    ScoreboardButton = action("Scoreboard", "SCOREBOARD", 1);
    OptionsButton = action("Options", "OPTIONS", 2);
    ChangeTeamButton = action("ChangeTeam", "CHANGE TEAM", 3);
    SuicideButton = action("Suicide", "SUICIDE", 4);
    LeaveButton = action("Leave", "LEAVE", 5);
    // Hidden buttons leave their sixth of the bar empty; the others do not move up, since each
    // one's anchors are fixed by its slot number.
    ChangeTeamButton->gameObject().SetActive(false);
    SuicideButton->gameObject().SetActive(false);
    OptionsPanel = &HudPanel(menu, "Options", a::kCenter, {0, 0}, {700, 460});
    // The Menu layer itself stays active, so opening the menu takes only SetActive() on these
    // pieces.
    for (GameObject* hidden : {&top, &bottom, OptionsPanel.get()}) hidden->SetActive(false);

    GameObject& roundFinish = HudLayer(root, "RoundFinish");
    RoundFinishUI = &roundFinish;
    roundFinish.SetActive(false);

    GameObject& popUp = HudPanel(root, "PopUp", a::kBottomLeft, {0, 0}, {260, 140});
    PopUp = &popUp;
    // The anchor is the canvas's bottom-left corner and the pivot the pop-up's top-left one, so
    // anchoredPosition is where that top-left corner stands. The clamping in OpenScoreboardPopUp()
    // depends on this pair.
    popUp.GetComponent<ui::RectTransform>()->pivot = a::kTopLeft;
    popUp.AddComponent<ui::Image>();  // takes the pointer so clicks on it stay on it
    PopUpNameText = &HudText(popUp, "Name", a::kTop, {0, -10}, {240, 36});
    PopUpKickButton = &HudButton(popUp, "Kick", "VOTE KICK", a::kBottomLeft, {10, 10}, {150, 50});
    PopUpCloseButton = &HudButton(popUp, "Close", "X", a::kBottomRight, {-10, 10}, {70, 50});
    // Closing through the method also empties PlayerPopUp; hiding the panel alone would leave the
    // dump naming a player.
    PopUpCloseButton->onClick.AddListener([this] { OpenScoreboardPopUp(false, nullptr); });
    popUp.SetActive(false);

    GameObject& window = HudPanel(root, "Confirm", a::kCenter, {0, 0}, {560, 220});
    ConfirmWindow = &window;
    window.AddComponent<ui::Image>();
    ConfirmText = &HudText(window, "Text", a::kTop, {0, -20}, {520, 100});
    ConfirmButton = &HudButton(window, "Yes", "CONFIRM", a::kBottomLeft, {30, 20}, {220, 60});
    CancelButton = &HudButton(window, "No", "CANCEL", a::kBottomRight, {-30, 20}, {220, 60});
    ConfirmButton->onClick.AddListener([this] { confirm(true); });
    CancelButton->onClick.AddListener([this] { confirm(false); });
    window.SetActive(false);

    // On top of everything; it never takes the pointer.
    GameObject& black = HudLayer(root, "BlackScreen");
    auto& blackImage = black.AddComponent<ui::Image>();
    blackImage.color = engine::Color::black();
    blackImage.raycastTarget = false;
    // The image stays opaque black. Only this group's alpha changes, through SetBlackScreen() and
    // FadeBlackScreen().
    BlackScreen = &black.AddComponent<ui::CanvasGroup>();
    BlackScreen->alpha = 0.0f;
    BlackScreen->blocksRaycasts = false;
}

// [SECTION] layers

void kx_UIReferences::SetDisplayLayers(RoomUILayers layers) {
    // Kept apart from the roots' active state: HasLayer() and the dump answer from this mask, even
    // for a layer whose root is gone.
    displayLayers_ = layers;
    for (int i = 0; i < 8; ++i)
        if (GameObject* root = layerRoots_[i].get())
            root->SetActive(hasLayer(layers, kLayers[i].flag));
}

GameObject* kx_UIReferences::LayerRoot(RoomUILayers layer) const {
    const int i = layerIndex(layer);
    return i < 0 ? nullptr : layerRoots_[i].get();
}

// [SECTION] view operations

void kx_UIReferences::OpenScoreboardPopUp(bool active, const net::Player* player) {
    const engine::Vector3 mouse = engine::Input::of(world()).mousePosition();
    OpenScoreboardPopUp(active, player, {mouse.x, mouse.y});
}

void kx_UIReferences::OpenScoreboardPopUp(bool active, const net::Player* player,
                                          Vector2 screenPoint) {
    GameObject* popUp = PopUp.get();
    if (!popUp) return;
    if (!active || !player) {
        popUp->SetActive(false);
        PlayerPopUp.reset();
        return;
    }
    // A copy, so the pop-up's player stays valid after the caller's pointer no longer is.
    PlayerPopUp = *player;
    if (PopUpNameText) PopUpNameText->setPlainText(player->nickName);
    // The pop-up's top-left corner at the point, moved inwards where it would leave the
    // screen (a row near the right or bottom edge).
    auto* rect = popUp->GetComponent<ui::RectTransform>();
    const ui::Rect canvas = gameObject().GetComponent<ui::RectTransform>()->canvasRect();
    // From screen pixels to canvas units: at a scale of 1.5 the point (1800, 150) becomes (1200,
    // 100).
    const Vector2 at = screenPoint * (1.0f / rect->canvasScale());
    const Vector2 size = rect->sizeDelta;
    // With the 260 by 140 pop-up on a 1280 by 720 canvas, (1200, 100) becomes (1020, 140): the box
    // extends right and down from its corner, so x ends at 1280 - 260 and y needs 140 below it.
    // The inner max and min keep the lower bound from passing the upper one on a canvas smaller
    // than the pop-up, which std::clamp does not allow.
    rect->anchoredPosition = {std::clamp(at.x, 0.0f, std::max(0.0f, canvas.size.x - size.x)),
                              std::clamp(at.y, std::min(size.y, canvas.size.y), canvas.size.y)};
    popUp->SetActive(true);
}

void kx_UIReferences::SetLocalKillFeed(const KillInfo& info, LocalKillsShowMode mode) {
    // This mode reuses one notice object, while the list below makes a new object for every entry.
    if (mode == LocalKillsShowMode::Queqe) {
        GameObject* notice = LocalKillNotice.get();
        auto* display = notice ? notice->GetComponent<kx_LocalKillDisplay>() : nullptr;
        if (!display) {
            engine::Log::Warning("The HUD has no local kill notice to show the kill of " +
                                 info.Killed);
            return;
        }
        display->ShowIndividual(info);
        return;
    }
    GameObject* list = LocalKillListPanel.get();
    if (!list) return;
    const kx_GameData* data = kx_GameData::Instance();
    // Without game data the entries still appear, with the default values of ScoreRewards.
    const kx_GameData::ScoreRewards rewards =
        data ? data->ScoreReward : kx_GameData::ScoreRewards{};
    auto entry = [&](std::string_view name, int value) {
        GameObject* made =
            world().scenes().instantiate(LocalKillListTemplate, {}, {}, &list->transform());
        auto* display = made ? made->GetComponent<kx_LocalKillDisplay>() : nullptr;
        if (!display) {
            engine::Log::Warning("The local kill list's template \"" + LocalKillListTemplate +
                                 "\" is missing or shows no kills.");
            // The template was found but has no display component; without this its copy would
            // stay in the list as an entry nobody fills.
            if (made) engine::Destroy(made);
            return;
        }
        made->transform().SetSiblingIndex(0);  // the newest entry on top
        display->ShowListEntry(name, std::to_string(value));
    };
    if (info.byHeadShot) entry(kx_GameTexts::HeatShotBonus, rewards.ScorePerHeadShot);
    entry(info.Killed, rewards.ScorePerKill);
}

void kx_UIReferences::ShowConfirmation(std::string_view text, std::function<void()> onConfirm,
                                       std::function<void()> onCancel) {
    // Returns before the actions are stored, so without a window neither of them will run.
    if (!ConfirmWindow) return;
    if (ConfirmText) ConfirmText->setText(text);
    // Actions of a question still open are dropped here without being called; its onCancel does
    // not run.
    onConfirm_ = std::move(onConfirm);
    onCancel_ = std::move(onCancel);
    ConfirmWindow->SetActive(true);
}

// Closes without an answer: both actions are discarded and neither runs, unlike a press of the
// cancel button.
void kx_UIReferences::HideConfirmation() {
    onConfirm_ = {};
    onCancel_ = {};
    if (ConfirmWindow) ConfirmWindow->SetActive(false);
}

void kx_UIReferences::confirm(bool yes) {
    // Taken before closing: the action may open the window again.
    std::function<void()> action = std::move(yes ? onConfirm_ : onCancel_);
    // Comes after the move, since it empties both actions, and before the call, since it would
    // otherwise wipe the actions of a window the action has just opened.
    HideConfirmation();
    // Empty when ShowConfirmation() got no onCancel; the button then just closes the window.
    if (action) action();
}

void kx_UIReferences::SetBlackScreen(float alpha) {
    // The same owner and name as in FadeBlackScreen(). A fade still running would otherwise
    // overwrite the value set below at its next step.
    engine::Fades::of(world()).cancel(this, "BlackScreen");
    if (BlackScreen) BlackScreen->alpha = std::clamp(alpha, 0.0f, 1.0f);
}

void kx_UIReferences::FadeBlackScreen(float alpha, float seconds, std::function<void()> done) {
    // Leaves without starting a fade, so done() is not called in this case.
    if (!BlackScreen) return;
    // Read once at the start, so a fade begins at whatever the screen shows now. From 0.2 to 1.0,
    // t = 0.5 gives 0.6.
    const float from = BlackScreen->alpha;
    const float to = std::clamp(alpha, 0.0f, 1.0f);
    // The callback holds its own handle, not `this`, and does nothing once the group is gone.
    engine::Handle<ui::CanvasGroup> group = BlackScreen;
    engine::Fades::of(world()).start(
        this, "BlackScreen", seconds, true,
        [group, from, to](float t) {
            if (group) group->alpha = from + (to - from) * t;
        },
        std::move(done));
}

void kx_UIReferences::dumpState(nlohmann::json& state) const {
    state["menu"] = std::string(enumName(menuState));
    state["layers"] = RoomUILayersText(displayLayers_);
    state["inTeam"] = inTeam;
    // This entry and "pingKick" are written only when they apply; their absence means no open
    // pop-up and no pending kick.
    if (PlayerPopUp) state["popup"] = PlayerPopUp->nickName;
    if (startKickingByPing) state["pingKick"] = true;
}
