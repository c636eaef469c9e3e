// The intro's fade and the move to the lobby.
#include "slots/scene_intro.h"

#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace Korvo::Slots {

void SceneIntro::Update() {
    age += engine::Time::deltaTime();
    fade = engine::Mathf::Clamp01(age - kFadeStart);
    if (!loading_ && age >= kLobbyAfter) {
        loading_ = true;
        engine::SceneManagement::LoadScene("Lobby");
    }
}

}  // namespace Korvo::Slots
