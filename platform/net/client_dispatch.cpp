// What the room server sends, handled: a table with one small handler per message type.
// Each message decodes into the reused record of its type (messages.h), so a stream update
// or an event received after the first few allocates nothing on its way to the listeners.
#include <algorithm>

#include "platform/net/client.h"
#include "platform/net/client_inbox.h"
#include "platform/net/message_codec.h"
#include "platform/net/protocol.h"
#include "platform/net/wire.h"

namespace net {

namespace {
// Turns a received buffer into updates of the client's local state and calls to its listeners.
// Client::handle opens the buffer in the inbox, finds the route for its type and runs the handler,
// which for all types but Welcome sits behind call<> and gets an already decoded record. Handlers
// update the client's state ahead of the notification about it, so a listener that queries the
// client sees the new state. Records and decoded values are overwritten by later messages, so a
// listener must copy what it wants to keep past its callback.
constexpr std::size_t kMaxDestroyedRemembered = 4096;

// Leaves replayed at false; event and rpc set it afterwards, because their messages carry that
// flag outside the stamp.
MessageInfo infoOf(const msg::Stamp& s) {
    MessageInfo info;
    info.sender = s.sender;
    info.serverTime = s.time;
    info.senderWasMaster = s.wasMaster;
    return info;
}

// Does not decide isLocal: joinedRoom compares actor numbers for it, and playerJoined sets it to
// false.
Player playerOf(const msg::ActorEntry& e) {
    Player p;
    p.actorNumber = e.actor;
    p.nickName = e.nickname;
    p.userId = e.userId;
    p.isInactive = e.inactive;
    p.customProperties = e.props.get();
    return p;
}
}  // namespace

// Handlers are static functions taking the Client, so a route is a plain function pointer plus a
// flag and needs no object of its own.
struct Client::Dispatch {
    using Handler = void (*)(Client&);
    struct Route {
        Handler handle = nullptr;
        bool inRoom = false;  // dropped unless the client is in a room
    };

    // R picks the reused record by its type, and H is a template argument so that each
    // instantiation fits the plain Handler signature. The record is passed as non-const, which
    // lets joinedRoom swap its property table out instead of copying it.
    template <class R, auto H>
    static void call(Client& c) {
        auto& in = c.inbox_->in;
        R& m = std::get<R>(c.inbox_->records);
        if (!in.decode(m)) return;  // a broken message from the server is dropped
        H(c, m);
    }

    static const std::array<Route, 256>& routes() {
        // Built once, on the first call. Types not added below keep a null handler, which
        // Client::handle takes as a message to ignore.
        static const std::array<Route, 256> table = [] {
            std::array<Route, 256> t{};
            auto add = [&t](MsgType type, Handler h, bool inRoom) {
                t[static_cast<std::uint8_t>(type)] = Route{h, inRoom};
            };
            // Welcome is routed without call<>, because its version has to be checked before the
            // rest of the message is decoded.
            add(MsgType::Welcome, &welcome, false);
            add(MsgType::Refused, &call<msg::Refused, refused>, false);
            add(MsgType::LobbyJoined, &call<msg::LobbyJoined, lobbyJoined>, false);
            add(MsgType::LobbyLeft, &call<msg::LobbyLeft, lobbyLeft>, false);
            add(MsgType::RoomList, &call<msg::RoomList, roomList>, false);
            add(MsgType::LobbyStats, &call<msg::LobbyStats, lobbyStats>, false);
            add(MsgType::JoinedRoom, &call<msg::JoinedRoom, joinedRoom>, false);
            add(MsgType::JoinFailed, &call<msg::JoinFailed, joinFailed>, false);
            add(MsgType::PlayerJoined, &call<msg::PlayerJoined, playerJoined>, true);
            add(MsgType::PlayerLeft, &call<msg::PlayerLeft, playerLeft>, true);
            add(MsgType::MasterChanged, &call<msg::MasterChanged, masterChanged>, true);
            add(MsgType::RoomProps, &call<msg::RoomProps, roomProps>, true);
            add(MsgType::PlayerProps, &call<msg::PlayerProps, playerProps>, true);
            add(MsgType::RoomState, &call<msg::RoomState, roomState>, true);
            add(MsgType::WriteRefused, &call<msg::WriteRefused, writeRefused>, true);
            add(MsgType::EventMsg, &call<msg::EventMsg, event>, true);
            add(MsgType::Instantiated, &call<msg::Instantiated, instantiated>, true);
            add(MsgType::Destroyed, &call<msg::Destroyed, destroyed>, true);
            add(MsgType::RpcMsg, &call<msg::RpcMsg, rpc>, true);
            add(MsgType::StreamMsg, &call<msg::StreamMsg, stream>, true);
            add(MsgType::Kicked, &call<msg::Kicked, kicked>, false);
            // Not marked as in-room: the answer is also wanted while the state is Leaving, so
            // leftRoom does its own check.
            add(MsgType::LeftRoom, &call<msg::LeftRoom, leftRoom>, false);
            add(MsgType::FriendList, &call<msg::FriendList, friendList>, false);
            add(MsgType::Pong, &call<msg::Pong, pong>, false);
            add(MsgType::OpRefused, &call<msg::OpRefused, opRefused>, false);
            return t;
        }();
        return table;
    }

    // --- connection ---------------------------------------------------------------------

    static void welcome(Client& c) {
        auto& in = c.inbox_->in;
        auto version = in.firstUint();
        // The version is optional, and an absent one compares unequal too, so it ends up here and
        // is reported as version 0.
        if (version != kProtocolVersion) {
            // A server of another version would misread us: leave rather than guess.
            c.refusedCause_ = DisconnectCause::ProtocolMismatch;
            // Cause and message are stored before the link is told to disconnect, so they are
            // already in place when the disconnect is handled.
            c.disconnectMessage_ = "the server speaks protocol version " +
                                   std::to_string(version.value_or(0)) + ", this client " +
                                   std::to_string(kProtocolVersion);
            if (c.link_) c.link_->disconnect();
            return;
        }
        auto& m = std::get<msg::Welcome>(c.inbox_->records);
        if (!in.decode(m)) return;
        // Added to nowMs(), the offset gives the server's time. With serverTime 5000 and nowMs()
        // 1200 it is 3800. Both sides are made signed first, since a server clock behind the local
        // one gives a negative offset. Travel time is left out here; pong refines the value with
        // half the round trip.
        c.serverOffsetMs_ =
            static_cast<std::int64_t>(m.serverTime) - static_cast<std::int64_t>(c.nowMs());
        // Who the server says we are: a server that checks room tickets may have made this
        // client a guest under its own name.
        if (m.nickname) c.settings_.nickname = *m.nickname;
        if (m.userId) c.settings_.userId = *m.userId;
        // Returns before the connect notifications, so the game does not see a second onConnected
        // in the middle of its join.
        if (c.redirecting_) {
            // Arrived at the node a join was sent on to: the game is still joining.
            c.redirecting_ = false;
            c.state_ = ClientState::Joining;
            c.repeatJoinAfterRedirect();
            return;
        }
        c.state_ = ClientState::ConnectedToMaster;
        c.notify([](ClientListener& l) { l.onConnected(); });
        c.notify([](ClientListener& l) { l.onConnectedToMaster(); });
        // The state is checked again because the listeners just called may have changed it, for
        // example by starting a join of their own.
        if (c.settings_.autoJoinLobby && c.state_ == ClientState::ConnectedToMaster) c.joinLobby();
    }

    // Only records why the server refused; no listener is called and the link is not touched here.
    static void refused(Client& c, const msg::Refused& m) {
        c.refusalCode_ = m.code;
        c.disconnectMessage_ = std::string(m.message);
        c.refusedCause_ = m.code == ErrorCode::ProtocolMismatch ? DisconnectCause::ProtocolMismatch
                                                                : DisconnectCause::Refused;
    }

    // --- lobby --------------------------------------------------------------------------

    static void lobbyJoined(Client& c, const msg::LobbyJoined&) {
        c.state_ = ClientState::JoinedLobby;
        c.roomList_.clear();
        c.notify([](ClientListener& l) { l.onJoinedLobby(); });
    }

    static void lobbyLeft(Client& c, const msg::LobbyLeft&) {
        // Another state is left alone: a client that is already Joining when the answer comes must
        // not be set back.
        if (c.state_ == ClientState::JoinedLobby) c.state_ = ClientState::ConnectedToMaster;
        c.notify([](ClientListener& l) { l.onLeftLobby(); });
    }

    static void roomList(Client& c, const msg::RoomList& m) {
        // A full list replaces the cached one; otherwise the entries are merged into it. With A
        // and B cached, a partial update that removes A and adds C leaves B and C, while listeners
        // receive just the two changed entries, A with removedFromList set.
        if (m.full) c.roomList_.clear();
        std::vector<RoomInfo> update;
        update.reserve(m.entries.size());
        for (const auto& e : m.entries) {
            RoomInfo r;
            r.name = e.name;
            r.playerCount = static_cast<int>(e.players);
            r.maxPlayers = e.maxPlayers;
            r.isOpen = e.open;
            r.isVisible = e.visible;
            r.removedFromList = e.removed;
            r.hasPassword = e.hasPassword;
            r.customProperties = e.lobbyProps.get();
            if (r.removedFromList)
                c.roomList_.erase(r.name);
            else
                c.roomList_[r.name] = r;
            // Moved last, after the cache has used the name or taken its copy.
            update.push_back(std::move(r));
        }
        c.notify([&](ClientListener& l) { l.onRoomListUpdate(update); });
    }

    static void lobbyStats(Client& c, const msg::LobbyStats& m) {
        c.stats_.rooms = static_cast<int>(m.rooms);
        c.stats_.players = static_cast<int>(m.players);
        c.stats_.playersInRooms = static_cast<int>(m.playersInRooms);
        c.stats_.playersInLobby = static_cast<int>(m.playersInLobby);
        c.notify([&](ClientListener& l) { l.onLobbyStatisticsUpdate(c.stats_); });
    }

    static void friendList(Client& c, const msg::FriendList& m) {
        std::vector<FriendInfo> list;
        list.reserve(m.entries.size());
        for (const auto& e : m.entries)
            list.push_back(
                FriendInfo{std::string(e.userId), e.online, e.inRoom, std::string(e.room)});
        c.notify([&](ClientListener& l) { l.onFriendListUpdate(list); });
    }

    // --- rooms --------------------------------------------------------------------------

    static void joinedRoom(Client& c, msg::JoinedRoom& m) {
        // Has to come before the assignments below. They add the players one by one without
        // clearing the map, so players of an earlier room must be gone by now.
        c.leftRoomLocally();
        c.room_.name = m.name;
        c.localActor_ = m.localActor;
        c.rejoinToken_ = m.rejoinToken;
        c.lastRoomName_ = c.room_.name;
        c.room_.maxPlayers = m.maxPlayers;
        c.room_.isOpen = m.open;
        c.room_.isVisible = m.visible;
        m.props.swapInto(c.room_.customProperties);
        c.room_.masterClientId = m.master;
        for (const auto& e : m.actors) {
            Player p = playerOf(e);
            p.isLocal = p.actorNumber == c.localActor_;
            // The room may not publish user ids; the client knows its own from the settings and
            // fills it in.
            if (p.isLocal && p.userId.empty()) p.userId = c.settings_.userId;
            c.room_.players[p.actorNumber] = std::move(p);
        }
        c.serverOffsetMs_ =
            static_cast<std::int64_t>(m.serverTime) - static_cast<std::int64_t>(c.nowMs());
        c.room_.masterOnlyKeys = m.masterOnlyKeys.toStrings();
        c.room_.lobbyKeys = m.lobbyKeys.toStrings();
        c.nextViewSlot_ = 1;
        // Set before the notifications, so that listeners can already act as members of the room.
        // A created room reports onCreatedRoom first and then onJoinedRoom as well.
        c.state_ = ClientState::Joined;
        if (m.op == JoinOp::Create) c.notify([](ClientListener& l) { l.onCreatedRoom(); });
        c.notify([](ClientListener& l) { l.onJoinedRoom(); });
    }

    static void joinFailed(Client& c, const msg::JoinFailed& m) {
        // When the redirect is followed, the join is still under way, so no failure is reported
        // and the state stays as it is. If followRedirect returns false, the failure is reported
        // like others.
        if (m.code == ErrorCode::RoomElsewhere && m.node &&
            c.followRedirect(std::string(*m.node), std::string(m.room.value_or(""))))
            return;
        const std::string message(m.message);
        // A join that a cluster sent on answers for the request the game made.
        const JoinOp op = c.pendingJoin_.redirects > 0 ? c.pendingJoin_.op : m.op;
        // A failed join leaves us where we were (still in the lobby, if we were).
        if (c.state_ == ClientState::Joining) c.state_ = c.stateBeforeJoin_;
        c.notify([&](ClientListener& l) {
            if (op == JoinOp::Create)
                l.onCreateRoomFailed(m.code, message);
            else if (op == JoinOp::Random)
                l.onJoinRandomFailed(m.code, message);
            else
                l.onJoinRoomFailed(m.code, message);
        });
    }

    static void playerJoined(Client& c, const msg::PlayerJoined& m) {
        Player p = playerOf(m.player);
        p.isLocal = false;
        // Replaces an existing entry with the same actor number, so a player coming back to a kept
        // seat does not appear twice.
        c.room_.players[p.actorNumber] = p;
        c.notify([&](ClientListener& l) { l.onPlayerEnteredRoom(p); });
    }

    static void playerLeft(Client& c, const msg::PlayerLeft& m) {
        auto it = c.room_.players.find(m.actor);
        if (it == c.room_.players.end()) return;
        // Copied before the entry may be erased, so listeners still get the full player. With
        // m.inactive the seat stays in the map, marked inactive, and Room::playerCount no longer
        // counts it.
        Player copy = it->second;
        copy.isInactive = m.inactive;
        if (m.inactive)
            it->second.isInactive = true;
        else
            c.room_.players.erase(it);
        c.notify([&](ClientListener& l) { l.onPlayerLeftRoom(copy); });
    }

    static void masterChanged(Client& c, const msg::MasterChanged& m) {
        c.room_.masterClientId = m.newMaster;
        // The new id is stored even if that player is unknown here; in that case there is no
        // Player to hand over and listeners are not called.
        if (auto* p = c.room_.player(m.newMaster)) {
            Player copy = *p;
            c.notify([&](ClientListener& l) { l.onMasterClientSwitched(copy); });
        }
    }

    static void roomState(Client& c, const msg::RoomState& m) {
        c.room_.maxPlayers = m.maxPlayers;
        c.room_.isOpen = m.open;
        c.room_.isVisible = m.visible;
        c.notify([&](ClientListener& l) { l.onRoomStateUpdate(c.room_); });
    }

    static void kicked(Client& c, const msg::Kicked& m) {
        c.notify([&](ClientListener& l) { l.onKicked(m.by); });
    }

    static void leftRoom(Client& c, const msg::LeftRoom&) {
        // Ignores an answer that arrives when the client is neither in a room nor leaving one,
        // which would otherwise reset a lobby or join state.
        if (!c.inRoom() && c.state_ != ClientState::Leaving) return;
        c.leftRoomLocally();
        c.state_ = ClientState::ConnectedToMaster;
        c.notify([](ClientListener& l) { l.onLeftRoom(); });
        c.notify([](ClientListener& l) { l.onConnectedToMaster(); });
        if (c.settings_.autoJoinLobby && c.state_ == ClientState::ConnectedToMaster) c.joinLobby();
    }

    static void opRefused(Client& c, const msg::OpRefused& m) {
        const std::string message(m.message);
        c.notify([&](ClientListener& l) { l.onOperationRefused(m.code, message); });
    }

    static void pong(Client& c, const msg::Pong& m) {
        const std::uint64_t now = c.nowMs();
        // A time ahead of the local clock would wrap around in the unsigned subtraction below.
        if (m.clientTime > now) return;
        c.pingMs_ = static_cast<int>(now - m.clientTime);
        // Assumes the answer took half the round trip. With clientTime 1000, now 1080 and
        // serverTime 5000, the ping is 80 and the offset 5000 + 40 - 1080 = 3960, so the server's
        // clock is taken to read 5040 now.
        c.serverOffsetMs_ = static_cast<std::int64_t>(m.serverTime) + c.pingMs_ / 2 -
                            static_cast<std::int64_t>(now);
    }

    // --- properties ---------------------------------------------------------------------

    static void roomProps(Client& c, const msg::RoomProps& m) {
        const NetTable& changed = m.changed.get();
        const MessageInfo info = infoOf(m.stamp);
        // The pending writes and the own-sender flag go along so that the echo of a local write
        // can be told from a change made by someone else. Listeners get the changed keys, not the
        // whole table.
        c.applyProps(c.room_.customProperties, changed, &c.pendingRoomWrites_,
                     info.sender == c.localActor_);
        c.notify([&](ClientListener& l) { l.onRoomPropertiesUpdate(changed, info); });
    }

    static void playerProps(Client& c, const msg::PlayerProps& m) {
        auto it = c.room_.players.find(m.actor);
        if (it == c.room_.players.end()) return;
        const NetTable& changed = m.changed.get();
        const MessageInfo info = infoOf(m.stamp);
        const bool own = m.actor == c.localActor_;
        // Pending writes are tracked for the local player alone, so changes to other players pass
        // null.
        c.applyProps(it->second.customProperties, changed, own ? &c.pendingPlayerWrites_ : nullptr,
                     own);
        Player copy = it->second;
        c.notify([&](ClientListener& l) { l.onPlayerPropertiesUpdate(copy, changed, info); });
    }

    static void writeRefused(Client& c, const msg::WriteRefused& m) {
        const std::string message(m.message);
        // The server's current values replace what we wrote ahead of it. A refused
        // expected-value write was never applied here, so there is nothing to undo.
        if (m.code != ErrorCode::ExpectedValueMismatch) {
            // kNoActor stands for the room's own properties. For an actor other than the local one
            // target stays null and nothing is rolled back.
            auto* pending = m.actor == kNoActor ? &c.pendingRoomWrites_ : &c.pendingPlayerWrites_;
            NetTable* target = m.actor == kNoActor ? &c.room_.customProperties : nullptr;
            if (m.actor == c.localActor_) target = &c.room_.players[c.localActor_].customProperties;
            if (target) {
                for (const auto& [k, v] : m.current.get()) {
                    // pending counts the writes still unanswered per key. With two writes to one
                    // key, refusing the first lowers the count to 1 and the newer local value
                    // stays; refusing the second brings it to 0, and the server's value is put
                    // back. A null value means the server has no such key, so it is erased.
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
        c.notify([&](ClientListener& l) { l.onPropertiesWriteRefused(m.actor, m.code, message); });
    }

    // --- events, objects, calls, streams ------------------------------------------------

    static void event(Client& c, const msg::EventMsg& m) {
        auto& inbox = *c.inbox_;
        // A code's entry still holds the payload of its previous event, so an event without one
        // uses bare, whose payload is never written here.
        EventData& e = m.payload.empty() ? inbox.bare : inbox.events[m.code];
        e.code = m.code;
        if (!m.payload.empty() && !decodeValueInto(m.payload, e.payload)) return;
        e.info = infoOf(m.stamp);
        // Set after infoOf, whose result replaces the whole info.
        e.info.replayed = m.replayed.value_or(false);
        c.notify([&](ClientListener& l) { l.onEvent(e); });
    }

    static void instantiated(Client& c, const msg::Instantiated& m) {
        // An object created here is already in objects_, so its confirmation brings just the
        // server's stamp and no second onInstantiate. If the creator is someone else, the entry is
        // replaced and announced.
        if (auto own = c.objects_.find(m.viewId);
            own != c.objects_.end() && m.creator == c.localActor_) {
            // Our own object, confirmed with the server's time.
            own->second.createdAt = m.createdAt;
            own->second.info = MessageInfo{m.creator, m.createdAt, m.wasMaster};
            return;
        }
        NetObject o;
        o.viewId = m.viewId;
        o.templateName = m.templateName;
        o.position = m.position;
        o.rotation = m.rotation;
        if (!m.data.empty()) {
            NetValue data;
            // Data that fails to decode or is not an array leaves o.data empty; the object is
            // still created.
            if (decodeValueInto(m.data, data) && data.is<NetArray>())
                o.data = std::move(*data.get<NetArray>());
        }
        o.owner = m.owner;
        o.creator = m.creator;
        o.roomObject = m.roomObject;
        o.createdAt = m.createdAt;
        o.info = MessageInfo{m.creator, m.createdAt, m.wasMaster};
        // std::move is only a cast, so o.viewId is read intact as the key before the assignment
        // moves the object.
        const NetObject& stored = c.objects_[o.viewId] = std::move(o);
        c.notify([&](ClientListener& l) { l.onInstantiate(stored); });
    }

    static void destroyed(Client& c, const msg::Destroyed& m) {
        const MessageInfo info = infoOf(m.stamp);
        if (auto it = c.objects_.find(m.viewId); it != c.objects_.end()) {
            // Bounds the memory in a long-lived room: at the limit, the first entry in the
            // container's order makes way for the new one.
            if (c.destroyedOwners_.size() >= kMaxDestroyedRemembered)
                c.destroyedOwners_.erase(c.destroyedOwners_.begin());
            c.destroyedOwners_[m.viewId] = it->second.roomObject ? kNoActor : it->second.owner;
            c.objects_.erase(it);
        }
        // Frees the view's place among the kept values, which are limited to Inbox::kMaxKept. This
        // and onDestroy happen even for a view that is not in objects_.
        c.inbox_->streamValues.erase(m.viewId);
        c.notify([&](ClientListener& l) { l.onDestroy(m.viewId, info); });
    }

    static void rpc(Client& c, const msg::RpcMsg& m) {
        // Static, so that a call without arguments can point at an empty array instead of the
        // values left by the method's last call.
        static const NetArray kNoArgs;
        const auto kept = c.inbox_->rpcValue(m.method);
        const std::string* method = kept.first;
        NetValue* args = kept.second;
        const NetArray* values = &kNoArgs;
        if (!m.args.empty()) {
            // Arguments must be an array; a call with anything else is dropped before listeners
            // hear of it.
            if (!decodeValueInto(m.args, *args) || !args->is<NetArray>()) return;
            values = args->get<NetArray>();
        }
        MessageInfo info = infoOf(m.stamp);
        info.replayed = m.replayed.value_or(false);
        c.notify([&](ClientListener& l) { l.onRpc(m.viewId, *method, *values, info); });
    }

    static void stream(Client& c, const msg::StreamMsg& m) {
        auto it = c.streamSeqIn_.find(m.sender);
        if (it != c.streamSeqIn_.end()) {
            // Sequence numbers are tracked per sender. After 7, a second 7 or a late 6 is dropped
            // whole, while 8 is taken and becomes the new mark.
            if (serverTimeDiff(m.seq, it->second) <= 0) return;  // only the newest
            it->second = m.seq;
        } else {
            c.streamSeqIn_.emplace(m.sender, m.seq);
        }
        // Whether the sender is master is judged by the master known here at arrival, not by a
        // flag in the message.
        const MessageInfo info{m.sender, m.time, m.sender == c.room_.masterClientId};
        for (const auto& e : m.entries) {
            NetValue& values = c.inbox_->streamValue(e.viewId);
            // One unreadable entry is skipped without losing the other views in the same message.
            if (!decodeValueInto(e.values, values) || !values.is<NetArray>()) continue;
            c.notify([&](ClientListener& l) {
                l.onStreamRead(e.viewId, *values.get<NetArray>(), info);
            });
        }
    }
};

void Client::handle(std::span<const std::uint8_t> bytes) {
    auto& in = inbox_->in;
    if (!in.open(bytes, inbox_->limits)) return;  // a broken message from the server is dropped
    // The room check comes before decoding, so an in-room message that arrives after leaving costs
    // only the opening of the buffer and cannot touch room state.
    const auto& route = Dispatch::routes()[in.type()];
    if (!route.handle || (route.inRoom && !inRoom())) return;
    route.handle(*this);
}

}  // namespace net
