// The room service's client. Sections: [connection] link, hello, ping and time,
// [requests] what game code asks for, with the offline room beside each. What the server
// sends is handled in client_dispatch.cpp.
#include "platform/net/client.h"

#include <algorithm>
#include <chrono>

#include "platform/net/client_inbox.h"
#include "platform/net/message_codec.h"
#include "platform/net/protocol.h"
#include "platform/net/wire.h"

namespace net {

// Runs the client side of a room session, through a link to the server or offline against a local
// room_ behind the same calls. service() is the pump: it runs posted callbacks, polls the link,
// queues and dispatches what arrived, then pings and streams. Requests check the state, encode
// into the shared out_ buffer and return whether the request was accepted here, not what the
// server answers. Join requests are also kept in pendingJoin_ so a redirect can repeat them.
// Offline, the callbacks of connect, create and leave wait for service(), while property, event
// and RPC callbacks run inside the call.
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
// A payload as sent: empty for none, else the one encoded value (into a reused buffer).
std::span<const std::uint8_t> encodePayload(const NetValue& v, std::vector<std::uint8_t>& out) {
    // The returned span views this buffer, so it holds until the next encode into the same one;
    // clearing keeps the capacity for reuse.
    out.clear();
    if (!v.isNull()) WireWriter(out).value(v);
    return out;
}

// Works as encodePayload does, but for a list: an empty array gives zero bytes instead of an
// encoded empty list.
std::span<const std::uint8_t> encodeArgs(const NetArray& a, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!a.empty()) WireWriter(out).values(a);
    return out;
}
}  // namespace

// Opens nothing yet: the link is made in connectToRegion, or anew in followRedirect.
Client::Client(ClientSettings settings, LinkFactory makeLink)
    : settings_(std::move(settings)),
      makeLink_(std::move(makeLink)),
      inbox_(std::make_unique<Inbox>()) {}

// Closes a live link without telling the listeners, which may already be gone by now.
Client::~Client() {
    if (link_ && link_->state() != LinkState::Disconnected) link_->disconnect();
}

// Adding the same listener twice has no further effect, so it is not called twice for one event.
void Client::addListener(ClientListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
        listeners_.push_back(l);
}

// The slot is set to null instead of erased, so the other listeners keep their positions if one is
// removed while the list is being walked. Code that walks listeners_ has to expect null entries.
void Client::removeListener(ClientListener* l) {
    std::replace(listeners_.begin(), listeners_.end(), l, (ClientListener*)nullptr);
}

// Queued functions run at the start of the next service(), in the order they were posted.
void Client::post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

// A clock in the settings replaces the system one. The fallback is a steady clock, so its values
// serve for measuring intervals and are not a time of day.
std::uint64_t Client::nowMs() const {
    if (settings_.clock) return settings_.clock();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The offset is added in signed 64-bit arithmetic because it may be negative, then the sum is cut
// to 32 bits. The result therefore wraps to 0 after 2^32 ms, about 49.7 days.
std::uint32_t Client::serverTimeMs() const {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(nowMs()) + serverOffsetMs_);
}

// Describes this player as the sender, for events, RPCs and property changes that are delivered
// locally without passing through the server.
MessageInfo Client::localInfo() const {
    return MessageInfo{localActor_, serverTimeMs(), isMasterClient()};
}

// Sends what out_ holds at this moment. Without a connected link the message is dropped silently,
// so callers check the state first.
void Client::sendMsg(Delivery d) {
    if (link_ && link_->state() == LinkState::Connected) link_->send(out_, d);
}

template <class R>
void Client::send(const R& message, Delivery d) {
    // Every message is encoded into the one member buffer, so encoding and sending have to stay
    // together: the next message replaces the bytes.
    msg::encode(message, out_);
    sendMsg(d);
}

// Offline mode counts as connected whatever state_ says, even Disconnected. Callers that need an
// offline session to have begun must look at state_ too, as createRoom does.
bool Client::isConnected() const {
    return offline_ || (state_ != ClientState::Disconnected && state_ != ClientState::Connecting);
}

// False while a join or leave is under way, which keeps a second join from being sent before the
// first has ended.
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

// Starts a session, from Disconnected only. A false return leaves the state at Disconnected, so
// the caller can try again; a true one online means the attempt has begun, not that the server has
// answered.
bool Client::connectToRegion(const std::string& token) {
    if (state_ != ClientState::Disconnected) return false;
    settings_.region = token;
    // The outcome of the last session is wiped here, since service() gives a recorded refusal
    // precedence over the link's own close reason.
    disconnectMessage_.clear();
    refusedCause_ = DisconnectCause::None;
    refusalCode_ = ErrorCode::Ok;
    if (offline_) {
        state_ = ClientState::ConnectedToMaster;
        // Posted rather than called, so the listeners hear of the connection from service() and
        // not in the middle of the caller's connect().
        post([this] {
            notify([](ClientListener& l) { l.onConnected(); });
            notify([](ClientListener& l) { l.onConnectedToMaster(); });
        });
        return true;
    }
    link_ = makeLink_ ? makeLink_() : nullptr;
    if (!link_) return false;
    // A region with no entry of its own falls back to the general server address.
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

// Offline the session ends within this call. Online only the link is closed here; the state
// changes and onDisconnected follows once service() polls the link's Disconnected event.
void Client::disconnect() {
    if (offline_) {
        if (state_ == ClientState::Disconnected) return;
        if (inRoom()) leftRoomLocally();
        enterDisconnected(DisconnectCause::DisconnectByClientLogic, {});
        return;
    }
    if (link_) link_->disconnect();
}

// The common end of a session. The room, the room list and the unread messages are cleared before
// the listeners are told, so a callback already sees a disconnected client. The message is taken
// by value because service() passes disconnectMessage_ itself, which is assigned below.
void Client::enterDisconnected(DisconnectCause cause, std::string message) {
    state_ = ClientState::Disconnected;
    leftRoomLocally();
    roomList_.clear();
    inbox_->queue.clear();
    inbox_->head = 0;
    disconnectMessage_ = message;
    notify([&](ClientListener& l) { l.onDisconnected(cause, message); });
}

// Going offline requires a disconnected client, so a live link is not left behind. Going back
// online drops the offline room without any callback.
bool Client::setOfflineMode(bool on) {
    if (on == offline_) return true;
    if (on && state_ != ClientState::Disconnected) return false;
    if (!on && offline_) {
        if (inRoom()) leftRoomLocally();
        state_ = ClientState::Disconnected;
    }
    // Set before connect(), which reads the flag to choose its offline branch.
    offline_ = on;
    if (on) connect();
    return true;
}

void Client::service() {
    if (!posted_.empty()) {
        // The list is moved out before it runs, so a callback may post again without disturbing
        // this loop; what it posts waits for the next service().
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
            case LinkEvent::Kind::Connected:
                send(msg::Hello{.protocol = kProtocolVersion,
                                .appVersion = settings_.appVersion,
                                .region = settings_.region,
                                .nickname = settings_.nickname,
                                .userId = settings_.userId,
                                .roomTicket = settings_.roomTicket});
                break;
            case LinkEvent::Kind::Received:
                // Messages above the size limit are dropped before they reach the queue; the
                // connection goes on.
                if (e.bytes.size() <= settings_.maxIncomingBytes)
                    inbox_->queue.push_back(std::move(e.bytes));
                break;
            case LinkEvent::Kind::Disconnected: {
                dispatchQueue();  // what arrived before the end still counts (a refusal's reason)
                DisconnectCause cause = refusedCause_;
                // A refusal recorded while handling messages wins. The link's close reason is
                // mapped only when there is none.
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
                    // A link that ends before the session began counts as a failed connect:
                    // TimedOut while Connecting becomes ConnectFailed, not ServerTimeout. Leaving
                    // by choice keeps its own cause.
                    if (state_ == ClientState::Connecting && e.reason != CloseReason::ClientLeft)
                        cause = DisconnectCause::ConnectFailed;
                }
                enterDisconnected(cause, disconnectMessage_);
                return;
            }
        }
    }
    dispatchQueue();
    // Checked again after the dispatch, because a handled message or a listener can have closed or
    // replaced the link. Nothing more is sent while the state is still Connecting.
    if (!link_ || link_->state() != LinkState::Connected || !isConnected()) return;
    const std::uint64_t now = nowMs();
    // The flag makes the first ping go out at once, whatever value the clock starts from; later
    // ones wait for the interval.
    if (!pingSent_ || now - lastPingMs_ >= settings_.pingIntervalMs) {
        pingSent_ = true;
        lastPingMs_ = now;
        send(msg::Ping{.clientTime = now}, Delivery::Unreliable);
    }
    serviceStream();
}

// Collects the state the listeners want to stream and sends it as one message, at most
// serializationRate times a second.
void Client::serviceStream() {
    if (!inRoom() || settings_.serializationRate <= 0) return;
    const std::uint64_t now = nowMs();
    // Whole milliseconds: a rate of 10 gives 100 ms and 30 gives 33 ms. A rate above 1000 gives 0,
    // which means every call to service(). The guard above keeps the divisor positive.
    const std::uint64_t interval = 1000 / static_cast<std::uint64_t>(settings_.serializationRate);
    if (lastStreamMs_ != 0 && now - lastStreamMs_ < interval) return;
    lastStreamMs_ = now;
    auto& entries = inbox_->streamOut;
    entries.clear();
    notify([&](ClientListener& l) { l.onStreamWrite(entries); });
    // Listeners may write entries for views another player owns; those are dropped, since only the
    // owner streams a view.
    entries.eraseIf([&](const StreamEntry& e) { return !isMine(e.viewId); });
    if (entries.empty()) return;
    auto& bytes = inbox_->streamBytes;
    auto& wire = inbox_->streamEntries;
    // The list of buffers grows but does not shrink, so each buffer keeps its capacity from one
    // send to the next.
    if (bytes.size() < entries.size()) bytes.resize(entries.size());
    wire.clear();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        bytes[k].clear();
        WireWriter(bytes[k]).values(entries[k].values);
        wire.push_back(msg::StreamEntry{.viewId = entries[k].viewId, .values = bytes[k]});
    }
    // The number rises with each message sent; passes with nothing to stream return above and use
    // up none.
    send(msg::Stream{.seq = ++streamSeqOut_, .entries = {wire}}, Delivery::UnreliableSequenced);
}

// Handles the queued messages in order of arrival. If queueRunning_ turns false, even from inside
// a handler, the rest stay queued and a later call goes on from head.
void Client::dispatchQueue() {
    auto& q = inbox_->queue;
    while (queueRunning_ && inbox_->head < q.size()) {
        // The buffer leaves the queue and head moves on before the handler runs, because a handler
        // that ends the session clears the queue beneath it.
        auto bytes = std::move(q[inbox_->head++]);
        handle(bytes);
        if (link_) link_->recycle(std::move(bytes));
    }
    if (inbox_->head == q.size()) {
        q.clear();  // what is left are emptied buffers: clearing frees nothing
        inbox_->head = 0;
    }
}

// --- [requests] -------------------------------------------------------------------------

void Client::setNickname(const std::string& nickname) {
    settings_.nickname = nickname;
    // Inside a room the name is stored but not sent. Before the connection is up, storing is
    // enough, as the Hello message carries it.
    if (!offline_ && isConnected() && !inRoom()) send(msg::SetNickname{.nickname = nickname});
}

// Asks without changing state_, so a true return does not yet mean JoinedLobby. Asking again from
// within the lobby is allowed.
bool Client::joinLobby() {
    if (offline_ ||
        (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby))
        return false;
    send(msg::JoinLobby{});
    return true;
}

bool Client::leaveLobby() {
    if (offline_ || state_ != ClientState::JoinedLobby) return false;
    send(msg::LeaveLobby{});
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
    // Left out when empty, so the key's presence tells that a password was set.
    if (!o.password.empty()) t["password"] = o.password;
    return t;
}
}  // namespace

bool Client::createRoom(const std::string& name, const RoomOptions& options,
                        const NetTable& playerProps) {
    // The last test is for offline mode, where isConnectedAndReady() is true even before
    // connect().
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
        // The offline player is actor 1 and the master, so the master-only calls pass their check
        // as they would for a room's creator online.
        localActor_ = 1;
        Player me;
        me.actorNumber = 1;
        me.nickName = settings_.nickname;
        me.userId = settings_.userId;
        me.customProperties = playerProps;
        me.isLocal = true;
        room_.players[1] = me;
        room_.masterClientId = 1;
        // View ids start over with the new room, whose object list is empty.
        nextViewSlot_ = 1;
        state_ = ClientState::Joined;
        post([this] {
            notify([](ClientListener& l) { l.onCreatedRoom(); });
            notify([](ClientListener& l) { l.onJoinedRoom(); });
        });
        return true;
    }
    // A fresh record also resets the redirect count, so each new join gets its full allowance of
    // redirects.
    pendingJoin_ = PendingJoin{};
    pendingJoin_.op = JoinOp::Create;
    pendingJoin_.name = name;
    pendingJoin_.options = optionsTable(options);
    pendingJoin_.playerProps = playerProps;
    send(msg::CreateRoom{.name = name,
                         .options = pendingJoin_.options,
                         .playerProps = playerProps,
                         .node = std::nullopt});
    // Saved before Joining overwrites it; the lobby state would be lost otherwise.
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool Client::joinRoom(const std::string& name, const std::string& password,
                      const NetTable& playerProps) {
    if (offline_ || inRoom() || !isConnectedAndReady()) return false;
    pendingJoin_ = PendingJoin{};
    pendingJoin_.name = name;
    pendingJoin_.password = password;
    pendingJoin_.playerProps = playerProps;
    send(msg::JoinRoom{.name = name, .password = password, .playerProps = playerProps});
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

// Needs the token of an earlier stay; 0 means there is none. leftRoomLocally keeps the token and
// the room name, so both survive a disconnect.
bool Client::rejoinRoom() {
    if (offline_ || inRoom() || !isConnectedAndReady() || rejoinToken_ == 0) return false;
    pendingJoin_ = PendingJoin{};
    pendingJoin_.op = JoinOp::Rejoin;
    pendingJoin_.name = lastRoomName_;
    pendingJoin_.rejoinToken = rejoinToken_;
    msg::JoinRoom m;
    m.name = lastRoomName_;
    m.rejoinToken = rejoinToken_;
    send(m);
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool Client::joinRandomRoom(const NetTable& expected, std::uint8_t maxPlayers) {
    if (inRoom() || !isConnectedAndReady()) return false;
    // Offline there are no other rooms to pick from, so one is created; its empty name becomes
    // "Offline Room".
    if (offline_) {
        RoomOptions o;
        o.maxPlayers = maxPlayers;
        return createRoom("", o);
    }
    pendingJoin_ = PendingJoin{};
    // No room name is known yet. If the server redirects, followRedirect fills in the room to
    // join.
    pendingJoin_.op = JoinOp::Random;
    send(msg::JoinRandom{.expected = expected, .maxPlayers = maxPlayers});
    stateBeforeJoin_ = state_;
    state_ = ClientState::Joining;
    return true;
}

// Offline the room is gone when this returns and the callbacks follow from service(). Online the
// room data stays in place, with the state at Leaving.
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
    send(msg::LeaveRoom{.becomeInactive = becomeInactive});
    state_ = ClientState::Leaving;
    return true;
}

// Forgets everything bound to the room but leaves state_ alone, so each caller sets the state that
// fits. The pending write counts must go too: left over, they would make applyProps skip updates
// in the next room.
void Client::leftRoomLocally() {
    room_ = Room{};
    objects_.clear();
    inbox_->clearRoom();
    destroyedOwners_.clear();
    streamSeqIn_.clear();
    pendingRoomWrites_.clear();
    pendingPlayerWrites_.clear();
    localActor_ = kNoActor;
}

// The server sent the join on to another node of its cluster: connect there and ask again
// once welcomed. The listeners see neither the old connection end nor the new one begin.
bool Client::followRedirect(const std::string& node, const std::string& room) {
    constexpr int kMaxRedirects = 3;  // nodes that disagree must not bounce a client forever
    // The count goes up before the comparison, so hops 1 to 3 pass and the fourth fails. An empty
    // node returns before it is counted.
    if (offline_ || node.empty() || ++pendingJoin_.redirects > kMaxRedirects) return false;
    auto next = makeLink_ ? makeLink_() : nullptr;
    // The new link has to start before the old one is given up; if it cannot, the old link and the
    // state stay as they were.
    if (!next || !next->connect(node)) return false;
    if (link_) link_->disconnect();
    // Replacing the link means the old one is not polled again, so its Disconnected event does not
    // reach service() and end the session.
    link_ = std::move(next);
    pendingJoin_.name = room;
    pendingJoin_.node = node;
    redirecting_ = true;
    // The new node's connection starts outside its lobby.
    stateBeforeJoin_ = ClientState::ConnectedToMaster;
    state_ = ClientState::Joining;
    return true;
}

// Sends the stored join again over the new link. The state is already Joining, set by
// followRedirect.
void Client::repeatJoinAfterRedirect() {
    const PendingJoin& p = pendingJoin_;
    switch (p.op) {
        case JoinOp::Create:
            // Unlike the first request from createRoom, this one names the node it was sent to.
            send(msg::CreateRoom{.name = p.name,
                                 .options = p.options,
                                 .playerProps = p.playerProps,
                                 .node = std::string_view(p.node)});
            break;
        case JoinOp::Join:
        case JoinOp::Random:  // the room the cluster picked, by name
            send(msg::JoinRoom{
                .name = p.name, .password = p.password, .playerProps = p.playerProps});
            break;
        case JoinOp::Rejoin: {
            msg::JoinRoom m;
            m.name = p.name;
            m.rejoinToken = p.rejoinToken;
            send(m);
            break;
        }
    }
}

bool Client::findFriends(const std::vector<std::string>& userIds) {
    if (offline_ || !isConnected()) return false;
    send(msg::FindFriends{.userIds = userIds});
    return true;
}

// Merges changed keys into target. With pending given, it holds back values that would undo a
// newer local write. Say we set k to 1 and then to 2, so its count is 2: the echo of 1 lowers the
// count to 1 and is skipped, and the echo of 2 clears the count and is applied. Another player's
// value arriving in between is skipped as well. A null pending applies every key.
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
        // A null value deletes the key, so tables hold no null entries from here.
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
                // A missing key matches only an expected null, which lets a caller demand that a
                // key is not set yet. All expectations are tested before anything is written, so
                // one mismatch refuses the whole write.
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
    // Refused here as a whole if a single key is reserved for the master; nothing is applied or
    // sent.
    if (!isMasterClient())
        for (const auto& [k, _] : props)
            if (std::find(room_.masterOnlyKeys.begin(), room_.masterOnlyKeys.end(), k) !=
                room_.masterOnlyKeys.end())
                return false;
    // A plain write shows locally at once and is counted, so applyProps can recognise its echo. A
    // write with expected values can be refused, so it is not applied ahead of the answer.
    if (!expected) {
        for (const auto& [k, _] : props) ++pendingRoomWrites_[k];
        applyProps(room_.customProperties, props, nullptr, true);
    }
    msg::SetRoomProps m;
    m.props.refer(props);
    if (expected) m.expected.refer(*expected);
    send(m);
    return true;
}

bool Client::setPlayerProperties(const NetTable& props, const NetTable* expected) {
    if (!inRoom() || props.empty()) return false;
    auto& me = room_.players[localActor_];
    if (offline_) {
        applyProps(me.customProperties, props, nullptr, true);
        auto info = localInfo();
        // A copy, because a listener may leave the room in its callback, which clears room_ and
        // the player that me refers to.
        Player copy = me;
        notify([&](ClientListener& l) { l.onPlayerPropertiesUpdate(copy, props, info); });
        return true;
    }
    // The same early apply and counting as for room properties, with a separate set of counts.
    if (!expected) {
        for (const auto& [k, _] : props) ++pendingPlayerWrites_[k];
        applyProps(me.customProperties, props, nullptr, true);
    }
    msg::SetPlayerProps m;
    m.actor = localActor_;
    m.props.refer(props);
    if (expected) m.expected.refer(*expected);
    send(m);
    return true;
}

namespace {
// Holds a single key, so a state message names just the setting that changes.
NetTable stateTable(const char* key, NetValue v) {
    NetTable t;
    t[key] = std::move(v);
    return t;
}
}  // namespace

// Offline the field is written directly. Online this only asks, and room_ keeps its old value when
// the call returns; the two setters below work the same way.
bool Client::setRoomOpen(bool open) {
    if (!isMasterClient()) return false;
    if (offline_) {
        room_.isOpen = open;
        return true;
    }
    send(msg::SetRoomState{.state = stateTable("open", open)});
    return true;
}

bool Client::setRoomVisible(bool visible) {
    if (!isMasterClient()) return false;
    if (offline_) {
        room_.isVisible = visible;
        return true;
    }
    send(msg::SetRoomState{.state = stateTable("visible", visible)});
    return true;
}

bool Client::setRoomMaxPlayers(std::uint8_t maxPlayers) {
    if (!isMasterClient()) return false;
    if (offline_) {
        room_.maxPlayers = maxPlayers;
        return true;
    }
    send(msg::SetRoomState{.state = stateTable("maxPlayers", NetValue(std::int32_t(maxPlayers)))});
    return true;
}

// Fails offline, where there is no other player to hand the role to.
bool Client::setMasterClient(ActorNumber actor) {
    if (!isMasterClient() || offline_) return false;
    send(msg::SetMaster{.actor = actor});
    return true;
}

bool Client::kickPlayer(ActorNumber actor) {
    if (!inRoom() || offline_) return false;
    send(msg::Kick{.actor = actor});
    return true;
}

bool Client::raiseEvent(std::uint8_t code, const NetValue& payload,
                        const RaiseEventOptions& options, bool reliable) {
    // Codes 200 to 255 are refused, leaving 0 to 199 for callers.
    if (!inRoom() || code > 199) return false;
    if (offline_) {
        // Offline the sole player is also the master, so the event comes back for All, for
        // MasterClient, or when the player is among the listed actors. For other receivers the
        // call still succeeds with nobody to hear it.
        bool toSelf = options.receivers == ReceiverGroup::All ||
                      options.receivers == ReceiverGroup::MasterClient ||
                      (options.receivers == ReceiverGroup::Actors &&
                       std::find(options.targetActors.begin(), options.targetActors.end(),
                                 localActor_) != options.targetActors.end());
        // Removing from the cache is an order about stored events, not an event to deliver.
        if (toSelf && options.caching != EventCaching::RemoveFromRoomCache) {
            EventData e{code, payload, localInfo()};
            notify([&](ClientListener& l) { l.onEvent(e); });
        }
        return true;
    }
    send(msg::RaiseEvent{.code = code,
                         .payload = encodePayload(payload, inbox_->payload),
                         .receivers = options.receivers,
                         .actors = std::span<const ActorNumber>(options.targetActors),
                         .caching = options.caching},
         reliable ? Delivery::Reliable : Delivery::Unreliable);
    return true;
}

// --- networked objects ----------------------------------------------------------------

ViewId Client::allocateViewId() {
    if (!inRoom()) return 0;
    for (ViewId tries = 1; tries < kViewIdsPerActor; ++tries) {
        ViewId slot = nextViewSlot_;
        // Slots run from 1 to kViewIdsPerActor - 1 and skip 0. If the constant were 1000, slot 1
        // would be followed by 2 and slot 999 by 1. Going round like this delays the reuse of an
        // id just freed.
        nextViewSlot_ = nextViewSlot_ % (kViewIdsPerActor - 1) + 1;
        // With the same 1000, actor 2 and slot 5 give 2005, and viewOwner gets the 2 back by
        // division.
        ViewId id = localActor_ * kViewIdsPerActor + slot;
        if (!objects_.count(id)) return id;
    }
    return 0;
}

std::optional<NetObject> Client::instantiate(const std::string& templateName, Vec3 position,
                                             Quat rotation, const NetArray& data, bool roomObject) {
    // Room objects may be created by the master alone.
    if (!inRoom() || templateName.empty() || (roomObject && !isMasterClient())) return std::nullopt;
    ViewId id = allocateViewId();
    if (id == 0) return std::nullopt;
    NetObject o;
    o.viewId = id;
    o.templateName = templateName;
    o.position = position;
    o.rotation = rotation;
    o.data = data;
    // A room object has no owner of its own, though its id comes from the creator's range. That is
    // why viewOwner looks at this record before the id.
    o.owner = roomObject ? kNoActor : localActor_;
    o.creator = localActor_;
    o.roomObject = roomObject;
    o.createdAt = serverTimeMs();
    o.info = localInfo();
    // Recorded before the message goes out, so the object exists locally without waiting for the
    // server. No listener is told; the caller gets a copy to act on.
    objects_[id] = o;
    if (!offline_) {
        send(msg::Instantiate{.viewId = id,
                              .templateName = templateName,
                              .position = position,
                              .rotation = rotation,
                              .data = encodeArgs(data, inbox_->payload),
                              .roomObject = roomObject});
    }
    return o;
}

bool Client::destroy(ViewId viewId, bool localOnly) {
    auto it = objects_.find(viewId);
    if (it != objects_.end()) {
        // The owner is remembered so that viewOwner can still answer for this id after the object
        // is gone.
        destroyedOwners_[viewId] = it->second.roomObject ? kNoActor : it->second.owner;
        objects_.erase(it);
    }
    // An id without a record is still sent, as scene objects need not be in objects_.
    if (localOnly || offline_ || !inRoom()) return true;
    send(msg::Destroy{.viewId = viewId});
    return true;
}

// Decides separately whether the call runs here and whether it goes to the server. All does both;
// a call aimed at this player alone runs here and skips the server.
bool Client::rpc(ViewId viewId, const std::string& method, const NetArray& args, RpcTarget target,
                 ActorNumber player) {
    if (!inRoom() || method.empty()) return false;
    bool local = false, toServer = true;
    switch (target) {
        case RpcTarget::All:
        case RpcTarget::AllBuffered:
            local = true;
            break;
        case RpcTarget::MasterClient:
            if (isMasterClient()) local = true, toServer = false;
            break;
        case RpcTarget::Player:
            if (player == localActor_) local = true, toServer = false;
            break;
        case RpcTarget::AllViaServer:
        case RpcTarget::AllBufferedViaServer:
            // Online the ViaServer targets do not run here directly, so this client takes its turn
            // in the server's order. Offline nothing would come back, so they run at once.
            if (offline_) local = true;
            break;
        case RpcTarget::Others:
        case RpcTarget::OthersBuffered:
            break;
    }
    if (offline_) toServer = false;
    if (toServer) {
        // Sent before the local call, so any RPC a listener makes in response goes out after this
        // one.
        send(msg::Rpc{.viewId = viewId,
                      .method = method,
                      .args = encodeArgs(args, inbox_->payload),
                      .target = target,
                      .targetActor = player});
    }
    if (local) {
        auto info = localInfo();
        notify([&](ClientListener& l) { l.onRpc(viewId, method, args, info); });
    }
    return true;
}

bool Client::removeRpcs(ViewId viewId) {
    if (!inRoom()) return false;
    // Offline RPCs are not buffered, so there is nothing to remove.
    if (offline_) return true;
    send(msg::RemoveRpcs{.viewId = viewId});
    return true;
}

// The pointer leads into objects_ and dies with the entry, on destroy or on leaving the room.
const NetObject* Client::object(ViewId id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : &it->second;
}

// Asks the live record first, then the memory of destroyed objects, and works from the number only
// when neither knows the id. Room objects belong to whoever is master now, so they change hands
// with the role.
ActorNumber Client::viewOwner(ViewId id) const {
    if (auto* o = object(id)) return o->roomObject ? room_.masterClientId : o->owner;
    if (auto it = destroyedOwners_.find(id); it != destroyedOwners_.end())
        return it->second == kNoActor ? room_.masterClientId : it->second;
    // Ids below kViewIdsPerActor lie under the range of actor 1, the first that allocateViewId
    // draws from.
    if (id > 0 && id < kViewIdsPerActor)
        return room_.masterClientId;  // scene objects belong to the room
    return id / kViewIdsPerActor;
}

// The room check comes first because localActor_ is kNoActor outside a room and must not be
// compared with an owner.
bool Client::isMine(ViewId id) const { return inRoom() && viewOwner(id) == localActor_; }

}  // namespace net
