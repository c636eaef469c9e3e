// The options screen's toggles and menu button.
#include "slots/uisg_option.h"

#include "platform/engine/scene.h"
#include "slots/qe_setting.h"
#include "slots/scene_slot_game.h"
#include "slots/slot_sound.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

// Lets the player silence music and sound and return to the lobby. Open sets the toggles from the
// stored volumes, and each change is written back to QeSetting and saved at once. The toggles are
// inverted: on means a volume of 0. uiState is 1 from Open until Close.
void UISGOption::Awake() {
    claim(*this);
    engine::Handle<UISGOption> self(this);
    auto& w = ui::AddWindow(gameObject(), "Window");
    window = &w;
    ui::AddImage(w, "Background", {0, 0}, {700, 500}, "OptionBackground");
    musicToggle = &ui::AddToggle(w, "Music", "Music off", {0, 120}, {400, 70}, [self](bool on) {
        if (auto* s = self.get()) s->OnMusicToggle(on);
    });
    soundToggle = &ui::AddToggle(w, "Sound", "Sound off", {0, 20}, {400, 70}, [self](bool on) {
        if (auto* s = self.get()) s->OnSoundToggle(on);
    });
    menuButton = &ui::AddButton(w, "ButtonMenu", "Menu", {0, -140}, {260, 80}, [self] {
        if (auto* s = self.get()) s->OnButtonMenu();
    });
    closeButton = &ui::AddButton(w, "ButtonClose", "X", {320, 220}, {50, 50}, [self] {
        if (auto* s = self.get()) {
            PlayButtonSound();
            s->Close();
        }
    });
}

void UISGOption::Open() {
    visible = true;
    ui::SetShown(window, true);
    // Set without notifying, because OnMusicToggle would otherwise run on opening, click, save the
    // settings and restart or stop the music.
    if (musicToggle) musicToggle->SetIsOnWithoutNotify(QeSetting::MusicVolume() == 0);
    if (soundToggle) soundToggle->SetIsOnWithoutNotify(QeSetting::SoundVolume() == 0);
    SceneSlotGame::uiState() = 1;
}

void UISGOption::Close() {
    // A call while the screen is already closed must not reset uiState, which other dialogs set as
    // well.
    if (!visible) return;
    visible = false;
    ui::SetShown(window, false);
    SceneSlotGame::uiState() = 0;
}

void UISGOption::OnMusicToggle(bool on) {
    PlayButtonSound();
    // Only 0 and 100 are written, so switching the music back on gives 100 whatever the level was
    // before.
    QeSetting::MusicVolume() = on ? 0 : 100;
    QeSetting::Save();
    // The saved volume is not enough for music that is already playing, so the player is also told
    // to stop or start.
    if (auto* sound = SlotSound::instance()) {
        if (on)
            sound->MusicStop();
        else
            sound->MusicPlay();
    }
}

void UISGOption::OnSoundToggle(bool on) {
    PlayButtonSound();
    QeSetting::SoundVolume() = on ? 0 : 100;
    QeSetting::Save();
}

void UISGOption::OnButtonMenu() {
    PlayButtonSound();
    // Closing first puts uiState back to 0 before the lobby is loaded.
    Close();
    engine::SceneManagement::LoadScene("Lobby");
}

}  // namespace Korvo::Slots
