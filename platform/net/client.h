// net::Client: the game's side of the room service. Serviced from the owning world's main
// loop (`service()` once per frame, no threads); every callback runs inside `service()`
// or, in offline mode, inside the call that caused it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/client_types.h"
#include "platform/net/protocol.h"
#include "platform/net/transport.h"

namespace net {

// The service's callbacks. Override what you need; register with Client::addListener.
class ClientListener {
  public:
    virtual ~ClientListener() = default;
    // connection
    virtual void onConnected() {}
    virtual void onConnectedToMaster() {}
    virtual void onDisconnected(DisconnectCause, const std::string& /*message*/) {}
    // lobby
    virtual void onJoinedLobby() {}
    virtual void onLeftLobby() {}
    virtual void onRoomListUpdate(const std::vector<RoomInfo>&) {}
    virtual void onLobbyStatisticsUpdate(const LobbyStats&) {}
    // matchmaking
    virtual void onCreatedRoom() {}
    virtual void onCreateRoomFailed(ErrorCode, const std::string&) {}
    virtual void onJoinedRoom() {}
    virtual void onJoinRoomFailed(ErrorCode, const std::string&) {}
    virtual void onJoinRandomFailed(ErrorCode, const std::string&) {}
    virtual void onLeftRoom() {}
    // in room
    virtual void onPlayerEnteredRoom(const Player&) {}
    virtual void onPlayerLeftRoom(const Player&) {}
    virtual void onMasterClientSwitched(const Player& /*newMaster*/) {}
    virtual void onRoomPropertiesUpdate(const NetTable& /*changed*/, const MessageInfo&) {}
    virtual void onPlayerPropertiesUpdate(const Player&, const NetTable& /*changed*/,
                                          const MessageInfo&) {}
    virtual void onPropertiesWriteRefused(ActorNumber /*0: the room*/, ErrorCode,
                                          const std::string&) {}
    virtual void onRoomStateUpdate(const Room&) {}  // capacity, open, visible
    virtual void onKicked(ActorNumber /*by*/) {}
    virtual void onOperationRefused(ErrorCode, const std::string&) {}
    // events
    virtual void onEvent(const EventData&) {}
    // friends
    virtual void onFriendListUpdate(const std::vector<FriendInfo>&) {}
    // networked objects (the network-view layer listens here)
    virtual void onInstantiate(const NetObject&) {}
    virtual void onDestroy(ViewId, const MessageInfo&) {}
    virtual void onRpc(ViewId, const std::string& /*method*/, const NetArray& /*args*/,
                       const MessageInfo&) {}
    virtual void onStreamRead(ViewId, const NetArray& /*values*/, const MessageInfo&) {}
    // Called at the serialisation rate while in a room: append the owned views' state.
    virtual void onStreamWrite(StreamEntries& /*out*/) {}
};

struct ClientSettings {
    std::string appVersion = "1.0";
    std::string region = "eu";
    std::string nickname;
    std::string userId;
    // The room ticket from the account's sign-in (`roomticket|...`), empty without one. A
    // server that checks tickets takes the user id and nickname only with it.
    std::string roomTicket;
    // Where each region's server is ("host:port"); `serverAddress` when a region has none.
    std::map<std::string, std::string> regionAddresses;
    std::string serverAddress = "127.0.0.1:5055";
    int serializationRate = 10;  // stream updates per second
    std::uint32_t pingIntervalMs = 1000;
    bool autoJoinLobby = false;
    std::size_t maxIncomingBytes = 256 * 1024;
    // Milliseconds of the owner's clock; steady clock when empty (loopback tests pass theirs).
    std::function<std::uint64_t()> clock;
};

class Client {
  public:
    using LinkFactory = std::function<std::unique_ptr<ClientLink>()>;
    Client(ClientSettings settings, LinkFactory makeLink);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void addListener(ClientListener* l);
    void removeListener(ClientListener* l);

    // --- connection -----------------------------------------------------------------
    bool connect();  // to the settings' region
    bool connectToRegion(const std::string& token);
    void disconnect();
    void service();  // once per frame: receive, dispatch, ping, stream
    ClientState state() const { return state_; }
    bool isConnected() const;
    bool isConnectedAndReady() const;
    bool inLobby() const { return state_ == ClientState::JoinedLobby; }
    bool inRoom() const { return state_ == ClientState::Joined; }
    const ClientSettings& settings() const { return settings_; }
    void setNickname(const std::string& nickname);
    const std::string& nickname() const { return settings_.nickname; }
    void setUserId(const std::string& userId) { settings_.userId = userId; }
    // Sent with the next connection's hello.
    void setRoomTicket(const std::string& ticket) { settings_.roomTicket = ticket; }
    // The user id the server accepted (a guest's is made by the server); the claimed one
    // before the first connection.
    const std::string& userId() const { return settings_.userId; }
    void setAppVersion(const std::string& v) { settings_.appVersion = v; }
    void setSerializationRate(int perSecond) { settings_.serializationRate = perSecond; }
    const std::string& disconnectMessage() const { return disconnectMessage_; }
    // The code of the server's last refusal at hello (a bad room ticket, a user id in use,
    // a region it does not serve ...); Ok when the last connection was not refused.
    ErrorCode refusalCode() const { return refusalCode_; }

    // Offline: a local room with no server; events and calls are delivered locally.
    bool setOfflineMode(bool on);  // false when refused (connected)
    bool offlineMode() const { return offline_; }
    // Paused, received messages wait (used while a scene loads); the connection stays up.
    void setMessageQueueRunning(bool running) { queueRunning_ = running; }
    bool isMessageQueueRunning() const { return queueRunning_; }

    // --- lobby and matchmaking -------------------------------------------------------
    bool joinLobby();
    bool leaveLobby();
    const std::map<std::string, RoomInfo>& roomList() const { return roomList_; }
    const LobbyStats& lobbyStats() const { return stats_; }
    bool createRoom(const std::string& name, const RoomOptions& options,
                    const NetTable& playerProps = {});
    bool joinRoom(const std::string& name, const std::string& password = {},
                  const NetTable& playerProps = {});
    bool rejoinRoom();  // the room last joined, as the same actor, while its seat is kept
    bool joinRandomRoom(const NetTable& expected = {}, std::uint8_t maxPlayers = 0);
    bool leaveRoom(bool becomeInactive = false);
    bool findFriends(const std::vector<std::string>& userIds);

    // --- in room ---------------------------------------------------------------------
    const Room* room() const { return inRoom() ? &room_ : nullptr; }
    const Player* localPlayer() const;
    ActorNumber localActor() const { return localActor_; }
    bool isMasterClient() const;
    const Player* masterClient() const;
    // Writes apply to the local copy at once; with `expected`, only when the server finds
    // the expected values (the local copy then changes when the server confirms).
    bool setRoomProperties(const NetTable& props, const NetTable* expected = nullptr);
    bool setPlayerProperties(const NetTable& props, const NetTable* expected = nullptr);
    bool setRoomOpen(bool open);
    bool setRoomVisible(bool visible);
    bool setRoomMaxPlayers(std::uint8_t maxPlayers);
    bool setMasterClient(ActorNumber actor);
    bool kickPlayer(ActorNumber actor);  // honoured by the server only from the master client
    bool raiseEvent(std::uint8_t code, const NetValue& payload, const RaiseEventOptions& options,
                    bool reliable = true);

    // --- networked objects -----------------------------------------------------------
    ViewId allocateViewId();
    std::optional<NetObject> instantiate(const std::string& templateName, Vec3 position,
                                         Quat rotation, const NetArray& data = {},
                                         bool roomObject = false);
    // Destroys over the network (owner, or master for room objects) even when no local
    // copy exists; `localOnly` forgets the local copy and tells nobody.
    bool destroy(ViewId viewId, bool localOnly = false);
    bool rpc(ViewId viewId, const std::string& method, const NetArray& args, RpcTarget target,
             ActorNumber player = kNoActor);
    bool removeRpcs(ViewId viewId);
    const std::map<ViewId, NetObject>& objects() const { return objects_; }
    const NetObject* object(ViewId id) const;
    // Who controls a view (room objects: the master); stays known after destruction.
    ActorNumber viewOwner(ViewId id) const;
    bool isMine(ViewId id) const;

    // --- time ------------------------------------------------------------------------
    std::uint32_t serverTimeMs() const;  // wraps; compare with serverTimeDiff
    double serverTime() const { return serverTimeMs() / 1000.0; }
    int ping() const { return pingMs_; }

  private:
    struct Inbox;     // client_inbox.h
    struct Dispatch;  // client_dispatch.cpp: one handler per message the server sends
    friend struct Dispatch;
    std::uint64_t nowMs() const;
    void sendMsg(Delivery d = Delivery::Reliable);
    template <class R>
    void send(const R& message, Delivery d = Delivery::Reliable);
    void handle(std::span<const std::uint8_t> bytes);
    void dispatchQueue();
    void enterDisconnected(DisconnectCause cause, std::string message);
    void leftRoomLocally();
    MessageInfo localInfo() const;
    void applyProps(NetTable& target, const NetTable& changed, std::map<std::string, int>* pending,
                    bool own);
    void serviceStream();
    template <class F>
    void notify(F&& f) {
        // A listener may add or remove listeners from inside its callback.
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (auto* l = listeners_[i]) f(*l);
        std::erase(listeners_, nullptr);
    }
    void post(std::function<void()> fn);  // a local callback run at the next service()
    // Clusters: a join the server answered with another node is followed there.
    bool followRedirect(const std::string& node, const std::string& room);
    void repeatJoinAfterRedirect();

    ClientSettings settings_;
    LinkFactory makeLink_;
    std::unique_ptr<ClientLink> link_;
    std::vector<ClientListener*> listeners_;
    ClientState state_ = ClientState::Disconnected;
    ClientState stateBeforeJoin_ = ClientState::ConnectedToMaster;
    bool offline_ = false;
    bool queueRunning_ = true;
    std::string disconnectMessage_;
    DisconnectCause refusedCause_ = DisconnectCause::None;
    ErrorCode refusalCode_ = ErrorCode::Ok;
    std::vector<LinkEvent> linkEvents_;
    std::unique_ptr<Inbox> inbox_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::uint8_t> out_;

    std::map<std::string, RoomInfo> roomList_;
    LobbyStats stats_;
    Room room_;
    ActorNumber localActor_ = kNoActor;
    std::string lastRoomName_;
    std::uint64_t rejoinToken_ = 0;
    // The join asked for last, to repeat on the node a cluster sends the client to; while
    // `redirecting_`, the move to that node is hidden from the listeners.
    struct PendingJoin {
        JoinOp op = JoinOp::Join;
        std::string name, password, node;
        NetTable options, playerProps;
        std::uint64_t rejoinToken = 0;
        int redirects = 0;
    };
    PendingJoin pendingJoin_;
    bool redirecting_ = false;
    std::map<std::string, int> pendingRoomWrites_;
    std::map<std::string, int> pendingPlayerWrites_;
    std::map<ViewId, NetObject> objects_;
    std::map<ViewId, ActorNumber> destroyedOwners_;
    std::map<ActorNumber, std::uint32_t> streamSeqIn_;
    std::uint32_t streamSeqOut_ = 0;
    ViewId nextViewSlot_ = 1;

    std::int64_t serverOffsetMs_ = 0;
    int pingMs_ = 0;
    std::uint64_t lastPingMs_ = 0;
    bool pingSent_ = false;
    std::uint64_t lastStreamMs_ = 0;
};

}  // namespace net
