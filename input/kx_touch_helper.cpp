// The touch HUD's hub: button events, the look finger's choice, the HUD's visibility and
// letting go of held controls when it hides.
#include "input/kx_touch_helper.h"

#include <algorithm>

#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "input/touch_held_control.h"
#include "input/touch_links.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/world.h"

using Korvo::Mobile::FPSMobileButton;

namespace input {
namespace {
// Turns the HUD's button calls into per-world events, picks the finger that turns the view, and
// shows or hides the canvas. Awake subscribes to spawn, round end and pause, which all lead to
// SetCanvasShown; hiding first makes the held controls let go. A button call raises the control's
// own event where it has one, then onMobileButton. The look finger is chosen from the engine's
// touches minus ActiveIgnoreTouches, a list the touch blockers fill and Update prunes.
engine::WorldLocal<TouchLinks> g_links;
}
TouchLinks& Links() { return *g_links; }
}  // namespace input

namespace Korvo::Mobile {
// The switch has no default, so a compiler can warn when an enumerator is added without a name. A
// value outside the enumeration, say 14 cast to it, falls through to the empty view.
std::string_view NameOf(FPSMobileButton button) {
    switch (button) {
        case FPSMobileButton::MovementJoystick:
            return "MovementJoystick";
        case FPSMobileButton::Fire:
            return "Fire";
        case FPSMobileButton::FireHold:
            return "FireHold";
        case FPSMobileButton::FireReleased:
            return "FireReleased";
        case FPSMobileButton::Reload:
            return "Reload";
        case FPSMobileButton::Aim:
            return "Aim";
        case FPSMobileButton::Jump:
            return "Jump";
        case FPSMobileButton::Crouch:
            return "Crouch";
        case FPSMobileButton::Kit:
            return "Kit";
        case FPSMobileButton::Pause:
            return "Pause";
        case FPSMobileButton::WeaponLeft:
            return "WeaponLeft";
        case FPSMobileButton::WeaponRight:
            return "WeaponRight";
        case FPSMobileButton::Chat:
            return "Chat";
        case FPSMobileButton::Voice:
            return "Voice";
    }
    return {};
}
}  // namespace Korvo::Mobile

kx_WorldEvent<> kx_TouchHelper::OnFireClick;
kx_WorldEvent<> kx_TouchHelper::OnReload;
kx_WorldEvent<> kx_TouchHelper::OnCrouch;
kx_WorldEvent<> kx_TouchHelper::OnJump;
kx_WorldEvent<> kx_TouchHelper::OnKit;
kx_WorldEvent<> kx_TouchHelper::OnPause;
kx_WorldEvent<bool> kx_TouchHelper::OnTransmit;
kx_WorldEvent<FPSMobileButton> kx_TouchHelper::onMobileButton;

namespace {
// The look finger and the scratch list live together, one pair per world. Room for ten ids is
// reserved up front, so collecting up to ten touches needs no allocation.
struct LookTouch {
    int id = -1;
    std::vector<int> scratch;
    LookTouch() { scratch.reserve(10); }
};
engine::WorldLocal<LookTouch> g_look;

bool contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

int& kx_TouchHelper::m_Touch() { return g_look->id; }
std::vector<int>& kx_TouchHelper::m_Touches() { return g_look->scratch; }

ITouchChat* kx_TouchHelper::Chat() const { return input::Links().chat.get(); }

// [SECTION] life cycle

void kx_TouchHelper::Awake() {
    ClaimInstance(*this);
    ActiveIgnoreTouches.clear();
    ActiveIgnoreTouches.reserve(10);
    m_Canvas = GetComponentInParent<engine::ui::Canvas>();
    // The flag keeps a second Awake from adding the handlers twice; OnDestroy removes them under
    // the same flag.
    if (!subscribed_) {
        kx_EventHandler::onLocalPlayerSpawn +=
            kx_EventHandler::VoidEvent::Bind<&kx_TouchHelper::onLocalSpawn>(this);
        kx_EventHandler::onRoundEnd +=
            kx_EventHandler::VoidEvent::Bind<&kx_TouchHelper::onRoundEnd>(this);
        kx_EventHandler::onGamePause +=
            kx_EventHandler::BoolEvent::Bind<&kx_TouchHelper::onGamePause>(this);
        subscribed_ = true;
    }
    // Hidden until the local player first spawns.
    if (engine::ui::Canvas* canvas = m_Canvas.get()) canvas->setEnabled(false);
}

void kx_TouchHelper::Start() {
    // The push-to-talk button is offered exactly when the game uses voice chat.
    if (const kx_GameData* data = kx_GameData::Instance()) OnPushToTalkChange(data->UseVoiceChat);
}

void kx_TouchHelper::Update() { pruneIgnoredTouches(); }

void kx_TouchHelper::OnDestroy() {
    if (subscribed_) {
        kx_EventHandler::onLocalPlayerSpawn -=
            kx_EventHandler::VoidEvent::Bind<&kx_TouchHelper::onLocalSpawn>(this);
        kx_EventHandler::onRoundEnd -=
            kx_EventHandler::VoidEvent::Bind<&kx_TouchHelper::onRoundEnd>(this);
        kx_EventHandler::onGamePause -=
            kx_EventHandler::BoolEvent::Bind<&kx_TouchHelper::onGamePause>(this);
        subscribed_ = false;
    }
    ReleaseInstance(*this);
}

// [SECTION] canvas visibility

void kx_TouchHelper::onLocalSpawn() {
    SetCanvasShown(true);
    isAim = false;
}

void kx_TouchHelper::onRoundEnd() { SetCanvasShown(false); }

void kx_TouchHelper::onGamePause(bool paused) { SetCanvasShown(!paused); }

bool kx_TouchHelper::isCanvasShown() const {
    const engine::ui::Canvas* canvas = m_Canvas.get();
    return canvas && canvas->isEnabled();
}

void kx_TouchHelper::SetCanvasShown(bool shown) {
    engine::ui::Canvas* canvas = m_Canvas.get();
    if (!canvas) return;
    // The controls let go before the canvas is disabled, so their release listeners still find it
    // enabled.
    if (!shown) ReleaseHeldControls();
    canvas->setEnabled(shown);
}

void kx_TouchHelper::ReleaseHeldControls() {
    // Rare (round end, pause): the look-up may allocate.
    for (ITouchHeldControl* control :
         transform().root().gameObject().GetComponentsInChildren<ITouchHeldControl>(true))
        control->ReleaseHeld();
    FireDown = false;
    // A held push-to-talk button has already switched this off through its release listener, so
    // the off event is raised here only when transmission is still on.
    if (transmitting_) EnableMicro(false);
    pruneIgnoredTouches();
}

// Drops the ids of fingers that have left the screen, such as one whose lift never reached its
// control. With {1, 4} listed and only finger 4 touching, {4} remains. A stale id would make the
// look pad ignore a later finger given the same number.
void kx_TouchHelper::pruneIgnoredTouches() {
    if (ActiveIgnoreTouches.empty()) return;
    const std::vector<engine::Touch>& touches = engine::Input::of(world()).touches();
    std::erase_if(ActiveIgnoreTouches, [&](int id) {
        return std::none_of(touches.begin(), touches.end(),
                            [id](const engine::Touch& t) { return t.fingerId == id; });
    });
}

// [SECTION] the controls' operations

void kx_TouchHelper::OnMobileButton(FPSMobileButton button) { onMobileButton.Invoke(button); }

void kx_TouchHelper::OnFireClicked() {
    OnFireClick.Invoke();
    OnMobileButton(FPSMobileButton::Fire);
}

void kx_TouchHelper::OnReloadClicked() {
    OnReload.Invoke();
    OnMobileButton(FPSMobileButton::Reload);
}

void kx_TouchHelper::OnCrouchClicked() {
    OnCrouch.Invoke();
    OnMobileButton(FPSMobileButton::Crouch);
}

void kx_TouchHelper::OnJumpClicked() {
    OnJump.Invoke();
    OnMobileButton(FPSMobileButton::Jump);
}

void kx_TouchHelper::OnKitClicked() {
    OnKit.Invoke();
    OnMobileButton(FPSMobileButton::Kit);
}

void kx_TouchHelper::OnPauseClick() {
    OnPause.Invoke();
    OnMobileButton(FPSMobileButton::Pause);
}

void kx_TouchHelper::OnChat() {
    // Before the chat exists nothing is submitted, but the button's use is still reported.
    if (ITouchChat* chat = Chat()) chat->OnSubmit();
    OnMobileButton(FPSMobileButton::Chat);
}

void kx_TouchHelper::SetAim() {
    isAim = !isAim;
    OnMobileButton(FPSMobileButton::Aim);
}

void kx_TouchHelper::EnableMicro(bool yes) {
    // Stored first, so a listener asking isTransmitting() gets the new value. Voice is reported
    // for both switches: one press and release raises it twice.
    transmitting_ = yes;
    OnTransmit.Invoke(yes);
    OnMobileButton(FPSMobileButton::Voice);
}

void kx_TouchHelper::OnPushToTalkChange(bool active) {
    if (engine::GameObject* button = PushToTalkButton.get()) button->SetActive(active);
}

// [SECTION] the look finger

int kx_TouchHelper::GetUsableTouch() {
    engine::World* world = engine::World::current();
    // A reference into the world's state: each return below also stores its result, so the choice
    // carries over to the next call.
    int& chosen = m_Touch();
    if (!world) return chosen = -1;
    const std::vector<engine::Touch>& touches = engine::Input::of(*world).touches();
    if (touches.empty()) return chosen = -1;
    std::vector<int>& ids = m_Touches();
    ids.clear();
    for (const engine::Touch& t : touches) ids.push_back(t.fingerId);
    // Ignored fingers go before the earlier choice is tested, so a look finger that gets onto the
    // ignore list loses the view.
    if (const kx_TouchHelper* helper = Instance())
        std::erase_if(ids, [helper](int id) { return contains(helper->ActiveIgnoreTouches, id); });
    if (ids.empty()) return chosen = -1;
    // The earlier finger keeps the view while it is still eligible. With fingers 0, 1 and 2 down,
    // 0 ignored and none chosen yet, 1 is picked; when 1 lifts, the next call picks 2. Without the
    // test, the view could jump to another finger whenever the order of touches changed.
    if (!contains(ids, chosen)) chosen = ids.front();
    return chosen;
}
