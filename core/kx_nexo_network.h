// kx_NexoNetwork: the one persistent network facade of a game process. It receives every
// raised event, routes it by code to the registered handlers with the server's stamp,
// sends events to the chosen receivers, and carries out kicks (only those the master
// client sends).
#pragma once

#include <cstdint>
#include <vector>

#include "core/kx_delegate.h"
#include "core/kx_nexo_helper.h"
#include "platform/net/client.h"
#include "platform/net/views/network_service.h"

class kx_NexoNetwork : public kx_NexoHelper, private net::ClientListener {
  public:
    // A handler gets the payload and the stamp the server put on it (who sent it, when,
    // whether the sender was the master then, whether it is a replay for a late joiner).
    // Sender checks read the stamp, never a field of the payload: any client can write
    // those.
    using EventCallback = kx_Delegate<const net::NetTable&, const net::MessageInfo&>;
    struct Registration {
        std::uint8_t Code = 0;
        EventCallback Callback;
    };

    bool hasPingKick = false;  // the local player was kicked for a high ping
    std::vector<Registration> callbackList;

    bool hasAFKKick() const { return hasAFKKick_; }
    void setHasAFKKick(bool v) { hasAFKKick_ = v; }

    // The facade of the current world: the cached one, else the first live one found.
    static kx_NexoNetwork* Instance();
    // The current world's room-service client, or nullptr before it is set up.
    static net::Client* NexoClient();

    void AddCallback(std::uint8_t code, EventCallback callback);
    // Removes the first registration of `callback`, whatever its code.
    void RemoveCallback(EventCallback callback);

    // Send options: who receives the event and what the room's cache for late joiners does
    // with it. `EventsAll()` (every player, the sender included, not cached) is the default.
    // Caching `AddToRoomCache` replays the event to later joiners until its sender leaves;
    // `RemoveFromRoomCache` delivers nothing and drops the sender's cached events of that
    // code (code 0: of every code).
    static net::RaiseEventOptions EventsAll(
        net::EventCaching caching = net::EventCaching::DoNotCache);
    static net::RaiseEventOptions EventsOthers(
        net::EventCaching caching = net::EventCaching::DoNotCache);
    static net::RaiseEventOptions EventsMaster();
    static net::RaiseEventOptions EventsTo(std::vector<net::ActorNumber> actors);

    // Raises `code` with `data` through the server to the receivers of `options` (offline:
    // delivered here at once when the local player is among them). False when it cannot
    // be sent.
    static bool SendDataOverNetwork(std::uint8_t code, const net::NetTable& data,
                                    const net::RaiseEventOptions& options = EventsAll());
    // Sends the kick event to that one player (nothing offline).
    static void KickPlayer(const net::Player& player);
    void OnKick();
    void OnPingKick() { hasPingKick = true; }

    static const net::Player* LocalPlayer();
    static bool IsConnected();
    static bool IsConnectedInRoom();
    static bool IsMasterClient();

    // Routes one received event (also called for events delivered locally offline).
    void OnEventCustom(const net::EventData& event);

    // The scene's kill feed registers here to receive "KillFeedEvent" payloads (with their
    // stamp) directly.
    static void SetKillFeedReceiver(EventCallback receiver);

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

  private:
    void onEvent(const net::EventData& e) override { OnEventCustom(e); }
    bool hasAFKKick_ = false;
    net::NetworkService* listeningTo_ = nullptr;
};

// Sends a raised event exactly as kx_NexoNetwork::SendDataOverNetwork does.
namespace kx_Korvo::Network {
bool SendNetworkCall(std::uint8_t code, const net::NetTable& data,
                     const net::RaiseEventOptions& options = kx_NexoNetwork::EventsAll());
}
