// The touch HUD's buttons and groups: each operation's event followed by its button value,
// the weapon switcher, the dragged button's clamp, the layer flags, when the HUD shows, and
// every held control letting go when the HUD hides, its element is switched off or its
// finger is cancelled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/kx_event_handler.h"
#include "input/kx_joystick.h"
#include "input/kx_mobile_button_layers.h"
#include "input/kx_persitent_button.h"
#include "input/kx_touch_bloquer.h"
#include "input/kx_touch_button.h"
#include "input/kx_weapon_mobile_switcher.h"
#include "input/touch_bindings.h"
#include "platform/engine/ui/rect_transform.h"
#include "touch_fixture.h"

namespace {

using engine::Vector2;
using Korvo::Mobile::FPSMobileButton;
using Korvo::Mobile::kx_MobileButtonLayers;
using Korvo::Mobile::kx_PersitentButton;
using Korvo::Mobile::MobileButtonsLayers;
namespace ui = engine::ui;

// What the events delivered, in order.
struct Heard {
    // One log for every event, so a test can check the order between an operation's own event and
    // the button value.
    std::vector<std::string> lines;
    // This callback and the ones below capture this, so a Heard must stay where it was built: a
    // copy's callbacks would still write into the original's lines.
    std::function<void()> fire = [this] { lines.push_back("fire"); };
    std::function<void()> reload = [this] { lines.push_back("reload"); };
    std::function<void()> crouch = [this] { lines.push_back("crouch"); };
    std::function<void()> jump = [this] { lines.push_back("jump"); };
    std::function<void()> kit = [this] { lines.push_back("kit"); };
    std::function<void()> pause = [this] { lines.push_back("pause"); };
    std::function<void(bool)> transmit = [this](bool on) {
        lines.push_back(on ? "transmit on" : "transmit off");
    };
    std::function<void(FPSMobileButton)> button = [this](FPSMobileButton b) {
        lines.push_back("button " + std::string(Korvo::Mobile::NameOf(b)));
    };
    void listen() {
        kx_TouchHelper::OnFireClick += kx_TouchHelper::ButtonEvent::Of(fire);
        kx_TouchHelper::OnReload += kx_TouchHelper::ButtonEvent::Of(reload);
        kx_TouchHelper::OnCrouch += kx_TouchHelper::ButtonEvent::Of(crouch);
        kx_TouchHelper::OnJump += kx_TouchHelper::ButtonEvent::Of(jump);
        kx_TouchHelper::OnKit += kx_TouchHelper::ButtonEvent::Of(kit);
        kx_TouchHelper::OnPause += kx_TouchHelper::ButtonEvent::Of(pause);
        kx_TouchHelper::OnTransmit += kx_TouchHelper::BoolEvent::Of(transmit);
        kx_TouchHelper::onMobileButton += kx_TouchHelper::MobileButtonEvent::Of(button);
    }
    // Moves the log out and leaves it empty, so each check sees only what was raised since the
    // last take. Tests also call it just to drop the events of their setup.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// Stands in for the chat input. It registers itself in Awake, so adding the component is enough
// for OnChat to reach it, and it counts the submits.
struct FakeChat : engine::Behaviour, ITouchChat {
    int submits = 0;
    void OnSubmit() override { ++submits; }
    void Awake() override { input::Links().chat.set(this, this); }
};

class Hud : public touch_test::TouchWorld {
  protected:
    // Subscribes before any test body runs. The heard member is already built when the constructor
    // body starts.
    Hud() { heard.listen(); }
    // A button of the HUD at a place, bound to its action, blocking the look like the
    // scene's buttons do.
    kx_TouchButton& button(const char* name, Vector2 at, TouchAction action) {
        ui::Image& image = element(name, at, {100, 100});
        auto& b = image.gameObject().AddComponent<kx_TouchButton>();
        image.gameObject().AddComponent<kx_TouchBloquer>();
        BindTouchAction(b, action, *helper, switcher);
        return b;
    }
    // Reads the rectangle anew at each call, so it gives both the place to press and, after a
    // drag, the place the button has now.
    static Vector2 centreOf(const engine::Component& c) {
        return c.gameObject().GetComponent<ui::RectTransform>()->screenRect().center();
    }
    Heard heard;
    kx_WeaponMobileSwitcher* switcher = nullptr;
};

TEST_F(Hud, EachOperationRaisesItsOwnEventThenItsButtonValue) {
    auto& chat = engine::GameObject::Create("Chat").AddComponent<FakeChat>();
    struct Case {
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // can hold them.
        void (*op)(kx_TouchHelper&);
        std::vector<std::string> heard;
    } cases[] = {
        {[](kx_TouchHelper& h) { h.OnFireClicked(); }, {"fire", "button Fire"}},
        {[](kx_TouchHelper& h) { h.OnReloadClicked(); }, {"reload", "button Reload"}},
        {[](kx_TouchHelper& h) { h.OnCrouchClicked(); }, {"crouch", "button Crouch"}},
        {[](kx_TouchHelper& h) { h.OnJumpClicked(); }, {"jump", "button Jump"}},
        {[](kx_TouchHelper& h) { h.OnKitClicked(); }, {"kit", "button Kit"}},
        {[](kx_TouchHelper& h) { h.OnPauseClick(); }, {"pause", "button Pause"}},
        {[](kx_TouchHelper& h) { h.OnChat(); }, {"button Chat"}},
        {[](kx_TouchHelper& h) { h.SetAim(); }, {"button Aim"}},
    };
    // Each operation runs once, with SetAim last. That is why the checks below expect one chat
    // submit and the aim switched on, and why a second SetAim must switch it off.
    for (const Case& c : cases) {
        c.op(*helper);
        EXPECT_EQ(heard.take(), c.heard) << c.heard.back();
    }
    EXPECT_EQ(chat.submits, 1) << "the chat input toggled";
    EXPECT_TRUE(helper->isAim);
    helper->SetAim();
    EXPECT_FALSE(helper->isAim);
    // Drops the button value of the second SetAim, so that only the microphone's events are
    // compared next.
    heard.take();
    helper->EnableMicro(true);
    helper->EnableMicro(false);
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"transmit on", "button Voice", "transmit off",
                                                      "button Voice"}));
}

TEST_F(Hud, FingersWorkTheButtonsAsWired) {
    show();
    kx_TouchButton& fire = button("Fire", {500, -200}, TouchAction::Fire);
    kx_TouchButton& jump = button("Jump", {350, -250}, TouchAction::Jump);
    kx_TouchButton& voice = button("Voice", {-500, 200}, TouchAction::Voice);
    down(1, centreOf(fire));
    EXPECT_TRUE(helper->FireDown);
    // Finger 1 still holds Fire, so this press must raise nothing: the list at the end of the test
    // has a single "fire".
    down(2, centreOf(fire));  // a second finger on the held button
    up(2);
    EXPECT_TRUE(helper->FireDown) << "the second finger's release frees nothing";
    up(1);
    EXPECT_FALSE(helper->FireDown);
    down(3, centreOf(jump));
    up(3);
    down(4, centreOf(voice));
    EXPECT_TRUE(helper->isTransmitting());
    up(4);
    // Fire and Jump speak only on the press, Voice on the press and on the release. Eight lines
    // therefore cover the three buttons, and the second finger adds none.
    EXPECT_EQ(heard.take(),
              (std::vector<std::string>{"fire", "button Fire", "jump", "button Jump", "transmit on",
                                        "button Voice", "transmit off", "button Voice"}));
    // Every button here carries a blocker, so each of the four fingers was listed on its press and
    // must have been taken off on its release.
    EXPECT_TRUE(helper->ActiveIgnoreTouches.empty());
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(Hud, ThePushToTalkButtonIsOfferedExactlyWithVoiceChat) {
    for (bool voice : {true, false}) {
        // Set before the second helper is created, so that its start already sees the value under
        // test.
        kx_GameData::Instance()->UseVoiceChat = voice;
        auto& hud = engine::ui::CreateCanvas(world(), "Other");
        engine::GameObject& talk = engine::ui::CreatePanel(hud, "PushToTalk");
        auto& other = hud.AddComponent<kx_TouchHelper>();
        other.PushToTalkButton = &talk;
        step();
        EXPECT_EQ(talk.activeSelf(), voice);
        // Removes this pass's canvas and helper before the next one builds its own.
        engine::DestroyImmediate(&hud);
    }
}

TEST_F(Hud, TheHudShowsFromTheSpawnUntilTheRoundEndsAndHidesWhilePaused) {
    EXPECT_FALSE(helper->isCanvasShown()) << "hidden until the first spawn";
    // Set by hand before the spawn, so the check after it proves that the spawn event cleared it.
    helper->isAim = true;
    kx_EventHandler::DispatchPlayerLocalSpawnEvent();
    EXPECT_TRUE(helper->isCanvasShown());
    EXPECT_FALSE(helper->isAim) << "a new life starts from the hip";
    kx_EventHandler::DispatchGamePauseEvent(true);
    EXPECT_FALSE(helper->isCanvasShown());
    kx_EventHandler::DispatchGamePauseEvent(false);
    EXPECT_TRUE(helper->isCanvasShown()) << "resumed before any respawn";
    kx_EventHandler::DispatchRoundEndEvent();
    EXPECT_FALSE(helper->isCanvasShown());
}

// Every control a finger holds, and every way its release could be lost.
TEST_F(Hud, HeldControlsLetGoWhenTheHudHidesTheirElementGoesOrTheFingerIsCancelled) {
    ui::Image& back = element("Joystick", {-540, -260}, {200, 200});
    // With the pivot in the corner, the 200x200 image spans screen 100 to 300 on both axes, and
    // its centre is (200, 200).
    back.rectTransform()->pivot = {0, 0};
    ui::Image& knob = ui::CreateWidget<ui::Image>(back.gameObject(), "Stick");
    knob.rectTransform()->place({0, 0}, {80, 80});
    auto& stick = back.gameObject().AddComponent<kx_Joystick>();
    // Must be set before the step below, since a joystick that starts without its knob logs an
    // error and switches itself off.
    stick.StickRect = knob.rectTransform();
    back.gameObject().AddComponent<kx_TouchBloquer>();
    kx_TouchButton& fire = button("Fire", {500, -200}, TouchAction::Fire);
    // Fire is both a button and a dragged control, so one finger holds two components and losing
    // it must free both.
    auto& dragged = fire.gameObject().AddComponent<kx_PersitentButton>();
    kx_TouchButton& voice = button("Voice", {-500, 200}, TouchAction::Voice);
    step();
    // Taken before any finger touches the button. Every pass compares with it, so a button left
    // off its home by one loss would show.
    const Vector2 fireHome = centreOf(fire);

    enum class Loss { RoundEnd, Pause, ElementOff, Cancelled };
    // The same three controls go through each loss in turn. The number in what, 0 to 3, tells
    // which loss a failed check belongs to.
    for (Loss loss : {Loss::RoundEnd, Loss::Pause, Loss::ElementOff, Loss::Cancelled}) {
        const std::string what = std::to_string(static_cast<int>(loss));
        kx_EventHandler::DispatchPlayerLocalSpawnEvent();
        down(1, {200, 200});
        // 80 px right of the centre, on a stick that reaches 1 at 100 px, so the stick is well off
        // zero when the finger is lost.
        move(1, {280, 200});
        down(2, fireHome);
        // 50 px from home (40 across, 30 up), inside the clamp, so the button really moves and has
        // a way to go back.
        move(2, fireHome + Vector2{40, 30});
        down(3, centreOf(voice));
        // Proves that all three controls are held before the loss. Without these checks the ones
        // after it could pass on controls that were never pressed.
        ASSERT_EQ(stick.lastId, 1) << what;
        ASSERT_TRUE(helper->FireDown) << what;
        ASSERT_TRUE(helper->isTransmitting()) << what;
        ASSERT_EQ(helper->ActiveIgnoreTouches.size(), 3u) << what;
        // Drops the events of the presses, so the comparison after the loss sees only what letting
        // go raised.
        heard.take();
        switch (loss) {
            case Loss::RoundEnd:
                kx_EventHandler::DispatchRoundEndEvent();
                break;
            case Loss::Pause:
                kx_EventHandler::DispatchGamePauseEvent(true);
                break;
            case Loss::ElementOff:
                // The HUD itself stays shown here; only the elements under the fingers are
                // switched off.
                for (auto* element : {&back.gameObject(), &fire.gameObject(), &voice.gameObject()})
                    element->SetActive(false);
                break;
            case Loss::Cancelled:
                fingers().touchCancel(1);
                fingers().touchCancel(2);
                fingers().touchCancel(3);
                // Only cancelled fingers get a frame to be delivered. After the other three losses
                // the checks run at once, so the controls must let go within the event or the
                // SetActive call itself.
                step();
                break;
        }
        EXPECT_EQ(stick.lastId, kx_Joystick::kFree) << what;
        EXPECT_EQ(stick.Horizontal(), 0.0f) << what;
        EXPECT_EQ(knob.rectTransform()->anchoredPosition, (Vector2{0, 0})) << what;
        EXPECT_FALSE(helper->FireDown) << what;
        EXPECT_FALSE(helper->isTransmitting()) << what;
        // Voice is the only one of the three whose release raises events, and it must raise them
        // exactly once.
        EXPECT_EQ(heard.take(), (std::vector<std::string>{"transmit off", "button Voice"})) << what;
        EXPECT_TRUE(helper->ActiveIgnoreTouches.empty()) << what;
        EXPECT_EQ(dragged.touchID, kx_PersitentButton::kNone) << what;
        EXPECT_EQ(centreOf(fire), fireHome) << what;
        // Back in play, the fingers finally lift: nothing fires, nothing warns.
        for (auto* element : {&back.gameObject(), &fire.gameObject(), &voice.gameObject()})
            element->SetActive(true);
        kx_EventHandler::DispatchGamePauseEvent(false);
        // Cancelled fingers have already left the screen, so only the other losses still have
        // fingers to lift.
        if (loss != Loss::Cancelled) {
            up(1);
            up(2);
            up(3);
        }
        step();
        EXPECT_TRUE(heard.take().empty()) << what;
        // A blocker warns about a release it has not listed, so these late lifts must not reach it
        // as unknown releases.
        EXPECT_EQ(warnings(), 0u) << what;
    }
}

TEST_F(Hud, AnIdOffTheScreenLeavesTheIgnoreList) {
    // Both ids are planted by hand. Finger 4 then comes down on the screen and finger 9 never
    // does, so only 9 may be dropped.
    helper->ActiveIgnoreTouches = {4, 9};
    down(4, {100, 600});
    EXPECT_EQ(helper->ActiveIgnoreTouches, std::vector<int>{4});
}

TEST_F(Hud, TheDraggedButtonFollowsWithinItsClampAndGoesHomeOnRelease) {
    show();
    kx_TouchButton& fire = button("Fire", {0, 0}, TouchAction::Fire);
    auto& dragged = fire.gameObject().AddComponent<kx_PersitentButton>();
    step();
    const Vector2 home{640, 360};
    // The distances in the table below are measured from this home, so a wrong one ends the test
    // here.
    ASSERT_EQ(dragged.defaultRawPosition, home);
    // The rows run in order under one finger and build on each other. An ignored move leaves the
    // button where the row before put it: 800 is 160 px away, so it stays at 700.
    struct Case {
        Vector2 to;
        Vector2 at;  // where the button is afterwards
    } cases[] = {
        {{700, 360}, {700, 360}},  // 60 px from home: follows
        {{800, 360}, {700, 360}},  // 160 px: ignored
        {{640, 450}, {640, 450}},  // 90 px
        {{640, 470}, {640, 450}},  // 110 px: ignored
    };
    down(1, home);
    for (const Case& c : cases) {
        move(1, c.to);
        EXPECT_EQ(dragged.ScreenPosition(), c.at) << c.to.x << "," << c.to.y;
    }
    up(1);
    EXPECT_EQ(dragged.ScreenPosition(), home);
    // The same button without its clamp: 900 is 260 px from home, far past the distance that was
    // ignored above, and it now follows.
    dragged.Clamped = false;
    down(2, home);
    move(2, {900, 360});
    EXPECT_EQ(dragged.ScreenPosition(), (Vector2{900, 360})) << "unclamped";
    up(2);
}

TEST_F(Hud, LayerFlagsShowAndHideTheirGroupsAndAllActsOnEvery) {
    auto& layers = canvas().AddComponent<kx_MobileButtonLayers>();
    auto group = [&](const char* name) { return &element(name, {0, 0}, {10, 10}).gameObject(); };
    layers.movementJoystick = group("Joystick");
    layers.weaponSelector = group("Selector");
    layers.kitsButton = group("Kit");
    layers.chatButton = group("Chat");
    layers.voiceButton = group("Voice");
    layers.weaponButtons = {group("Fire"), group("Reload")};
    layers.movementButtons = {group("Jump"), group("Crouch")};
    // Draws the seven groups as a string, '.' for shown and 'x' for hidden. For the two lists it
    // looks at the second entry, so a flag that reached only the first button would be noticed.
    auto hidden = [&] {
        std::string out;
        for (auto* go : {layers.movementJoystick.get(), layers.weaponSelector.get(),
                         layers.kitsButton.get(), layers.chatButton.get(), layers.voiceButton.get(),
                         layers.weaponButtons[1].get(), layers.movementButtons[1].get()})
            out += go->activeSelf() ? '.' : 'x';
        return out;
    };
    using L = MobileButtonsLayers;
    // Flags combine with |. WeaponButtons with Kits gives "..x..x.": kits is third, the weapon
    // buttons sixth, and the other five must stay shown.
    struct Case {
        L layers;
        const char* hidden;  // joystick, selector, kits, chat, voice, weapon, movement buttons
    } cases[] = {
        {L::MovementJoystick, "x......"},
        {L::WeaponButtons | L::Kits, "..x..x."},
        {L::MovementButtons | L::Chat | L::Voice, "...xx.x"},
        {L::WeaponSelector, ".x....."},
        {L::All, "xxxxxxx"},
    };
    for (const Case& c : cases) {
        kx_MobileButtonLayers::HideLayers(c.layers);
        EXPECT_EQ(hidden(), c.hidden) << static_cast<int>(c.layers);
        // Shows every group again, so each row starts from the same state and tests showing as
        // well as hiding.
        kx_MobileButtonLayers::ShowLayers(L::All);
        EXPECT_EQ(hidden(), ".......");
    }
    // A layout without a joystick: the others still switch, with a warning.
    engine::DestroyImmediate(layers.movementJoystick.get());
    // An empty entry on top of the destroyed joystick. The whole call must get past both and give
    // one warning in total.
    layers.weaponButtons.push_back({});
    kx_MobileButtonLayers::HideLayers(L::All);
    EXPECT_EQ(warnings(), 1u);
    EXPECT_FALSE(layers.chatButton->activeSelf());
}

// A gun manager of four slots; switches raise the weapon-change event as the real one does.
struct FakeGuns : engine::Behaviour, ITouchGunManager {
    std::vector<int> slots{0, 6, -1, 11};  // Assault Rifle, Service Pistol, none, Combat Knife
    int current = 0;
    int TouchCurrentGunID() const override { return slots[static_cast<std::size_t>(current)]; }
    // Returns the slot, not the gun id, and raises no event itself, so a test that needs the
    // weapon-change event sends it separately.
    int TouchSwitch(bool forward) override {
        // Adding 3 modulo 4 steps back by one without going negative: from slot 0 it gives 3, from
        // slot 3 it gives 2.
        const int next = (current + (forward ? 1 : 3)) % 4;
        // An empty slot refuses the switch. It is not skipped, so current stays as it was.
        if (slots[static_cast<std::size_t>(next)] >= 0) current = next;
        return current;
    }
    int TouchGunIDInSlot(int slot) const override { return slots[static_cast<std::size_t>(slot)]; }
    // Stores the slot first, so the event carries the new gun's id and a listener that asks for
    // the current gun gets the same one.
    void changeFromElsewhere(int slot) {
        current = slot;
        kx_EventHandler::ChangeWeaponEvent(TouchCurrentGunID());
    }
};

class Switcher : public Hud {
  protected:
    // The order matters: the gun manager is linked and switcher is set before the arrows are
    // built, because button() passes switcher on when it binds them.
    Switcher() {
        guns = &engine::GameObject::Create("Guns").AddComponent<FakeGuns>();
        game->guns = guns;
        engine::GameObject& content = element("Selector", {0, -300}, {300, 80}).gameObject();
        switcher = &content.AddComponent<kx_WeaponMobileSwitcher>();
        switcher->content = &content;
        switcher->PreviewImage = &ui::CreateWidget<ui::Image>(content, "Preview");
        left = &button("Left", {-200, -300}, TouchAction::WeaponLeft);
        right = &button("Right", {200, -300}, TouchAction::WeaponRight);
        show();
    }
    std::string icon() const { return switcher->PreviewImage->sprite; }
    void tap(kx_TouchButton& b) {
        down(7, centreOf(b));
        up(7);
    }
    FakeGuns* guns = nullptr;
    kx_TouchButton* left = nullptr;
    kx_TouchButton* right = nullptr;
};

TEST_F(Switcher, TheIconFollowsTheSpawnTheArrowsAndChangesFromElsewhere) {
    kx_EventHandler::DispatchPlayerLocalSpawnEvent();
    // The icon is refreshed one second after the spawn: 0.9 s is still too early, and 0.2 s more
    // passes the mark.
    world().stepFor(0.9f);
    EXPECT_EQ(icon(), "");
    world().stepFor(0.2f);
    EXPECT_EQ(icon(), "icons/assault_rifle") << "a second after the spawn";
    EXPECT_TRUE(switcher->content->activeSelf());
    heard.take();
    // Slot 0 to slot 1, which holds gun 6. The fake raises no event, so the mark stays set until
    // the test sends one.
    tap(*right);
    EXPECT_EQ(guns->current, 1);
    EXPECT_EQ(icon(), "icons/service_pistol");
    EXPECT_TRUE(switcher->manualChanged);
    // The switch's own weapon-change event only clears the mark.
    switcher->PreviewImage->sprite = "seen once";
    kx_EventHandler::ChangeWeaponEvent(6);
    EXPECT_EQ(icon(), "seen once");
    EXPECT_FALSE(switcher->manualChanged);
    guns->changeFromElsewhere(3);  // a pickup or the gun race
    EXPECT_EQ(icon(), "icons/combat_knife");
    // From slot 3 the step back is (3 + 3) % 4 = 2, which is empty, so gun 11 stays in hand.
    tap(*left);
    EXPECT_EQ(guns->current, 3) << "the slot before is empty";
    EXPECT_EQ(icon(), "icons/combat_knife");
    // The refused left switch still raises its button value: the event tells of the press, not of
    // a changed weapon.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"button WeaponRight", "button WeaponLeft"}));
}

TEST_F(Switcher, ASwitchThatDidNotHappenLeavesTheNextChangeToRefresh) {
    kx_EventHandler::DispatchPlayerLocalSpawnEvent();
    world().stepFor(1.1f);
    // Only slot 0 is filled, so the right arrow has nowhere to go and current stays 0.
    guns->slots = {0, -1, -1, -1};
    tap(*right);
    // No event follows a refused switch. A mark left set would make the next real change look like
    // the switch's own, and the icon would go stale.
    EXPECT_FALSE(switcher->manualChanged);
    guns->slots = {0, 7, -1, -1};
    guns->changeFromElsewhere(1);
    EXPECT_EQ(icon(), "icons/heavy_pistol");
}

TEST_F(Switcher, WithoutAGunManagerItHidesAndIgnoresTheArrows) {
    // Unlinked before the spawn, so the delayed refresh already finds no manager and hides the
    // content.
    game->guns = nullptr;
    kx_EventHandler::DispatchPlayerLocalSpawnEvent();
    world().stepFor(1.1f);
    EXPECT_FALSE(switcher->content->activeSelf());
    heard.take();
    // Called directly, without a finger, so the check rests on the switcher alone: no event and no
    // mark.
    switcher->ChangeWeapon(true);
    EXPECT_TRUE(heard.take().empty());
    EXPECT_FALSE(switcher->manualChanged);
}

}  // namespace
