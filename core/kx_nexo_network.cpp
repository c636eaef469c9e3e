// The network facade: event routing, sending and the kick flow.
#include "core/kx_nexo_network.h"

#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"

namespace {
// Routes raised events from the network service to their handlers and sends events out through the
// world's client. While enabled, the facade is a listener of that service, and what it hears goes
// through one router: kill-feed events go to a single receiver, kicks are carried out here, and
// the rest go to the callback list by code. The cached facade and the kill-feed receiver are kept
// per world, so the static entry points need no object at hand. Sending needs a client that is in
// a room.
struct FacadeState {
    engine::Handle<kx_NexoNetwork> instance;
    kx_NexoNetwork::EventCallback killFeed;
};
engine::WorldLocal<FacadeState> s_facade;
}  // namespace

kx_NexoNetwork* kx_NexoNetwork::Instance() {
    if (auto* cached = s_facade->instance.get()) return cached;
    if (!engine::World::current()) return nullptr;
    auto* found = engine::FindObjectOfType<kx_NexoNetwork>();
    // A search that finds nothing leaves the cache empty, so the next call searches again.
    s_facade->instance = engine::Handle<kx_NexoNetwork>(found);
    return found;
}

net::Client* kx_NexoNetwork::NexoClient() {
    auto* service = net::NetworkService::Current();
    return service ? service->client() : nullptr;
}

// There is one receiver slot: a second call replaces the first receiver.
void kx_NexoNetwork::SetKillFeedReceiver(EventCallback receiver) { s_facade->killFeed = receiver; }

// The facade that awakes last takes the cache, even when another one is already in it.
void kx_NexoNetwork::Awake() { s_facade->instance = engine::Handle<kx_NexoNetwork>(this); }

void kx_NexoNetwork::OnEnable() {
    if (auto* service = net::NetworkService::Current()) {
        service->addListener(this);
        // Remembered so that OnDisable unregisters from this same service, whatever Current()
        // returns by then.
        listeningTo_ = service;
    }
}

void kx_NexoNetwork::OnDisable() {
    if (listeningTo_) listeningTo_->removeListener(this);
    listeningTo_ = nullptr;
}

void kx_NexoNetwork::OnDestroy() {
    // Does nothing when OnDisable already ran, since that cleared listeningTo_.
    OnDisable();
    // Another facade may have taken the cache in its Awake; that entry has to stay.
    if (s_facade->instance.get() == this) s_facade->instance = nullptr;
}

void kx_NexoNetwork::OnApplicationQuit() { kx_GameData::ResetInstance(); }

void kx_NexoNetwork::AddCallback(std::uint8_t code, EventCallback callback) {
    // Duplicates are not filtered: a callback added twice for one code runs twice per event and
    // needs two removals.
    callbackList.push_back({code, callback});
}

void kx_NexoNetwork::RemoveCallback(EventCallback callback) {
    for (auto it = callbackList.begin(); it != callbackList.end(); ++it)
        if (it->Callback == callback) {
            // Erasing invalidates the iterator, so the loop must end here.
            callbackList.erase(it);
            return;
        }
}

net::RaiseEventOptions kx_NexoNetwork::EventsAll(net::EventCaching caching) {
    net::RaiseEventOptions o;
    o.receivers = net::ReceiverGroup::All;
    o.caching = caching;
    return o;
}

net::RaiseEventOptions kx_NexoNetwork::EventsOthers(net::EventCaching caching) {
    net::RaiseEventOptions o;
    o.receivers = net::ReceiverGroup::Others;
    o.caching = caching;
    return o;
}

net::RaiseEventOptions kx_NexoNetwork::EventsMaster() {
    net::RaiseEventOptions o;
    o.receivers = net::ReceiverGroup::MasterClient;
    return o;
}

net::RaiseEventOptions kx_NexoNetwork::EventsTo(std::vector<net::ActorNumber> actors) {
    net::RaiseEventOptions o;
    o.receivers = net::ReceiverGroup::Actors;
    o.targetActors = std::move(actors);
    return o;
}

bool kx_NexoNetwork::SendDataOverNetwork(std::uint8_t code, const net::NetTable& data,
                                         const net::RaiseEventOptions& options) {
    net::Client* c = NexoClient();
    // Online, both a room and a code below 200 are required; offline, only the room is checked.
    if (!c || (!c->offlineMode() && (!c->inRoom() || code >= 200)) ||
        (c->offlineMode() && !c->inRoom())) {
        engine::Log::Warning(
            "RaiseEvent(" + std::to_string(code) +
            ") failed. Your event is not being sent! Check if your are in a Room and the eventCode "
            "must be less than 200 (0..199).");
        return false;
    }
    return c->raiseEvent(code, net::NetValue(data), options);
}

bool kx_Korvo::Network::SendNetworkCall(std::uint8_t code, const net::NetTable& data,
                                        const net::RaiseEventOptions& options) {
    return kx_NexoNetwork::SendDataOverNetwork(code, data, options);
}

void kx_NexoNetwork::KickPlayer(const net::Player& player) {
    net::Client* c = NexoClient();
    if (!c || c->offlineMode() || !c->inRoom()) return;
    // The payload is empty because the code alone carries the request. Whether the sender may kick
    // is decided on the receiving side, in OnEventCustom.
    c->raiseEvent(PropertiesKeys::KickPlayerEvent, net::NetValue(), EventsTo({player.actorNumber}));
}

void kx_NexoNetwork::OnKick() {
    net::Client* c = NexoClient();
    if (!c || !c->inRoom()) return;
    // Stored before leaving, so the mark is already set when the leave is carried out.
    engine::PlayerPrefs::SetInt(PropertiesKeys::KickKey, 1);
    // Kept as an inactive seat where the room keeps them; the server decides.
    c->leaveRoom(/*becomeInactive=*/true);
}

void kx_NexoNetwork::OnEventCustom(const net::EventData& event) {
    // Kicks are exempt because KickPlayer sends them without a payload.
    if (event.payload.isNull() && event.code != PropertiesKeys::KickPlayerEvent) return;
    if (event.code == PropertiesKeys::KillFeedEvent) {
        const auto* table = event.payload.get<net::NetTable>();
        // Kill-feed events end here even with no receiver set, so a callback registered for this
        // code is not called by the router.
        if (table && s_facade->killFeed) s_facade->killFeed(*table, event.info);
        return;
    }
    if (event.code == PropertiesKeys::KickPlayerEvent) {
        // Any client can raise this code; only the master client's kick counts.
        if (!event.info.senderWasMaster) {
            engine::Log::Warning("Kick request from actor " + std::to_string(event.info.sender) +
                                 " ignored: only the master client can kick");
            return;
        }
        OnKick();
        return;
    }
    // This check must come after the kick branch, whose empty payload is not a table.
    const auto* table = event.payload.get<net::NetTable>();
    if (!table) {
        engine::Log::Error("Event " + std::to_string(event.code) + " carries a " +
                           std::string(net::typeName(event.payload.type())) +
                           ", not a key/value table");
        return;
    }
    // A handler may register or remove handlers: walk a copy.
    const auto registrations = callbackList;
    // With the copy, a handler removed by an earlier one still gets this event, and one added
    // meanwhile starts with the next.
    for (const auto& r : registrations)
        if (r.Code == event.code) r.Callback(*table, event.info);
}

const net::Player* kx_NexoNetwork::LocalPlayer() {
    net::Client* c = NexoClient();
    return c ? c->localPlayer() : nullptr;
}

bool kx_NexoNetwork::IsConnected() {
    net::Client* c = NexoClient();
    return c && c->isConnected();
}

bool kx_NexoNetwork::IsConnectedInRoom() {
    net::Client* c = NexoClient();
    return c && c->isConnected() && c->inRoom();
}

bool kx_NexoNetwork::IsMasterClient() {
    net::Client* c = NexoClient();
    return c && c->isMasterClient();
}
