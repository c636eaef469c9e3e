// The lobby's buttons and back key.
#include "slots/scene_lobby.h"

#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "slots/qe_setting.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"
#include "slots/uisg_message.h"
#include "slots/uisg_option.h"
#include "slots/uisg_shop.h"

namespace Korvo::Slots {

void SceneLobby::Start() {
    engine::Time::setTimeScale(1.f);
    SceneSlotGame::uiState() = 0;
    engine::Handle<SceneLobby> self(this);
    QeSetting::Gold().ClearUITexts();
    QeSetting::Gold().AddUIText([self](const std::string& t) {
        if (auto* s = self.get()) s->goldText = t;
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
        engine::World* w = &world();
        UISGMessage::Show("Quit", "Do you want to quit this program ?", MsgType::OkCancel,
                          [w](int result) {
                              if (result == 0) w->Quit();
                          });
    }
}

}  // namespace Korvo::Slots
