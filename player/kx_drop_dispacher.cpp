// Announcing supply drops and starting their deliveries.
#include "player/kx_drop_dispacher.h"

#include <cmath>

#include "core/kx_event_handler.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_view.h"
#include "player/kx_drop_delivery.h"

// Turns a local air-kit event into a delivery on every client. While enabled, SendDevilery listens
// to onAirKit and sends the RPC to all; the handler registered in Awake checks the position, and
// RpcKitDelivery makes the delivery object, whose kx_DropDelivery does the rest. The network view
// must exist first, so Awake adds one if needed and gives it the shared id when it has none.
void kx_DropDispacher::Awake() {
    net::NetworkView* view = GetComponent<net::NetworkView>();
    if (!view) view = &gameObject().AddComponent<net::NetworkView>();
    if (view->viewID() == 0) view->SetSceneViewID(kViewId);
    view->RegisterRpc<engine::Vector3, int>(
        "RpcKitDelivery", [this](engine::Vector3 at, int kit, const net::MessageInfo&) {
            // The position ends up in transforms and is rounded to integers for the kit's name,
            // neither of which can work with NaN or infinity.
            if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) {
                engine::Log::Warning("A supply drop at a position that is not a number ignored");
                return;
            }
            RpcKitDelivery(at, kit);
        });
}

void kx_DropDispacher::OnEnable() {
    // A second subscription would send each drop twice.
    if (subscribed_) return;
    kx_EventHandler::onAirKit +=
        kx_EventHandler::EventAirDrop::Bind<&kx_DropDispacher::SendDevilery>(this);
    subscribed_ = true;
}

void kx_DropDispacher::OnDisable() {
    if (!subscribed_) return;
    kx_EventHandler::onAirKit -=
        kx_EventHandler::EventAirDrop::Bind<&kx_DropDispacher::SendDevilery>(this);
    subscribed_ = false;
}

void kx_DropDispacher::SendDevilery(engine::Vector3 position, int kitID) {
    if (net::NetworkView* view = GetComponent<net::NetworkView>())
        view->RPC("RpcKitDelivery", net::RpcTarget::All, position, kitID);
}

void kx_DropDispacher::RpcKitDelivery(engine::Vector3 position, int kitID) {
    engine::GameObject* made =
        world().scenes().instantiate(DropDeliveryPrefab, transform().position(), {});
    if (!made) return;
    kx_DropDelivery* delivery = made->GetComponent<kx_DropDelivery>();
    if (!delivery) return;
    // With three drops, ids 0 to 2 are known; for others the package still descends but brings no
    // kit.
    const bool known = kitID >= 0 && kitID < static_cast<int>(AvailableDrops.size());
    delivery->Dispatch(
        position + engine::Vector3{0, -0.1f, 0}, DeliveryTime,
        known ? AvailableDrops[static_cast<std::size_t>(kitID)].Prefab : std::string());
}
