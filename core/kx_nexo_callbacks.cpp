// The static room-callback events and their subscription to the world's client.
#include "core/kx_nexo_callbacks.h"

#include "core/kx_nexo_network.h"

// Forwards room callbacks to static events, so subscribers need no listener of their own. An
// enabled object registers with the current network service, if there is one, and each callback
// invokes its matching event until the object is disabled.
kx_WorldEvent<const net::Player&, const net::NetTable&, const net::MessageInfo&>
    kx_NexoCallbacks::PlayerPropertiesUpdate;
kx_WorldEvent<const net::Player&> kx_NexoCallbacks::PlayerLeftRoom;
kx_WorldEvent<const net::Player&> kx_NexoCallbacks::PlayerEnteredRoom;
kx_WorldEvent<const net::NetTable&, const net::MessageInfo&> kx_NexoCallbacks::RoomPropertiesUpdate;
kx_WorldEvent<> kx_NexoCallbacks::LeftRoom;
kx_WorldEvent<> kx_NexoCallbacks::JoinRoom;
kx_WorldEvent<const net::Player&> kx_NexoCallbacks::MasterClientSwitched;

void kx_NexoCallbacks::OnEnable() {
    kx_NexoHelper::OnEnable();
    if (auto* service = net::NetworkService::Current()) {
        service->addListener(this);
        listeningTo_ = service;
    }
}

void kx_NexoCallbacks::OnDisable() {
    // Uses the service remembered in OnEnable, since the current one may differ by now.
    if (listeningTo_) listeningTo_->removeListener(this);
    listeningTo_ = nullptr;
    kx_NexoHelper::OnDisable();
}
