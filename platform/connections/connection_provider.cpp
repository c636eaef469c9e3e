// The per-World connection provider: routes, the room ticket, and the clients made from them.
#include "platform/connections/connection_provider.h"

#include "platform/connections/local_services.h"
#include "platform/engine/calendar.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#if defined(KORVO_CONNECTIONS_ENET)
#include "platform/net/enet/enet_client_link.h"
#endif

namespace connections {
namespace {

// Builds a World's room, chat and voice clients over whichever route is set. Each request gets its
// link from makeLink(), which prefers the in-process networks to the UDP transport, and pairs it
// with an address from the same route and the stored ticket. The room client is handed to the
// network service, while chat and voice clients are kept here beside a life token of their
// listener. Before each update, clients whose listener has died are closed and the others
// serviced. Set routes and ticket before asking for a client, since address and ticket are read
// then.
enum Service : int { kRoom, kChat, kVoice };

// What a client gets when there is no route: every connection attempt fails at once.
class NoRouteLink final : public net::ClientLink {
  public:
    bool connect(const std::string&) override { return false; }
    void send(std::span<const std::uint8_t>, net::Delivery) override {}
    void disconnect() override {}
    void poll(std::vector<net::LinkEvent>&) override {}
    net::LinkState state() const override { return net::LinkState::Disconnected; }
    int roundTripMs() const override { return 0; }
};

// Turns a null from makeLink() into a link that refuses to connect, so chat() and voice() can
// still return a client and the missing route shows up as a failed connection.
std::unique_ptr<net::ClientLink> orNoRoute(std::unique_ptr<net::ClientLink> link) {
    return link ? std::move(link) : std::make_unique<NoRouteLink>();
}

template <class Listener>
std::shared_ptr<engine::LifeToken> lifeOf(Listener& listener) {
    // The listener interface need not derive from Object, so the cast looks at the listener's real
    // type. A null token means its lifetime is not tracked here.
    if (auto* object = dynamic_cast<engine::Object*>(&listener)) return object->lifeToken();
    return nullptr;
}

}  // namespace

ServiceRoutes ServiceRoutes::Local(LocalServices& services) {
    ServiceRoutes r;
    r.local = &services;
    return r;
}

ServiceRoutes ServiceRoutes::Remote(std::string serverAddress,
                                    std::map<std::string, std::string> regionAddresses) {
    ServiceRoutes r;
    r.serverAddress = std::move(serverAddress);
    r.regionAddresses = std::move(regionAddresses);
    return r;
}

template <class C>
bool ConnectionProvider::Held<C>::listenerGone() const {
    // Without a token this is false, so a listener that is not an engine object never has its
    // client closed by beforeUpdate().
    return listenerLife && !listenerLife->alive;
}

ConnectionProvider::ConnectionProvider(engine::World& world) : world_(world) {
    world_.addSystem(this);
}

ConnectionProvider::~ConnectionProvider() { world_.removeSystem(this); }

ConnectionProvider& ConnectionProvider::Of(engine::World& world) {
    return world.service<ConnectionProvider>();
}

ConnectionProvider* ConnectionProvider::Current() {
    engine::World* w = engine::World::current();
    return w ? &Of(*w) : nullptr;
}

void ConnectionProvider::setRoutes(ServiceRoutes routes) { routes_ = std::move(routes); }

std::unique_ptr<net::ClientLink> ConnectionProvider::makeLink(int service) const {
    // A local route wins even if serverAddress is also filled in; chatAddress(), voiceAddress()
    // and nowMs() test it first too, so link, address and clock agree.
    if (LocalServices* local = routes_.local) {
        switch (service) {
            case kRoom:
                return local->roomNetwork().createLink();
            case kChat:
                return local->chatNetwork().createLink();
            default:
                return local->voiceNetwork().createLink();
        }
    }
    if (routes_.serverAddress.empty()) {
        engine::Log::Error(
            "No route to the room, chat and voice services: the program has not set one "
            "(connections::ConnectionProvider::setRoutes)");
        return nullptr;
    }
#if defined(KORVO_CONNECTIONS_ENET)
    net::EnetClientOptions o;
    o.service = service == kRoom   ? net::kRoomService
                : service == kChat ? net::kChatService
                                   : net::kVoiceService;
    return std::make_unique<net::EnetClientLink>(o);
#else
    engine::Log::Error("This build has no UDP transport for " + routes_.serverAddress);
    return nullptr;
#endif
}

net::Client& ConnectionProvider::room(net::ClientSettings settings) {
    // Overwrites whatever ticket the caller put in the settings; the provider's own is the one
    // used.
    settings.roomTicket = ticket_;
    if (LocalServices* local = routes_.local) {
        // The region map is emptied because every region is the same in-process network.
        settings.serverAddress = "loopback";
        settings.regionAddresses.clear();
        // The in-process network keeps its own time; pings and time sync must read it.
        settings.clock = [local] { return local->now(); };
    } else if (!routes_.serverAddress.empty()) {
        settings.serverAddress = routes_.serverAddress;
        settings.regionAddresses = routes_.regionAddresses;
    }
    // The factory captures this and chooses the link when it is called, so the provider must
    // outlive its use.
    return world_.service<net::NetworkService>().start(std::move(settings),
                                                       [this] { return makeLink(kRoom); });
}

net::Client* ConnectionProvider::roomClient() const {
    // Looks the service up and accepts null, so asking before room() yields nullptr.
    auto* service = world_.findService<net::NetworkService>();
    return service ? service->client() : nullptr;
}

std::string ConnectionProvider::chatAddress() const {
    return routes_.local ? std::string("loopback") : routes_.serverAddress;
}

std::string ConnectionProvider::voiceAddress() const {
    if (routes_.local) return "loopback";
    if (const net::Client* c = roomClient()) {
        // With a map holding only "us", a room client in "us" gets that entry, while one in "eu"
        // falls through to serverAddress.
        auto it = routes_.regionAddresses.find(c->settings().region);
        if (it != routes_.regionAddresses.end()) return it->second;
    }
    return routes_.serverAddress;
}

chat::ChatClient& ConnectionProvider::chat(chat::ChatListener& listener, const std::string& appId,
                                           const std::string& appVersion,
                                           const std::string& userId) {
    // The earlier client goes first, so the old and new ones never exist side by side.
    closeChat();
    chat_.client = std::make_unique<chat::ChatClient>(listener, orNoRoute(makeLink(kChat)));
    chat_.listenerLife = lifeOf(listener);
    chat_.client->connect(chatAddress(), appId, appVersion, {userId, ticket_});
    return *chat_.client;
}

void ConnectionProvider::closeChat() {
    chat_.client.reset();  // says goodbye on its link; calls no listener
    chat_.listenerLife.reset();
}

voice::VoiceClient& ConnectionProvider::voice(voice::VoiceListener& listener,
                                              const std::string& userId) {
    closeVoice();
    voice_.client = std::make_unique<voice::VoiceClient>(listener, orNoRoute(makeLink(kVoice)));
    voice_.listenerLife = lifeOf(listener);
    voice_.client->connect(voiceAddress(), {userId, ticket_});
    return *voice_.client;
}

void ConnectionProvider::closeVoice() {
    voice_.client.reset();
    voice_.listenerLife.reset();
}

std::uint64_t ConnectionProvider::nowMs() const {
    // Loopback time moves with LocalServices::advance(), so clients on it must not be timed by the
    // World's calendar.
    if (routes_.local) return routes_.local->now();
    return world_.service<engine::Calendar>().monotonicMs();
}

void ConnectionProvider::beforeUpdate() {
    // Must come before service(), which can call the listener.
    if (chat_.listenerGone()) closeChat();
    if (voice_.listenerGone()) closeVoice();
    const std::uint64_t now = nowMs();
    if (chat_.client) chat_.client->service(now);
    if (voice_.client) voice_.client->service(now);
}

}  // namespace connections
