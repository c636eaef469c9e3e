// The idle kick.
#include "match/kx_afk.h"

#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "match/match_hud.h"
#include "match/match_probe.h"
#include "platform/engine/camera.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace Korvo::Runtime {

// Measures how long the local player has been idle and takes them out of the room once the limit
// has passed. Awake fetches the limit and switches the component off when detection is not wanted.
// OnUpdate then asks hadInput, restarts the clock on input and otherwise moves on through
// watching, warning and leaving. With a limit of 60 s these begin after 30, 50 and 60 s without
// input.
void kx_AFK::Awake() {
    kx_Behaviour::Awake();
    const kx_GameData* data = kx_GameData::Instance();
    if (data) AFKTimeLimit = data->AFKTimeLimit;
    afkText = &match::SpotText(world(), match::HudSpot::Misc, "AFKWarning");
    afkText->gameObject().SetActive(false);
    lastInput = engine::Time::time();
    oldMousePosition = engine::Input::MousePosition();
    if (!data || !data->DetectAFK) setEnabled(false);
}

bool kx_AFK::hadInput() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    if (!c || !c->inRoom()) return true;  // nothing to be idle in
    engine::Input& input = engine::Input::of(world());
    if (input.anyKey()) return true;
    if (input.mousePosition() != oldMousePosition) return true;
    // Touch screens move no pointer and press no keys: a finger is input.
    return world().isTouch() && input.touchCount() > 0;
}

void kx_AFK::OnUpdate() {
    const float now = engine::Time::time();
    engine::ui::Text* text = afkText.get();
    if (hadInput()) {
        lastInput = now;
        if (Watching) {
            if (text) text->gameObject().SetActive(false);
            Watching = false;
        }
    } else if (now - lastInput > AFKTimeLimit * 0.5f) {
        Watching = true;
    }
    // Stored only after hadInput has compared against it; done before that call, the pointer would
    // never seem to have moved.
    oldMousePosition = engine::Input::MousePosition();
    const float remaining = AFKTimeLimit - (now - lastInput);
    // True for the last ten seconds; the test on remaining keeps a negative time off the screen.
    if (lastInput + AFKTimeLimit - 10 < now && remaining >= 0 && text) {
        text->gameObject().SetActive(true);
        text->setText(
            engine::Format(kx_GameTexts::AFKWarning, engine::FormatValue(remaining, "F2")));
    }
    // The limit can stay exceeded for more frames while the room is being left, so Leaving lets
    // this block run only once.
    if (lastInput + AFKTimeLimit < now && !Leaving) {
        engine::Cursor::setLockState(engine::CursorLockMode::None);
        if (kx_NexoNetwork* facade = kx_NexoNetwork::Instance()) facade->setHasAFKKick(true);
        net::Client* c = kx_NexoNetwork::NexoClient();
        match::MatchProbe::Current().Record(match::ProbeKind::Left, {}, "idle kick");
        if (!c || !c->isConnected()) {
            const kx_GameData* data = kx_GameData::Instance();
            engine::SceneManagement::LoadScene(data ? data->MainMenuScene : "MainMenu");
        } else {
            c->leaveRoom();
        }
        Leaving = true;
    }
}

std::string kx_AFK::Warning() const {
    const engine::ui::Text* text = afkText.get();
    return text && text->gameObject().activeSelf() ? text->text() : std::string();
}

}  // namespace Korvo::Runtime
