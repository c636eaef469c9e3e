// kx_NexoNetwork: the one persistent network facade of a game process. It receives every
// raised event, routes it by code to the registered handlers, sends events, and carries
// out kicks (only those the master client sends).
#pragma once

#include <cstdint>
#include <vector>

#include "core/kx_delegate.h"
#include "core/kx_nexo_helper.h"
#include "platform/net/client.h"
#include "platform/net/views/network_service.h"

class kx_NexoNetwork : public kx_NexoHelper, private net::ClientListener {
  public:
    using EventCallback = kx_Delegate<const net::NetTable&>;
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

    // Raises `code` with `data` to every player of the room, the sender included, through
    // the server (offline: delivered here at once). False when it cannot be sent.
    static bool SendDataOverNetwork(std::uint8_t code, const net::NetTable& data);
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

    // The scene's kill feed registers here to receive "KillFeedEvent" payloads directly.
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
bool SendNetworkCall(std::uint8_t code, const net::NetTable& data);
}
