// The lobby's buttons and back key.
#include "slots/scene_lobby.h"

#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/qe_setting.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"
#include "slots/uisg_message.h"
#include "slots/uisg_option.h"
#include "slots/uisg_shop.h"

namespace Korvo::Slots {

// Builds the lobby's widgets in code and routes their clicks to the scene's handlers. Awake makes
// the widgets; Start then ties the gold text to the shared gold number, which writes to it from
// then on. The callbacks hold a handle and look it up when called, so a call that comes after the
// lobby is gone does nothing.
void SceneLobby::Awake() {
    claim(*this);
    engine::Handle<SceneLobby> self(this);
    auto on = [self](void (SceneLobby::*handler)()) {
        return [self, handler] {
            if (auto* s = self.get()) (s->*handler)();
        };
    };
    engine::GameObject& root = gameObject();
    ui::AddImage(root, "Background", {0, 0}, {1920, 1080}, "LobbyBackground").raycastTarget = false;
    goldText = &ui::AddText(root, "Gold", {0, 460}, {500, 70});
    slotButton = &ui::AddButton(root, "ButtonSlot", "Play", {0, 0}, {500, 300},
                                on(&SceneLobby::OnButtonSlot));
    shopButton = &ui::AddButton(root, "ButtonShop", "Shop", {-300, -400}, {240, 90},
                                on(&SceneLobby::OnButtonShop));
    optionButton = &ui::AddButton(root, "ButtonOption", "Options", {300, -400}, {240, 90},
                                  on(&SceneLobby::OnButtonOption));
}

void SceneLobby::Start() {
    engine::Time::setTimeScale(1.f);
    // This state belongs to the world and outlives a scene change; a 1 left over from another
    // scene would keep the back key dead here.
    SceneSlotGame::uiState() = 0;
    engine::Handle<SceneLobby> self(this);
    // The gold number outlives the scenes, so callbacks of earlier ones are dropped first;
    // otherwise they would pile up with each visit.
    QeSetting::Gold().ClearUITexts();
    QeSetting::Gold().AddUIText([self](const std::string& t) {
        if (auto* s = self.get()) ui::SetText(s->goldText, t);
    });
}

void SceneLobby::OnButtonSlot() {
    PlayButtonSound();
    engine::SceneManagement::LoadScene("SlotGame");
}

void SceneLobby::OnButtonShop() {
    PlayButtonSound();
    if (auto* shop = UISGShop::instance()) shop->Open();
}

void SceneLobby::OnButtonOption() {
    PlayButtonSound();
    if (auto* option = UISGOption::instance()) option->Open();
}

void SceneLobby::Update() {
    if (SceneSlotGame::uiState() == 0 && engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        // The answer may come later, so the callback captures the world and does not depend on the
        // lobby. Result 0 quits; any other answer changes nothing.
        engine::World* w = &world();
        UISGMessage::Show("Quit", "Do you want to quit this program ?", MsgType::OkCancel,
                          [w](int result) {
                              if (result == 0) w->Quit();
                          });
    }
}

}  // namespace Korvo::Slots
