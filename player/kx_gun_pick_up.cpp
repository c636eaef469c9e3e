// A floor weapon: entering, looking, the prompt, taking it.
#include "player/kx_gun_pick_up.h"

#include <cctype>

#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "periphery/kx_player_hud.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "player/i_player_gun_manager.h"
#include "player/kx_camera_ray.h"
#include "player/kx_gun_pick_up_manager.h"
#include "player/kx_player_references.h"
#include "player/match_link.h"

namespace {
// Upper case outside the rich-text tags, which keep their spelling.
std::string upperOutsideTags(std::string text) {
    // The flag is set before the case change and cleared after it, so both brackets and all
    // between them stay as they are: "<b>e</b> take" becomes "<b>E</b> TAKE".
    bool inTag = false;
    for (char& ch : text) {
        if (ch == '<') inTag = true;
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char for bytes above 127.
        if (!inTag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (ch == '>') inTag = false;
    }
    return text;
}

kx_CameraRay* cameraRayOf(engine::GameObject& player) {
    kx_PlayerReferences* refs = player.GetComponent<kx_PlayerReferences>();
    return refs ? refs->cameraRay.get() : nullptr;
}
}  // namespace

bool kx_GunPickUp::PickUpInputPressed() { return engine::Input::GetKeyDown(engine::KeyCode::E); }

void kx_GunPickUp::Awake() {
    kx_Behaviour::Awake();
    pickupManager = kx_GunPickUpManager::Instance();
    if (kx_GameData* data = kx_GameData::Instance()) CacheGun = data->GetWeapon(GunID);
    // Only the low byte of the draw is kept, so 300 becomes 44. The same value must be passed to
    // SetActiver on entering and on leaving.
    uniqueLocal = static_cast<std::uint8_t>(engine::Random::Range(0, 9998) & 0xFF);
}

void kx_GunPickUp::Start() {
    // The level's pickups are made before the scene's manager: they join it here.
    if (!pickupManager) pickupManager = kx_GunPickUpManager::Instance();
    if (kx_GunPickUpManager* m = pickupManager.get()) m->Register(*this);
    if (kx_GameData* data = kx_GameData::Instance()) CacheGun = data->GetWeapon(GunID);
    // The countdown starts here, so AutoDestroy and DestroyIn must have their final values before
    // Start runs.
    if (AutoDestroy) engine::Destroy(&gameObject(), DestroyIn);
    if (m_DetectMode == DetectMode::Trigger) {
        // Entries are ignored for the first kRetakeDelay seconds, so that a player standing where
        // the weapon was dropped doesn't pick up its trigger at once.
        PickupOnCollide = false;
        Invoke(
            "RetakeDelay", [this] { PickupOnCollide = true; }, kRetakeDelay);
    }
}

void kx_GunPickUp::OnDestroy() {
    // A weapon can vanish while the player stands in it, taken or timed out; leaving first hides
    // the prompt and switches the camera ray off.
    if (Into) leave();
    if (kx_GunPickUpManager* m = pickupManager.get()) m->Unregister(*this);
    kx_Behaviour::OnDestroy();
}

bool kx_GunPickUp::blockedByMatch() const {
    return match_link::State() == MatchState::Waiting ||
           const_cast<kx_GunPickUp*>(this)->GetGameMode() == GameMode::GR;
}

void kx_GunPickUp::OnTriggerEnter(physics::Collider& other) {
    if (blockedByMatch() || !PickupOnCollide || !other.CompareTag("Player")) return;
    net::NetworkView* view = other.GetComponentInParent<net::NetworkView>();
    // Bodies of remote players enter the trigger on this client too; only the locally owned one
    // may raise the prompt.
    if (!view || !view->isMine()) return;
    Into = true;
    // Where triggers overlap, the one entered last owns the key press in Trigger mode, as OnUpdate
    // compares against this.
    if (kx_GunPickUpManager* m = pickupManager.get()) m->LastTrigger = this;
    localPlayerIn = view;
    Equiped = false;
    // Only knives are checked for being carried already. Equiped has to be settled before
    // FocusThis, which chooses the prompt text by it, and it also makes OnUpdate ignore the key.
    if (CacheGun.Type == GunType::Knife)
        if (kx_PlayerReferences* refs = view->GetComponent<kx_PlayerReferences>())
            if (IPlayerGunManager* guns = refs->GunManager()) Equiped = guns->HasWeapon(GunID);
    if (m_DetectMode == DetectMode::Trigger) {
        FocusThis(true);
    } else if (kx_CameraRay* ray = cameraRayOf(view->gameObject())) {
        ray->SetActiver(true, uniqueLocal, this);
    }
}

void kx_GunPickUp::OnTriggerExit(physics::Collider& other) {
    if (!Into || !other.CompareTag("Player")) return;
    leave();
}

void kx_GunPickUp::leave() {
    // Also reached from OnDestroy. The player's handle is reset last because the camera ray is
    // found through it.
    Into = false;
    FocusThis(false);
    if (net::NetworkView* view = localPlayerIn.get())
        if (m_DetectMode == DetectMode::Raycast)
            if (kx_CameraRay* ray = cameraRayOf(view->gameObject()))
                ray->SetActiver(false, uniqueLocal);
    localPlayerIn.reset();
}

void kx_GunPickUp::FocusThis(bool focus) {
    // Focus is recorded before the HUD is looked up, so that taking by key in Raycast mode works
    // without a HUD.
    isFocus = focus;
    kx_PlayerHUD* hud = kx_PlayerHUD::Instance();
    if (!hud) return;
    if (!focus) {
        hud->HidePickUp();
        return;
    }
    const std::string text = Equiped
                                 ? engine::Format(kx_GameTexts::PickUpWeaponEquipped, CacheGun.Name)
                                 : engine::Format(kx_GameTexts::PickUpWeapon, CacheGun.Name);
    hud->ShowPickUp(upperOutsideTags(text), CacheGun.GunIcon);
}

void kx_GunPickUp::OnUpdate() {
    if (!Into || Equiped) return;
    const bool pressed = PickUpInputPressed();
    if (!pressed) return;
    if (m_DetectMode == DetectMode::Raycast
            ? isFocus
            : (pickupManager && pickupManager->LastTrigger.get() == this))
        Pickup();
}

void kx_GunPickUp::Pickup() {
    // Repeated here because Pickup is public and can be called without passing the trigger and key
    // checks.
    if (GetGameMode() == GameMode::GR) return;
    if (kx_GunPickUpManager* m = pickupManager.get())
        m->SendPickUp(gameObject().name(), GunID, Info.Bullets, Info.Clips);
    FocusThis(false);
    onPickUp.Invoke();
}
