// Spectating with the room camera.
#include "match/kx_watch_mode.h"

#include "match/kx_game_manager.h"
#include "match/kx_room_menu_hud.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"

namespace {}

// Lets a player watch the map through the room camera and puts things back afterwards.
// SetSpectatorMode does the work in both directions, and Escape and SetActive reach it only to
// leave. Entering remembers where the camera stood, and leaving returns it there.
bool kx_SpectatorMode::IsActive() {
    const kx_SpectatorMode* s = Instance();
    return kx_RoomMenuHud::Instance() && s && s->isActive;
}

void kx_SpectatorMode::Awake() {
    kx_Behaviour::Awake();
    ClaimInstance(*this);
    if (!SpectatorObject) {
        engine::GameObject& go = engine::GameObject::Create(world(), "Spectator");
        // Kept off until SetSpectatorMode(true) switches it on.
        go.SetActive(false);
        SpectatorObject = &go;
    }
}

void kx_SpectatorMode::OnDestroy() {
    kx_Behaviour::OnDestroy();
    ReleaseInstance(*this);
}

void kx_SpectatorMode::SetSpectatorMode(bool active) {
    kx_GameManager* manager = kx_GameManager::Instance();
    engine::GameObject* camera = manager ? manager->m_RoomCamera.get() : nullptr;
    if (active) {
        if (engine::GameObject* s = SpectatorObject.get()) s->SetActive(true);
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
        if (camera) {
            // The camera's place is stored on the first entry only, so entering again after the
            // camera has moved cannot replace its home with a spot in mid-flight.
            if (!homeKept_) {
                cameraHome_ = camera->transform().position();
                cameraHomeRotation_ = camera->transform().rotation();
                homeKept_ = true;
            }
            camera->SetActive(true);
        }
        if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) hud->ShowMenu(false);
        isActive = true;
        return;
    }
    // Leaving turns the spectator off.
    if (engine::GameObject* s = SpectatorObject.get()) s->SetActive(false);
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    if (camera && homeKept_) {
        camera->transform().setPosition(cameraHome_);
        camera->transform().setRotation(cameraHomeRotation_);
    }
    // Someone who has already joined does not need the team choice, so the menu and join buttons
    // return only before that.
    if (!kx_GameManager::Joined())
        if (kx_RoomMenuHud* hud = kx_RoomMenuHud::Instance()) {
            hud->ShowMenu(true);
            hud->SetUpJoinButtons(true);
        }
    isActive = false;
}

// Can only end spectating: SetActive(true) does nothing, and so does SetActive(false) when the
// mode is already off.
void kx_SpectatorMode::SetActive(bool active) {
    if (isActive && !active) SetSpectatorMode(false);
}

void kx_SpectatorMode::OnUpdate() {
    if (isActive && engine::Input::GetKeyDown(engine::KeyCode::Escape)) SetSpectatorMode(false);
}
