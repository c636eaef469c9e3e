// kx_TouchHelper: the hub of the touch HUD. It raises one event per button (the consumers
// subscribe: the controller to jump and crouch, the gun to fire and reload, the kit thrower,
// the room menu's pause, the voice chat), keeps the fire-held and aim states the gun reads,
// chooses which finger turns the view, and shows the HUD from the local player's spawn until
// the round ends or the game is paused. Every "static" here is per World.
#pragma once

#include <vector>

#include "core/kx_event_list.h"
#include "core/kx_scene_instance.h"
#include "input/mobile_buttons.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Canvas;
}
class ITouchChat;

class kx_TouchHelper : public engine::Behaviour, public kx_SceneInstance<kx_TouchHelper> {
  public:
    using ButtonEvent = kx_Delegate<>;
    using BoolEvent = kx_Delegate<bool>;
    using MobileButtonEvent = kx_Delegate<Korvo::Mobile::FPSMobileButton>;

    // [SECTION] events, one list per world
    static kx_WorldEvent<> OnFireClick;
    static kx_WorldEvent<> OnReload;
    static kx_WorldEvent<> OnCrouch;
    static kx_WorldEvent<> OnJump;
    static kx_WorldEvent<> OnKit;
    static kx_WorldEvent<> OnPause;
    static kx_WorldEvent<bool> OnTransmit;
    // Every control, after its own event: the hook for features that react to any use.
    static kx_WorldEvent<Korvo::Mobile::FPSMobileButton> onMobileButton;

    // [SECTION] world state read as static
    // Finger id of the finger turning the view, -1 for none.
    static int& m_Touch();
    // Scratch list of finger ids, reused by every GetUsableTouch.
    static std::vector<int>& m_Touches();

    // [SECTION] fields
    engine::Handle<engine::GameObject> PushToTalkButton;
    bool FireDown = false;  // the fire button is held
    bool isAim = false;     // the aim toggle
    engine::Handle<engine::ui::Canvas> m_Canvas;
    // Finger ids the look pad must ignore (they started on a blocked control).
    std::vector<int> ActiveIgnoreTouches;
    // The in-match chat, none before it exists.
    ITouchChat* Chat() const;

    // [SECTION] operations bound to the controls
    void OnFireClicked();
    void OnReloadClicked();
    void OnCrouchClicked();
    void OnJumpClicked();
    void OnKitClicked();
    void OnPauseClick();
    void OnChat();
    void SetAim();
    void EnableMicro(bool yes);
    // Shows or hides the push-to-talk button (the voice chat's setting changed).
    void OnPushToTalkChange(bool active);
    void OnMobileButton(Korvo::Mobile::FPSMobileButton button);
    // Finger id of the touch that turns the view, -1 for none: the first finger on screen
    // that started on no blocked control keeps the view until it lifts.
    static int GetUsableTouch();

    // [SECTION] canvas visibility
    bool isCanvasShown() const;
    // Shows or hides the touch HUD; hiding lets go of every control a finger holds.
    void SetCanvasShown(bool shown);
    // Every held control lets go as its release would; ids of fingers no longer on screen
    // leave the ignore list.
    void ReleaseHeldControls();
    bool isTransmitting() const { return transmitting_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void onLocalSpawn();
    void onRoundEnd();
    void onGamePause(bool paused);
    void pruneIgnoredTouches();
    bool subscribed_ = false;
    bool transmitting_ = false;
};
