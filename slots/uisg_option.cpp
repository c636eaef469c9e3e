// The options screen's toggles and menu button.
#include "slots/uisg_option.h"

#include "platform/engine/scene.h"
#include "slots/qe_setting.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"

namespace Korvo::Slots {

void UISGOption::Open() {
    visible = true;
    musicOff = QeSetting::MusicVolume() == 0;
    soundOff = QeSetting::SoundVolume() == 0;
    SceneSlotGame::uiState() = 1;
}

void UISGOption::Close() {
    if (!visible) return;
    visible = false;
    SceneSlotGame::uiState() = 0;
}

void UISGOption::OnMusicToggle(bool on) {
    PlayButtonSound();
    musicOff = on;
    QeSetting::MusicVolume() = on ? 0 : 100;
    QeSetting::Save();
    if (auto* sound = SlotSound::instance()) {
        if (on)
            sound->MusicStop();
        else
            sound->MusicPlay();
    }
}

void UISGOption::OnSoundToggle(bool on) {
    PlayButtonSound();
    soundOff = on;
    QeSetting::SoundVolume() = on ? 0 : 100;
    QeSetting::Save();
}

void UISGOption::OnButtonMenu() {
    PlayButtonSound();
    Close();
    engine::SceneManagement::LoadScene("Lobby");
}

}  // namespace Korvo::Slots
