// The intro's fade and the move to the lobby.
#include "slots/scene_intro.h"

#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "slots/slot_ui.h"

namespace Korvo::Slots {

// Builds the intro picture fully transparent, derives its opacity from the elapsed time on each
// frame, and asks for the lobby scene once.
void SceneIntro::Awake() {
    picture = &ui::AddImage(gameObject(), "Picture", {0, 0}, {1920, 1080}, "Intro");
    picture->color.a = 0;
}

void SceneIntro::Update() {
    age += engine::Time::deltaTime();
    // At age 1.4 the fade is 0.4; from 2 seconds on it stays at 1.
    fade = engine::Mathf::Clamp01(age - kFadeStart);
    if (auto* p = picture.get()) p->color.a = fade;
    if (!loading_ && age >= kLobbyAfter) {
        loading_ = true;
        engine::SceneManagement::LoadScene("Lobby");
    }
}

}  // namespace Korvo::Slots
