// The room service's client. Sections: [connection] link, hello, ping and time,
// [requests] what game code asks for, [offline] the local room, [dispatch] what the
// server sends, decoded and handed to the listeners.
#include "platform/net/client.h"

#include <algorithm>
#include <chrono>

#include "platform/net/protocol.h"
#include "platform/net/wire.h"

namespace net {

std::string_view causeName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::DisconnectByClientLogic:
            return "DisconnectByClientLogic";
        case DisconnectCause::ConnectFailed:
            return "ConnectFailed";
        case DisconnectCause::ServerTimeout:
            return "ServerTimeout";
        case DisconnectCause::ProtocolMismatch:
            return "ProtocolMismatch";
        case DisconnectCause::Refused:
            return "Refused";
        case DisconnectCause::ServerShutdown:
            return "ServerShutdown";
    }
    return "Unknown";
}

namespace {
constexpr std::size_t kMaxDestroyedRemembered = 4096;

WireWriter begin(std::vector<std::uint8_t>& out, MsgType type, std::uint32_t fields) {
    out.clear();
    WireWriter w(out);
    w.array(fields + 1).u(static_cast<std::uint8_t>(type));
    return w;
}

std::vector<std::uint8_t> encodeArray(const NetArray& a) { return encodeValue(NetValue(a)); }

NetArray decodeArray(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto v = decodeValue(bytes);
    if (!v || !v->is<NetArray>()) return {};
    return *v->get<NetArray>();
}
}  // namespace

Client::Client(ClientSettings settings, LinkFactory makeLink)
    : settings_(std::move(settings)), makeLink_(std::move(makeLink)) {}

Client::~Client() {
    if (link_ && link_->state() != LinkState::Disconnected) link_->disconnect();
}

void Client::addListener(ClientListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

void Client::removeListener(ClientListener* l) {
    std::replace(listeners_.begin(), listeners_.end(), l, (ClientListener*)nullptr);
}

template <class F>
void Client::notify(F&& f) {
    // A listener may add or remove listeners from inside its callback.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (auto* l = listeners_[i]) f(*l);
    std::erase(listeners_, nullptr);
}

void Client::post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

std::uint64_t Client::nowMs() const {
    if (settings_.clock) return settings_.clock();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t Client::serverTimeMs() const {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(nowMs()) + serverOffsetMs_);
}

MessageInfo Client::localInfo() const {
    return MessageInfo{localActor_, serverTimeMs(), isMasterClient()};
}

void Client::sendMsg(Delivery d) {
    if (link_ && link_->state() == LinkState::Connected) link_->send(out_, d);
}

bool Client::isConnected() const {
    return offline_ || (state_ != ClientState::Disconnected && state_ != ClientState::Connecting);
}

bool Client::isConnectedAndReady() const {
    return isConnected() && state_ != ClientState::Joining && state_ != ClientState::Leaving;
}

const Player* Client::localPlayer() const { return inRoom() ? room_.player(localActor_) : nullptr; }
bool Client::isMasterClient() const { return inRoom() && room_.masterClientId == localActor_; }
const Player* Client::masterClient() const {
    return inRoom() ? room_.player(room_.masterClientId) : nullptr;
}

// --- [connection] -----------------------------------------------------------------------

bool Client::connect() { return connectToRegion(settings_.region); }

bool Client::connectToRegion(const std::string& token) {
    if (state_ != ClientState::Disconnected) return false;
    settings_.region = token;
    disconnectMessage_.clear();
    refusedCause_ = DisconnectCause::None;
    refusalCode_ = ErrorCode::Ok;
    if (offline_) {
        state_ = ClientState::ConnectedToMaster;
        post([this] {
            notify([](ClientListener& l) { l.onConnected(); });
            notify([](ClientListener& l) { l.onConnectedToMaster(); });
        });
        return true;
    }
    link_ = makeLink_ ? makeLink_() : nullptr;
    if (!link_) return false;
    auto it = settings_.regionAddresses.find(token);
    const std::string& address =
        it != settings_.regionAddresses.end() ? it->second : settings_.serverAddress;
    if (!link_->connect(address)) {
        link_.reset();
        return false;
    }
    state_ = ClientState::Connecting;
    return true;
}

void Client::disconnect() {
    if (offline_) {
        if (state_ == ClientState::Disconnected) return;
        if (inRoom()) leftRoomLocally();
        enterDisconnected(DisconnectCause::DisconnectByClientLogic, {});
        return;
    }
    if (link_) link_->disconnect();
}

void Client::enterDisconnected(DisconnectCause cause, std::string message) {
    state_ = ClientState::Disconnected;
    leftRoomLocally();
    roomList_.clear();
    queue_.clear();
    disconnectMessage_ = message;
    notify([&](ClientListener& l) { l.onDisconnected(cause, message); });
}

bool Client::setOfflineMode(bool on) {
    if (on == offline_) return true;
    if (on && state_ != ClientState::Disconnected) return false;
    if (!on && offline_) {
        if (inRoom()) leftRoomLocally();
        state_ = ClientState::Disconnected;
    }
    offline_ = on;
    if (on) connect();
    return true;
}

void Client::service() {
    if (!posted_.empty()) {
        auto posted = std::move(posted_);
        posted_.clear();
        for (auto& fn : posted) fn();
    }
    if (offline_) return;
    if (!link_) return;
    linkEvents_.clear();
    link_->poll(linkEvents_);
    for (auto& e : linkEvents_) {
        switch (e.kind) {
            case LinkEvent::Kind::Connected: {
                begin(out_, MsgType::Hello, 6)
                    .u(kProtocolVersion)
                    .str(settings_.appVersion)
                    .str(settings_.region)
                    .str(settings_.nickname)
                    .str(settings_.userId)
                    .str(settings_.roomTicket);
                sendMsg();
                break;
            }
            case LinkEvent::Kind::Received:
                if (e.bytes.size() <= settings_.maxIncomingBytes)
                    queue_.push_back(std::move(e.bytes));
                break;
            case LinkEvent::Kind::Disconnected: {
                dispatchQueue();  // what arrived before the end still counts (a refusal's reason)
                DisconnectCause cause = refusedCause_;
                if (cause == DisconnectCause::None) {
                    switch (e.reason) {
                        case CloseReason::ClientLeft:
                            cause = DisconnectCause::DisconnectByClientLogic;
                            break;
                        case CloseReason::TimedOut:
                            cause = DisconnectCause::ServerTimeout;
                            break;
                        case CloseReason::ProtocolMismatch:
                            cause = DisconnectCause::ProtocolMismatch;
                            break;
                        case CloseReason::ServerShutdown:
                            cause = DisconnectCause::ServerShutdown;
                            break;
                        case CloseReason::Malformed:
                        case CloseReason::Refused:
                            cause = DisconnectCause::Refused;
                            break;
                    }
                    if (state_ == ClientState::Connecting && e.reason != CloseReason::ClientLeft)
                        cause = DisconnectCause::ConnectFailed;
                }
                enterDisconnected(cause, disconnectMessage_);
                return;
            }
        }
    }
    dispatchQueue();
    if (!link_ || link_->state() != LinkState::Connected || !isConnected()) return;
    const std::uint64_t now = nowMs();
    if (!pingSent_ || now - lastPingMs_ >= settings_.pingIntervalMs) {
        pingSent_ = true;
        lastPingMs_ = now;
        begin(out_, MsgType::Ping, 1).u(now);
        sendMsg(Delivery::Unreliable);
    }
    serviceStream();
}

void Client::serviceStream() {
    if (!inRoom() || settings_.serializationRate <= 0) return;
    const std::uint64_t now = nowMs();
    const std::uint64_t interval = 1000 / static_cast<std::uint64_t>(settings_.serializationRate);
    if (lastStreamMs_ != 0 && now - lastStreamMs_ < interval) return;
    lastStreamMs_ = now;
    std::vector<StreamEntry> entries;
    notify([&](ClientListener& l) { l.onStreamWrite(entries); });
    std::erase_if(entries, [&](const StreamEntry& e) { return !isMine(e.viewId); });
    if (entries.empty()) return;
    auto w = begin(out_, MsgType::Stream, 2);
    w.u(++streamSeqOut_).array(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) w.array(2).i(e.viewId).bin(encodeArray(e.values));
    sendMsg(Delivery::UnreliableSequenced);
}

void Client::dispatchQueue() {
    while (queueRunning_ && !queue_.empty()) {
        auto msg = std::move(queue_.front());
        queue_.pop_front();
        handle(msg);
    }
}

// --- [requests] -------------------------------------------------------------------------

void Client::setNickname(const std::string& nickname) {
    settings_.nickname = nickname;
    if (!offline_ && isConnected() && !inRoom()) {
        begin(out_, MsgType::SetNickname, 1).str(nickname);
        sendMsg();
    }
}

bool Client::joinLobby() {
    if (offline_ ||
        (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby))
        return false;
    begin(out_, MsgType::JoinLobby, 0);
    sendMsg();
    return true;
}

bool Client::leaveLobby() {
    if (offline_ || state_ != ClientState::JoinedLobby) return false;
    begin(out_, MsgType::LeaveLobby, 0);
    sendMsg();
    return true;
}

namespace {
NetTable optionsTable(const RoomOptions& o) {
    NetTable t;
    t["maxPlayers"] = NetValue(static_cast<std::int32_t>(o.maxPlayers));
    t["open"] = o.isOpen;
    t["visible"] = o.isVisible;
    t["props"] = o.customRoomProperties;
    NetArray lobby, master;
    for (const auto& k : o.customRoomPropertiesForLobby) lobby.emplace_back(k);
    for (const auto& k : o.masterOnlyKeys) master.emplace_back(k);
    t["lobbyProps"] = std::move(lobby);
    t["masterOnlyKeys"] = std::move(master);
    t["cleanupCacheOnLeave"] = o.cleanupCacheOnLeave;
    t["publishUserId"] = o.publishUserId;
    t["uniqueNicknames"] = o.uniqueNicknames;
    t["playerTtlMs"] = NetValue(static_cast<std::int64_t>(o.playerTtlMs));
    t["emptyRoomTtlMs"] = NetValue(static_cast<std::int64_t>(o.emptyRoomTtlMs));
    if (!o.password.empty()) t["password"] = o.password;
    return t;
}
}  // namespace

bool Client::createRoom(const std::string& name, const RoomOptions& options,
                        const NetTable& playerProps) {
    if (inRoom() || !isConnectedAndReady() || state_ == ClientState::Disconnected) return false;
    if (offline_) {
        room_ = Room{};
        room_.name = name.empty() ? "Offline Room" : name;
        room_.maxPlayers = options.maxPlayers;
        room_.isOpen = options.isOpen;
        room_.isVisible = options.isVisible;
        room_.customProperties = options.customRoomProperties;
        room_.masterOnlyKeys = options.masterOnlyKeys;
        room_.lobbyKeys = options.customRoomPropertiesForLobby;
        localActor_ = 1;
        Player me;
        me.actorNumber = 1;
        me.nickName = settings_.nickname;
        me.userId = settings_.userId;
        me.customProperties = playerProps;
        me.isLocal = true;
        room_.players[1] = me;
        room_.masterClientId = 1;
        nextViewSlot_ = 1;
        state_ = ClientState::Joined;
        post([this] {
            notify([](ClientListener& l) { l.onCreatedRoom(); });
            notify([](ClientListener& l) { l.onJoinedRoom(); });
        });
        return true;
    }
    begin(out_, MsgType::CreateRoom, 3).str(name).table(optionsTable(options)).table(playerProps);
    sendMsg();
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool Client::joinRoom(const std::string& name, const std::string& password,
                      const NetTable& playerProps) {
    if (offline_ || inRoom() || !isConnectedAndReady()) return false;
    begin(out_, MsgType::JoinRoom, 4).str(name).str(password).table(playerProps).nil();
    sendMsg();
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool Client::rejoinRoom() {
    if (offline_ || inRoom() || !isConnectedAndReady() || rejoinToken_ == 0) return false;
    begin(out_, MsgType::JoinRoom, 4).str(lastRoomName_).str("").table({}).u(rejoinToken_);
    sendMsg();
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool Client::joinRandomRoom(const NetTable& expected, std::uint8_t maxPlayers) {
    if (inRoom() || !isConnectedAndReady()) return false;
    if (offline_) {
        RoomOptions o;
        o.maxPlayers = maxPlayers;
        return createRoom("", o);
    }
    begin(out_, MsgType::JoinRandom, 2).table(expected).u(maxPlayers);
    sendMsg();
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool Client::leaveRoom(bool becomeInactive) {
    if (!inRoom()) return false;
    if (offline_) {
        leftRoomLocally();
        state_ = ClientState::ConnectedToMaster;
        post([this] {
            notify([](ClientListener& l) { l.onLeftRoom(); });
            notify([](ClientListener& l) { l.onConnectedToMaster(); });
        });
        return true;
    }
    begin(out_, MsgType::LeaveRoom, 1).boolean(becomeInactive);
    sendMsg();
    state_ = ClientState::Leaving;
    return true;
}

void Client::leftRoomLocally() {
    room_ = Room{};
    objects_.clear();
    destroyedOwners_.clear();
    streamSeqIn_.clear();
    pendingRoomWrites_.clear();
    pendingPlayerWrites_.clear();
    localActor_ = kNoActor;
}

bool Client::findFriends(const std::vector<std::string>& userIds) {
    if (offline_ || !isConnected()) return false;
    begin(out_, MsgType::FindFriends, 1).strings(userIds);
    sendMsg();
    return true;
}

void Client::applyProps(NetTable& target, const NetTable& changed,
                        std::map<std::string, int>* pending, bool own) {
    for (const auto& [k, v] : changed) {
        if (pending) {
            auto it = pending->find(k);
            int count = it == pending->end() ? 0 : it->second;
            if (own && count > 0) {
                // Our own write coming back: only the newest of ours sets the value.
                if (--it->second == 0)
                    pending->erase(it);
                else
                    continue;
            } else if (count > 0) {
                continue;  // a write of ours the server placed later is on its way back
            }
        }
        if (v.isNull())
            target.erase(k);
        else
            target.insert_or_assign(k, v);
    }
}

bool Client::setRoomProperties(const NetTable& props, const NetTable* expected) {
    if (!inRoom() || props.empty()) return false;
    if (offline_) {
        if (expected)
            for (const auto& [k, v] : *expected) {
                auto* have = find(room_.customProperties, k);
                if (!(have ? *have == v : v.isNull())) {
                    auto msg = "the current value of '" + k + "' is not the expected one";
                    notify([&](ClientListener& l) {
                        l.onPropertiesWriteRefused(kNoActor, ErrorCode::ExpectedValueMismatch, msg);
                    });
                    return false;
                }
            }
        applyProps(room_.customProperties, props, nullptr, true);
        auto info = localInfo();
        notify([&](ClientListener& l) { l.onRoomPropertiesUpdate(props, info); });
        return true;
    }
    if (!isMasterClient())
        for (const auto& [k, _] : props)
            if (std::find(room_.masterOnlyKeys.begin(), room_.masterOnlyKeys.end(), k) !=
                room_.masterOnlyKeys.end())
                return false;
    if (!expected) {
        for (const auto& [k, _] : props) ++pendingRoomWrites_[k];
        applyProps(room_.customProperties, props, nullptr, true);
    }
    auto w = begin(out_, MsgType::SetRoomProps, 2);
    w.table(props);
    expected ? w.table(*expected) : w.nil();
    sendMsg();
    return true;
}

bool Client::setPlayerProperties(const NetTable& props, const NetTable* expected) {
    if (!inRoom() || props.empty()) return false;
    auto& me = room_.players[localActor_];
    if (offline_) {
        applyProps(me.customProperties, props, nullptr, true);
        auto info = localInfo();
        Player copy = me;
        notify([&](ClientListener& l) { l.onPlayerPropertiesUpdate(copy, props, info); });
        return true;
    }
    if (!expected) {
        for (const auto& [k, _] : props) ++pendingPlayerWrites_[k];
        applyProps(me.customProperties, props, nullptr, true);
    }
    auto w = begin(out_, MsgType::SetPlayerProps, 3);
    w.i(localActor_).table(props);
    expected ? w.table(*expected) : w.nil();
    sendMsg();
    return true;
}

namespace {
NetTable stateTable(const char* key, NetValue v) {
    NetTable t;
    t[key] = std::move(v);
    return t;
}
}  // namespace

bool Client::setRoomOpen(bool open) {
    if (!isMasterClient()) return false;
    if (offline_) {
        room_.isOpen = open;
        return true;
    }
    begin(out_, MsgType::SetRoomState, 1).table(stateTable("open", open));
    sendMsg();
    return true;
}

bool Client::setRoomVisible(bool visible) {
    if (!isMasterClient()) return false;
    if (offline_) {
        room_.isVisible = visible;
        return true;
    }
    begin(out_, MsgType::SetRoomState, 1).table(stateTable("visible", visible));
    sendMsg();
    return true;
}

bool Client::setRoomMaxPlayers(std::uint8_t maxPlayers) {
    if (!isMasterClient()) return false;
    if (offline_) {
        room_.maxPlayers = maxPlayers;
        return true;
    }
    begin(out_, MsgType::SetRoomState, 1)
        .table(stateTable("maxPlayers", NetValue(std::int32_t(maxPlayers))));
    sendMsg();
    return true;
}

bool Client::setMasterClient(ActorNumber actor) {
    if (!isMasterClient() || offline_) return false;
    begin(out_, MsgType::SetMaster, 1).i(actor);
    sendMsg();
    return true;
}

bool Client::kickPlayer(ActorNumber actor) {
    if (!inRoom() || offline_) return false;
    begin(out_, MsgType::Kick, 1).i(actor);
    sendMsg();
    return true;
}

bool Client::raiseEvent(std::uint8_t code, const NetValue& payload,
                        const RaiseEventOptions& options, bool reliable) {
    if (!inRoom() || code > 199) return false;
    if (offline_) {
        bool toSelf = options.receivers == ReceiverGroup::All ||
                      options.receivers == ReceiverGroup::MasterClient ||
                      (options.receivers == ReceiverGroup::Actors &&
                       std::find(options.targetActors.begin(), options.targetActors.end(),
                                 localActor_) != options.targetActors.end());
        if (toSelf && options.caching != EventCaching::RemoveFromRoomCache) {
            EventData e{code, payload, localInfo()};
            notify([&](ClientListener& l) { l.onEvent(e); });
        }
        return true;
    }
    auto w = begin(out_, MsgType::RaiseEvent, 5);
    w.u(code)
        .bin(payload.isNull() ? std::vector<std::uint8_t>{} : encodeValue(payload))
        .u(static_cast<std::uint8_t>(options.receivers));
    w.array(static_cast<std::uint32_t>(options.targetActors.size()));
    for (auto a : options.targetActors) w.i(a);
    w.u(static_cast<std::uint8_t>(options.caching));
    sendMsg(reliable ? Delivery::Reliable : Delivery::Unreliable);
    return true;
}

// --- networked objects ----------------------------------------------------------------

ViewId Client::allocateViewId() {
    if (!inRoom()) return 0;
    for (ViewId tries = 1; tries < kViewIdsPerActor; ++tries) {
        ViewId slot = nextViewSlot_;
        nextViewSlot_ = nextViewSlot_ % (kViewIdsPerActor - 1) + 1;
        ViewId id = localActor_ * kViewIdsPerActor + slot;
        if (!objects_.count(id)) return id;
    }
    return 0;
}

std::optional<NetObject> Client::instantiate(const std::string& templateName, Vec3 position,
                                             Quat rotation, const NetArray& data, bool roomObject) {
    if (!inRoom() || templateName.empty() || (roomObject && !isMasterClient())) return std::nullopt;
    ViewId id = allocateViewId();
    if (id == 0) return std::nullopt;
    NetObject o;
    o.viewId = id;
    o.templateName = templateName;
    o.position = position;
    o.rotation = rotation;
    o.data = data;
    o.owner = roomObject ? kNoActor : localActor_;
    o.creator = localActor_;
    o.roomObject = roomObject;
    o.createdAt = serverTimeMs();
    o.info = localInfo();
    objects_[id] = o;
    if (!offline_) {
        begin(out_, MsgType::Instantiate, 6)
            .i(id)
            .str(templateName)
            .vec3(position)
            .quat(rotation)
            .bin(data.empty() ? std::vector<std::uint8_t>{} : encodeArray(data))
            .boolean(roomObject);
        sendMsg();
    }
    return o;
}

bool Client::destroy(ViewId viewId, bool localOnly) {
    auto it = objects_.find(viewId);
    if (it != objects_.end()) {
        destroyedOwners_[viewId] = it->second.roomObject ? kNoActor : it->second.owner;
        objects_.erase(it);
    }
    if (localOnly || offline_ || !inRoom()) return true;
    begin(out_, MsgType::Destroy, 1).i(viewId);
    sendMsg();
    return true;
}

bool Client::rpc(ViewId viewId, const std::string& method, const NetArray& args, RpcTarget target,
                 ActorNumber player) {
    if (!inRoom() || method.empty()) return false;
    bool local = false, send = true;
    switch (target) {
        case RpcTarget::All:
        case RpcTarget::AllBuffered:
            local = true;
            break;
        case RpcTarget::MasterClient:
            if (isMasterClient()) local = true, send = false;
            break;
        case RpcTarget::Player:
            if (player == localActor_) local = true, send = false;
            break;
        case RpcTarget::AllViaServer:
        case RpcTarget::AllBufferedViaServer:
            if (offline_) local = true;
            break;
        case RpcTarget::Others:
        case RpcTarget::OthersBuffered:
            break;
    }
    if (offline_) send = false;
    if (send) {
        begin(out_, MsgType::Rpc, 5)
            .i(viewId)
            .str(method)
            .bin(args.empty() ? std::vector<std::uint8_t>{} : encodeArray(args))
            .u(static_cast<std::uint8_t>(target))
            .i(player);
        sendMsg();
    }
    if (local) {
        auto info = localInfo();
        notify([&](ClientListener& l) { l.onRpc(viewId, method, args, info); });
    }
    return true;
}

bool Client::removeRpcs(ViewId viewId) {
    if (!inRoom()) return false;
    if (offline_) return true;
    begin(out_, MsgType::RemoveRpcs, 1).i(viewId);
    sendMsg();
    return true;
}

const NetObject* Client::object(ViewId id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : &it->second;
}

ActorNumber Client::viewOwner(ViewId id) const {
    if (auto* o = object(id)) return o->roomObject ? room_.masterClientId : o->owner;
    if (auto it = destroyedOwners_.find(id); it != destroyedOwners_.end())
        return it->second == kNoActor ? room_.masterClientId : it->second;
    if (id > 0 && id < kViewIdsPerActor)
        return room_.masterClientId;  // scene objects belong to the room
    return id / kViewIdsPerActor;
}

bool Client::isMine(ViewId id) const { return inRoom() && viewOwner(id) == localActor_; }

// --- [dispatch] -------------------------------------------------------------------------

namespace {
MessageInfo stamp(WireItem sender, WireItem time, WireItem wasMaster) {
    MessageInfo i;
    i.sender = static_cast<ActorNumber>(sender.asInt().value_or(0));
    i.serverTime = static_cast<std::uint32_t>(time.asUint().value_or(0));
    i.senderWasMaster = wasMaster.asBool().value_or(false);
    return i;
}

std::optional<Player> readPlayer(WireItem a) {
    auto n = a[0].asInt();
    auto nick = a[1].asStr();
    auto user = a[2].asStr();
    auto inactive = a[3].asBool();
    auto props = a[4].asTable();
    if (!n || !nick || !user || !inactive || !props) return std::nullopt;
    Player p;
    p.actorNumber = static_cast<ActorNumber>(*n);
    p.nickName = *nick;
    p.userId = *user;
    p.isInactive = *inactive;
    p.customProperties = std::move(*props);
    return p;
}

std::optional<RoomInfo> readListEntry(WireItem e) {
    RoomInfo r;
    auto name = e[0].asStr();
    auto props = e[7].asTable();
    if (!name || !props) return std::nullopt;
    r.name = *name;
    r.playerCount = static_cast<int>(e[1].asUint().value_or(0));
    r.maxPlayers = static_cast<int>(e[2].asUint().value_or(0));
    r.isOpen = e[3].asBool().value_or(false);
    r.isVisible = e[4].asBool().value_or(false);
    r.removedFromList = e[5].asBool().value_or(true);
    r.hasPassword = e[6].asBool().value_or(false);
    r.customProperties = std::move(*props);
    return r;
}

std::optional<NetObject> readObject(WireItem m) {
    auto id = m[1].asInt();
    auto templ = m[2].asStr();
    auto pos = m[3].asValue();
    auto rot = m[4].asValue();
    auto data = m[5].asBin();
    if (!id || !templ || !pos || !pos->is<Vec3>() || !rot || !rot->is<Quat>() || !data)
        return std::nullopt;
    NetObject o;
    o.viewId = static_cast<ViewId>(*id);
    o.templateName = *templ;
    o.position = *pos->get<Vec3>();
    o.rotation = *rot->get<Quat>();
    o.data = decodeArray(*data);
    o.owner = static_cast<ActorNumber>(m[6].asInt().value_or(0));
    o.creator = static_cast<ActorNumber>(m[7].asInt().value_or(0));
    o.roomObject = m[8].asBool().value_or(false);
    o.createdAt = static_cast<std::uint32_t>(m[9].asUint().value_or(0));
    o.info = MessageInfo{o.creator, o.createdAt, m[10].asBool().value_or(false)};
    return o;
}
}  // namespace

void Client::handle(std::span<const std::uint8_t> bytes) {
    WireReader reader;
    if (!reader.parse(bytes, 32)) return;  // a broken message from the server is dropped
    WireItem m = reader.root();
    auto type = m[0].asUint();
    if (!type) return;
    switch (static_cast<MsgType>(*type)) {
        case MsgType::Welcome: {
            if (m[1].asUint() != kProtocolVersion) {
                // A server of another version would misread us: leave rather than guess.
                refusedCause_ = DisconnectCause::ProtocolMismatch;
                disconnectMessage_ = "the server speaks protocol version " +
                                     std::to_string(m[1].asUint().value_or(0)) + ", this client " +
                                     std::to_string(kProtocolVersion);
                if (link_) link_->disconnect();
                return;
            }
            auto serverTime = m[2].asUint();
            if (serverTime)
                serverOffsetMs_ =
                    static_cast<std::int64_t>(*serverTime) - static_cast<std::int64_t>(nowMs());
            // Who the server says we are: a server that checks room tickets may have made
            // this client a guest under its own name.
            if (auto nick = m[4].asStr()) settings_.nickname = *nick;
            if (auto user = m[5].asStr()) settings_.userId = *user;
            state_ = ClientState::ConnectedToMaster;
            notify([](ClientListener& l) { l.onConnected(); });
            notify([](ClientListener& l) { l.onConnectedToMaster(); });
            if (settings_.autoJoinLobby && state_ == ClientState::ConnectedToMaster) joinLobby();
            break;
        }
        case MsgType::Refused: {
            auto code = static_cast<ErrorCode>(m[1].asInt().value_or(0));
            refusalCode_ = code;
            disconnectMessage_ = std::string(m[2].asStr().value_or(""));
            refusedCause_ = code == ErrorCode::ProtocolMismatch ? DisconnectCause::ProtocolMismatch
                                                                : DisconnectCause::Refused;
            break;
        }
        case MsgType::LobbyJoined:
            state_ = ClientState::JoinedLobby;
            roomList_.clear();
            notify([](ClientListener& l) { l.onJoinedLobby(); });
            break;
        case MsgType::LobbyLeft:
            if (state_ == ClientState::JoinedLobby) state_ = ClientState::ConnectedToMaster;
            notify([](ClientListener& l) { l.onLeftLobby(); });
            break;
        case MsgType::RoomList: {
            bool full = m[1].asBool().value_or(false);
            auto entries = m[2];
            if (full) roomList_.clear();
            std::vector<RoomInfo> update;
            for (std::uint32_t k = 0; k < entries.size(); ++k) {
                auto r = readListEntry(entries[k]);
                if (!r) continue;
                if (r->removedFromList)
                    roomList_.erase(r->name);
                else
                    roomList_[r->name] = *r;
                update.push_back(std::move(*r));
            }
            notify([&](ClientListener& l) { l.onRoomListUpdate(update); });
            break;
        }
        case MsgType::LobbyStats:
            stats_.rooms = static_cast<int>(m[1].asUint().value_or(0));
            stats_.players = static_cast<int>(m[2].asUint().value_or(0));
            stats_.playersInRooms = static_cast<int>(m[3].asUint().value_or(0));
            stats_.playersInLobby = static_cast<int>(m[4].asUint().value_or(0));
            notify([&](ClientListener& l) { l.onLobbyStatisticsUpdate(stats_); });
            break;
        case MsgType::JoinedRoom: {
            auto op = static_cast<JoinOp>(m[1].asUint().value_or(0));
            auto actor = m[2].asInt();
            auto name = m[4].asStr();
            auto props = m[8].asTable();
            if (!actor || !name || !props) return;
            leftRoomLocally();
            room_.name = *name;
            localActor_ = static_cast<ActorNumber>(*actor);
            rejoinToken_ = m[3].asUint().value_or(0);
            lastRoomName_ = room_.name;
            room_.maxPlayers = static_cast<std::uint8_t>(m[5].asUint().value_or(0));
            room_.isOpen = m[6].asBool().value_or(true);
            room_.isVisible = m[7].asBool().value_or(true);
            room_.customProperties = std::move(*props);
            room_.masterClientId = static_cast<ActorNumber>(m[9].asInt().value_or(0));
            auto actors = m[10];
            for (std::uint32_t k = 0; k < actors.size(); ++k)
                if (auto p = readPlayer(actors[k])) {
                    p->isLocal = p->actorNumber == localActor_;
                    if (p->isLocal && p->userId.empty()) p->userId = settings_.userId;
                    room_.players[p->actorNumber] = std::move(*p);
                }
            if (auto t = m[11].asUint())
                serverOffsetMs_ =
                    static_cast<std::int64_t>(*t) - static_cast<std::int64_t>(nowMs());
            room_.masterOnlyKeys = m[12].asStrings().value_or(std::vector<std::string>{});
            room_.lobbyKeys = m[13].asStrings().value_or(std::vector<std::string>{});
            nextViewSlot_ = 1;
            state_ = ClientState::Joined;
            if (op == JoinOp::Create) notify([](ClientListener& l) { l.onCreatedRoom(); });
            notify([](ClientListener& l) { l.onJoinedRoom(); });
            break;
        }
        case MsgType::JoinFailed: {
            auto op = static_cast<JoinOp>(m[1].asUint().value_or(0));
            auto code = static_cast<ErrorCode>(m[2].asInt().value_or(0));
            std::string msg(m[3].asStr().value_or(""));
            // A failed join leaves us where we were (still in the lobby, if we were).
            if (state_ == ClientState::Joining) state_ = stateBeforeJoin_;
            notify([&](ClientListener& l) {
                if (op == JoinOp::Create)
                    l.onCreateRoomFailed(code, msg);
                else if (op == JoinOp::Random)
                    l.onJoinRandomFailed(code, msg);
                else
                    l.onJoinRoomFailed(code, msg);
            });
            break;
        }
        case MsgType::PlayerJoined: {
            if (!inRoom()) return;
            auto p = readPlayer(m[1]);
            if (!p) return;
            p->isLocal = false;
            room_.players[p->actorNumber] = *p;
            notify([&](ClientListener& l) { l.onPlayerEnteredRoom(*p); });
            break;
        }
        case MsgType::PlayerLeft: {
            if (!inRoom()) return;
            auto actor = static_cast<ActorNumber>(m[1].asInt().value_or(0));
            bool inactive = m[2].asBool().value_or(false);
            auto it = room_.players.find(actor);
            if (it == room_.players.end()) return;
            Player copy = it->second;
            copy.isInactive = inactive;
            if (inactive)
                it->second.isInactive = true;
            else
                room_.players.erase(it);
            notify([&](ClientListener& l) { l.onPlayerLeftRoom(copy); });
            break;
        }
        case MsgType::MasterChanged: {
            if (!inRoom()) return;
            auto actor = static_cast<ActorNumber>(m[1].asInt().value_or(0));
            room_.masterClientId = actor;
            if (auto* p = room_.player(actor)) {
                Player copy = *p;
                notify([&](ClientListener& l) { l.onMasterClientSwitched(copy); });
            }
            break;
        }
        case MsgType::RoomProps: {
            if (!inRoom()) return;
            auto changed = m[1].asTable();
            if (!changed) return;
            auto info = stamp(m[2], m[3], m[4]);
            applyProps(room_.customProperties, *changed, &pendingRoomWrites_,
                       info.sender == localActor_);
            notify([&](ClientListener& l) { l.onRoomPropertiesUpdate(*changed, info); });
            break;
        }
        case MsgType::PlayerProps: {
            if (!inRoom()) return;
            auto actor = static_cast<ActorNumber>(m[1].asInt().value_or(0));
            auto changed = m[2].asTable();
            auto it = room_.players.find(actor);
            if (!changed || it == room_.players.end()) return;
            auto info = stamp(m[3], m[4], m[5]);
            bool own = actor == localActor_;
            applyProps(it->second.customProperties, *changed, own ? &pendingPlayerWrites_ : nullptr,
                       own);
            Player copy = it->second;
            notify([&](ClientListener& l) { l.onPlayerPropertiesUpdate(copy, *changed, info); });
            break;
        }
        case MsgType::RoomState: {
            if (!inRoom()) return;
            room_.maxPlayers = static_cast<std::uint8_t>(m[1].asUint().value_or(room_.maxPlayers));
            room_.isOpen = m[2].asBool().value_or(room_.isOpen);
            room_.isVisible = m[3].asBool().value_or(room_.isVisible);
            notify([&](ClientListener& l) { l.onRoomStateUpdate(room_); });
            break;
        }
        case MsgType::WriteRefused: {
            if (!inRoom()) return;
            auto actor = static_cast<ActorNumber>(m[1].asInt().value_or(0));
            auto code = static_cast<ErrorCode>(m[2].asInt().value_or(0));
            std::string msg(m[3].asStr().value_or(""));
            // The server's current values replace what we wrote ahead of it. A refused
            // expected-value write was never applied here, so there is nothing to undo.
            auto current = m[4].asTable();
            if (current && code != ErrorCode::ExpectedValueMismatch) {
                auto* pending = actor == kNoActor ? &pendingRoomWrites_ : &pendingPlayerWrites_;
                NetTable* target = actor == kNoActor ? &room_.customProperties : nullptr;
                if (actor == localActor_) target = &room_.players[localActor_].customProperties;
                if (target) {
                    for (const auto& [k, v] : *current) {
                        if (auto it = pending->find(k); it != pending->end() && --it->second <= 0)
                            pending->erase(it);
                        if (pending->count(k)) continue;
                        if (v.isNull())
                            target->erase(k);
                        else
                            target->insert_or_assign(k, v);
                    }
                }
            }
            notify([&](ClientListener& l) { l.onPropertiesWriteRefused(actor, code, msg); });
            break;
        }
        case MsgType::EventMsg: {
            if (!inRoom()) return;
            auto code = m[1].asUint();
            auto payload = m[2].asBin();
            if (!code || !payload) return;
            EventData e;
            e.code = static_cast<std::uint8_t>(*code);
            if (!payload->empty()) {
                auto v = decodeValue(*payload);
                if (!v) return;
                e.payload = std::move(*v);
            }
            e.info = stamp(m[3], m[4], m[5]);
            e.info.replayed = m[6].asBool().value_or(false);
            notify([&](ClientListener& l) { l.onEvent(e); });
            break;
        }
        case MsgType::Instantiated: {
            if (!inRoom()) return;
            auto o = readObject(m);
            if (!o) return;
            if (auto own = objects_.find(o->viewId);
                own != objects_.end() && o->creator == localActor_) {
                own->second.createdAt =
                    o->createdAt;  // our own object, confirmed with the server's time
                own->second.info = o->info;
                return;
            }
            objects_[o->viewId] = *o;
            notify([&](ClientListener& l) { l.onInstantiate(*o); });
            break;
        }
        case MsgType::Destroyed: {
            if (!inRoom()) return;
            auto id = static_cast<ViewId>(m[1].asInt().value_or(0));
            auto info = stamp(m[2], m[3], m[4]);
            if (auto it = objects_.find(id); it != objects_.end()) {
                if (destroyedOwners_.size() >= kMaxDestroyedRemembered)
                    destroyedOwners_.erase(destroyedOwners_.begin());
                destroyedOwners_[id] = it->second.roomObject ? kNoActor : it->second.owner;
                objects_.erase(it);
            }
            notify([&](ClientListener& l) { l.onDestroy(id, info); });
            break;
        }
        case MsgType::RpcMsg: {
            if (!inRoom()) return;
            auto id = m[1].asInt();
            auto method = m[2].asStr();
            auto args = m[3].asBin();
            if (!id || !method || !args) return;
            NetArray a;
            if (!args->empty()) {
                auto v = decodeValue(*args);
                if (!v || !v->is<NetArray>()) return;
                a = std::move(*v->get<NetArray>());
            }
            auto info = stamp(m[4], m[5], m[6]);
            info.replayed = m[7].asBool().value_or(false);
            std::string name(*method);
            notify([&](ClientListener& l) { l.onRpc(static_cast<ViewId>(*id), name, a, info); });
            break;
        }
        case MsgType::StreamMsg: {
            if (!inRoom()) return;
            auto sender = static_cast<ActorNumber>(m[1].asInt().value_or(0));
            auto seq = static_cast<std::uint32_t>(m[2].asUint().value_or(0));
            auto it = streamSeqIn_.find(sender);
            if (it != streamSeqIn_.end() && serverTimeDiff(seq, it->second) <= 0)
                return;  // only the newest
            streamSeqIn_[sender] = seq;
            MessageInfo info{sender, static_cast<std::uint32_t>(m[3].asUint().value_or(0)),
                             sender == room_.masterClientId};
            auto entries = m[4];
            for (std::uint32_t k = 0; k < entries.size(); ++k) {
                auto id = entries[k][0].asInt();
                auto bytes = entries[k][1].asBin();
                if (!id || !bytes) continue;
                NetArray values = decodeArray(*bytes);
                notify([&](ClientListener& l) {
                    l.onStreamRead(static_cast<ViewId>(*id), values, info);
                });
            }
            break;
        }
        case MsgType::Kicked: {
            auto by = static_cast<ActorNumber>(m[1].asInt().value_or(0));
            notify([&](ClientListener& l) { l.onKicked(by); });
            break;
        }
        case MsgType::LeftRoom: {
            if (!inRoom() && state_ != ClientState::Leaving) return;
            leftRoomLocally();
            state_ = ClientState::ConnectedToMaster;
            notify([](ClientListener& l) { l.onLeftRoom(); });
            notify([](ClientListener& l) { l.onConnectedToMaster(); });
            if (settings_.autoJoinLobby && state_ == ClientState::ConnectedToMaster) joinLobby();
            break;
        }
        case MsgType::FriendList: {
            std::vector<FriendInfo> list;
            auto entries = m[1];
            for (std::uint32_t k = 0; k < entries.size(); ++k) {
                auto e = entries[k];
                FriendInfo f;
                f.userId = std::string(e[0].asStr().value_or(""));
                f.isOnline = e[1].asBool().value_or(false);
                f.isInRoom = e[2].asBool().value_or(false);
                f.room = std::string(e[3].asStr().value_or(""));
                list.push_back(std::move(f));
            }
            notify([&](ClientListener& l) { l.onFriendListUpdate(list); });
            break;
        }
        case MsgType::Pong: {
            auto sent = m[1].asUint();
            auto serverTime = m[2].asUint();
            if (!sent || !serverTime) return;
            const std::uint64_t now = nowMs();
            if (*sent > now) return;
            pingMs_ = static_cast<int>(now - *sent);
            serverOffsetMs_ = static_cast<std::int64_t>(*serverTime) + pingMs_ / 2 -
                              static_cast<std::int64_t>(now);
            break;
        }
        case MsgType::OpRefused: {
            auto code = static_cast<ErrorCode>(m[2].asInt().value_or(0));
            std::string msg(m[3].asStr().value_or(""));
            notify([&](ClientListener& l) { l.onOperationRefused(code, msg); });
            break;
        }
        default:
            break;
    }
}

}  // namespace net
