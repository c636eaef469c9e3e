// Throwing the supply beacon.
#include "player/kx_throw_kits.h"

#include "core/kx_game_data.h"
#include "input/kx_touch_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"
#include "player/i_player_class_kit.h"
#include "player/kx_drop_caller.h"

// On the owner's copy the throw key, or the kit button in a touch world, leads to ThrowCaller when
// a kit is left and a prefab is named. ThrowCaller spawns the beacon, passes it the kit id and
// delay, and pushes it forward. The class kit is looked up at the moment of the throw, with 0 when
// the scene has no class provider.
int kx_ThrowKits::classKit() const {
    const IPlayerClassKit* classes = engine::FindObjectOfType<IPlayerClassKit>();
    return classes ? classes->ClassKit() : 0;
}

void kx_ThrowKits::OnUpdate() {
    if (!isMine()) return;
    const kx_GameData* data = kx_GameData::Instance();
    // An open chat blocks the key, since the same key press may be part of a message.
    if ((data && data->isChating) || AmountOfKits < 1 || DropCallerPrefab.empty()) return;
    if (engine::Input::GetKeyDown(ThrowKey)) ThrowCaller(classKit());
}

void kx_ThrowKits::OnEnable() {
    kx_Behaviour::OnEnable();
    // The flag keeps the handler bound once, so one tap cannot spend two kits.
    if (!world().isTouch() || touchSubscribed_) return;
    kx_TouchHelper::OnKit += kx_TouchHelper::ButtonEvent::Bind<&kx_ThrowKits::OnMobileClick>(this);
    touchSubscribed_ = true;
}

void kx_ThrowKits::OnDisable() {
    if (touchSubscribed_) {
        kx_TouchHelper::OnKit -=
            kx_TouchHelper::ButtonEvent::Bind<&kx_ThrowKits::OnMobileClick>(this);
        touchSubscribed_ = false;
    }
    kx_Behaviour::OnDisable();
}

void kx_ThrowKits::OnMobileClick() {
    // Every copy of a player carries the thrower; only the owner's throws.
    if (!isMine()) return;
    if (AmountOfKits >= 1 && !DropCallerPrefab.empty()) ThrowCaller(classKit());
}

void kx_ThrowKits::ThrowCaller(int id) {
    // The count is not checked here; both callers in this class make sure that at least one kit is
    // left.
    AmountOfKits -= 1;
    const engine::Vector3 at = InstancePoint ? InstancePoint->position() : transform().position();
    engine::GameObject* caller = world().scenes().instantiate(DropCallerPrefab, at, {});
    if (!caller) return;
    if (kx_DropCaller* beacon = caller->GetComponent<kx_DropCaller>()) beacon->SetUp(id, CallDelay);
    if (physics::Rigidbody* body = caller->GetComponent<physics::Rigidbody>())
        body->AddForce(transform().forward() * ForceImpulse);
    if (SpawnSound) engine::AudioSource::PlayClipAtPoint(SpawnSound, transform().position());
}
