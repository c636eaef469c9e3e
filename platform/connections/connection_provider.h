// ConnectionProvider: how one World reaches the room, chat and voice services. The
// embedding program (korvo-sim, korvo-client, a test) says where the services are with
// setRoutes(); the account hands over the signed-in player's room ticket with
// setRoomTicket(); game code (lobby, friends, chats, voice) asks for its clients here and
// never builds a link itself. One per World: ConnectionProvider::Of(world) or Current().
//
//   // the embedding program, once per World:
//   auto& provider = connections::ConnectionProvider::Of(world);
//   provider.setRoutes(connections::ServiceRoutes::Local(services));  // in-process
//   // or ServiceRoutes::Remote("roomd.example.org:5055", {{"us", "us.example.org:5055"}})
//   // the account, at sign-in (and "" at sign-out; kx_DataBase does both):
//   provider.setRoomTicket(user.RoomTicket());
//   // the lobby:
//   net::Client& room = provider.room(settings);  // nickname, user id, version, region
//   room.connect();
//   chat::ChatClient& chat = provider.chat(*this, "korvo", version, nickname);
//   voice::VoiceClient& voice = provider.voice(*this, nickname);
//
// The room client is the World's one (net::NetworkService, which services it each frame
// and which kx_NexoNetwork reads); the provider services the chat and voice clients each
// frame before Update, so their callbacks come on the World's main loop. A chat or voice
// listener that is an engine object (a behaviour) is let go when it is destroyed: its
// client is closed and no callback reaches it. Any other listener must outlive its client
// or call closeChat() / closeVoice() first.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/chat/chat_client.h"
#include "platform/engine/system.h"
#include "platform/net/client.h"
#include "platform/voice/voice_client.h"

namespace engine {
class World;
struct LifeToken;
}  // namespace engine

namespace connections {

class LocalServices;

// Where the services are.
struct ServiceRoutes {
    // In-process: the services of this process, shared by its Worlds.
    LocalServices* local = nullptr;
    // A korvo-roomd (room, chat and voice on one port): the address of the region's
    // server from `regionAddresses`, else `serverAddress`. Chat goes to `serverAddress`;
    // voice to the server of the room client's region, since the voice channel checks
    // the player's room there.
    std::string serverAddress;
    std::map<std::string, std::string> regionAddresses;

    static ServiceRoutes Local(LocalServices& services);
    static ServiceRoutes Remote(std::string serverAddress,
                                std::map<std::string, std::string> regionAddresses = {});
    bool valid() const { return local != nullptr || !serverAddress.empty(); }
};

class ConnectionProvider final : public engine::System {
  public:
    explicit ConnectionProvider(engine::World& world);
    ~ConnectionProvider() override;
    ConnectionProvider(const ConnectionProvider&) = delete;
    ConnectionProvider& operator=(const ConnectionProvider&) = delete;

    static ConnectionProvider& Of(engine::World& world);
    // The provider of the World being stepped or entered; nullptr outside every World.
    static ConnectionProvider* Current();

    // --- the embedding program ------------------------------------------------------
    // Used by the clients made from now on. Without routes, room() makes a client that
    // can only play offline and chat() / voice() clients that cannot connect.
    void setRoutes(ServiceRoutes routes);
    const ServiceRoutes& routes() const { return routes_; }

    // --- the account ----------------------------------------------------------------
    // The signed-in account's room ticket (LoginUserInfo::RoomTicket()); "" for a guest
    // or after sign-out. Handed to the room, chat and voice services at their next
    // connection. With a ticket those services take the ticket's nickname as the player's
    // name and user id, so connect with the account's nickname as both.
    void setRoomTicket(std::string ticket) { ticket_ = std::move(ticket); }
    const std::string& roomTicket() const { return ticket_; }

    // --- game code ------------------------------------------------------------------
    // Makes the World's room-service client (replacing an earlier one) with `settings`
    // (nickname, user id, application version, region ...); the provider fills in the
    // route, the ticket and the transport's clock. Connect with Client::connect().
    net::Client& room(net::ClientSettings settings);
    // The World's room client, or nullptr before room().
    net::Client* roomClient() const;

    // Makes a chat client for `listener` (replacing an earlier one) and connects it as
    // `userId`. A connection that cannot start leaves the client disconnected with the
    // cause ConnectFailed (disconnectedCause()).
    chat::ChatClient& chat(chat::ChatListener& listener, const std::string& appId,
                           const std::string& appVersion, const std::string& userId);
    chat::ChatClient* chatClient() const { return chat_.client.get(); }
    void closeChat();

    // Makes a voice client for `listener` (replacing an earlier one) and connects it as
    // `userId`; enterRoom() on it joins a room's channel (isConnected() once linked).
    voice::VoiceClient& voice(voice::VoiceListener& listener, const std::string& userId);
    voice::VoiceClient* voiceClient() const { return voice_.client.get(); }
    void closeVoice();

  private:
    template <class C>
    struct Held {
        std::unique_ptr<C> client;
        std::shared_ptr<engine::LifeToken> listenerLife;  // set when the listener is an object
        bool listenerGone() const;
    };

    void beforeUpdate() override;
    std::unique_ptr<net::ClientLink> makeLink(int service) const;
    std::string chatAddress() const;
    std::string voiceAddress() const;
    std::uint64_t nowMs() const;

    engine::World& world_;
    ServiceRoutes routes_;
    std::string ticket_;
    Held<chat::ChatClient> chat_;
    Held<voice::VoiceClient> voice_;
};

}  // namespace connections
