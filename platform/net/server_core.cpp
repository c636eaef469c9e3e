// The room service's server core. Sections: [connections] hello and refusal, [lobby] room
// list and statistics, [rooms] create, join, leave, rejoin, master, [props] property
// writes, [relay] events, objects, calls and streams, [timed] seat expiry and pushes.
#include "platform/net/server_core.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>

#include "platform/identity/nickname_rules.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/protocol.h"
#include "platform/net/server_room.h"
#include "platform/net/wire.h"

namespace net {

using namespace server;

std::string_view dropReasonName(DropReason reason) {
    switch (reason) {
        case DropReason::Malformed:
            return "malformed";
        case DropReason::Oversized:
            return "oversized";
        case DropReason::BeforeHello:
            return "before_hello";
        case DropReason::NotInRoom:
            return "not_in_room";
        case DropReason::NotAllowed:
            return "not_allowed";
        case DropReason::CacheFull:
            return "cache_full";
        case DropReason::Count:
            break;
    }
    return "unknown";
}

namespace {
constexpr std::size_t kMaxNameLength = 128;
constexpr std::size_t kMaxNicknameLength = 64;

std::string_view closeReasonName(CloseReason r) {
    switch (r) {
        case CloseReason::ClientLeft:
            return "client left";
        case CloseReason::TimedOut:
            return "timed out";
        case CloseReason::ProtocolMismatch:
            return "protocol mismatch";
        case CloseReason::Malformed:
            return "malformed";
        case CloseReason::ServerShutdown:
            return "server shutdown";
        case CloseReason::Refused:
            return "refused";
    }
    return "unknown";
}

// Room names are shown in every client's list: control characters (line breaks, bells,
// escapes) are taken out at the door, so no client can reflow or garble another's screen.
std::string withoutControlCharacters(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u != 0x7F) out.push_back(ch);
    }
    return out;
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A guest keeps the name it asked for behind the guest mark, cut to the nickname limit on
// a character boundary; a name that carries the mark already (a guest reconnecting) stays.
std::string guestNickname(std::string_view wanted, const std::string& guestUserId) {
    if (wanted.empty()) return guestUserId;
    if (wanted.substr(0, kGuestMark.size()) == kGuestMark) return std::string(wanted);
    std::string out(kGuestMark);
    std::size_t room = kMaxNicknameLength - out.size();
    if (wanted.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(wanted[room]) & 0xC0) == 0x80) --room;
        wanted = wanted.substr(0, room);
    }
    return out.append(wanted);
}
}  // namespace

struct ServerCore::Impl {
    ServerConfig config;
    ServerSender& sender;
    ServerStats stats;
    std::unordered_map<ConnectionId, Conn> conns;
    std::map<std::string, Shard> shards;  // key: appVersion + '\n' + region
    std::unordered_map<std::string, std::vector<ConnectionId>> byUserId;
    std::vector<std::uint8_t> out;  // the message being built, reused
    WireReader reader;
    std::uint64_t now = 0;
    std::uint64_t roomOrder = 0;
    std::uint64_t lastStatsMs = 0;
    std::uint64_t guestCounter = 0;  // guests' user ids, with a ticket key
    std::mt19937_64 rng;

    Impl(ServerConfig c, ServerSender& s) : config(std::move(c)), sender(s) {
        rng.seed(config.seed);
    }

    // A rejoin token is what lets a connection take a seat: unguessable from the system's
    // random source, or from the configured seed where a test needs the same run twice.
    std::uint64_t newToken() {
        if (config.seed != 0) return rng() | 1;
        std::random_device device;
        std::uint64_t t = (std::uint64_t(device()) << 32) ^ device();
        return t | 1;
    }

    std::uint32_t serverTime() const { return static_cast<std::uint32_t>(now); }

    void log(const std::string& line) {
        if (config.log) config.log(line);
    }

    // --- sending ----------------------------------------------------------------------

    WireWriter begin(MsgType type, std::uint32_t fields) {
        out.clear();
        WireWriter w(out);
        w.array(fields + 1).u(static_cast<std::uint8_t>(type));
        return w;
    }

    void sendTo(ConnectionId to, Delivery d = Delivery::Reliable) {
        if (to == 0) return;
        sender.send(to, out, d);
        ++stats.messagesOut;
        stats.bytesOut += out.size();
    }

    void sendToRoom(Room& room, ActorNumber except, Delivery d = Delivery::Reliable) {
        for (auto& [n, a] : room.actors)
            if (!a.inactive && n != except) sendTo(a.conn, d);
    }

    void drop(DropReason r) { ++stats.dropped[static_cast<std::size_t>(r)]; }

    void opRefused(Conn& c, MsgType op, ErrorCode code, std::string_view message) {
        begin(MsgType::OpRefused, 3)
            .u(static_cast<std::uint8_t>(op))
            .i(static_cast<int>(code))
            .str(message);
        sendTo(c.id);
    }

    // --- [connections] ------------------------------------------------------------------

    void refuse(Conn& c, ErrorCode code, const std::string& message, CloseReason reason) {
        begin(MsgType::Refused, 2).i(static_cast<int>(code)).str(message);
        sendTo(c.id);
        log("connection " + std::to_string(c.id) + " refused: " + message);
        sender.close(c.id, reason);
    }

    void onHello(Conn& c, WireItem m) {
        auto version = m[1].asUint();
        if (!version) {
            drop(DropReason::Malformed);
            refuse(c, ErrorCode::BadHello, "the first message must be hello",
                   CloseReason::Malformed);
            return;
        }
        if (*version != kProtocolVersion) {
            refuse(c, ErrorCode::ProtocolMismatch,
                   "protocol version " + std::to_string(*version) +
                       " is not supported; this server speaks version " +
                       std::to_string(kProtocolVersion),
                   CloseReason::ProtocolMismatch);
            return;
        }
        auto app = m[2].asStr();
        auto region = m[3].asStr();
        auto nick = m[4].asStr();
        auto user = m[5].asStr();
        if (!app || !region || !nick || !user || nick->size() > kMaxNicknameLength ||
            user->size() > kMaxNameLength || app->size() > kMaxNameLength) {
            drop(DropReason::Malformed);
            refuse(c, ErrorCode::BadHello,
                   "hello needs an application version, region, nickname and user id",
                   CloseReason::Malformed);
            return;
        }
        if (identity::hasForbiddenNicknameCharacter(*nick)) {
            refuse(c, ErrorCode::BadHello,
                   "a nickname may not hold " + std::string(identity::kForbiddenNicknameCharacters),
                   CloseReason::Refused);
            return;
        }
        std::string reg(*region);
        if (reg.empty() && !config.regions.empty()) reg = config.regions.front();
        if (!config.regions.empty() && !contains(config.regions, reg)) {
            std::string served;
            for (const auto& r : config.regions) served += (served.empty() ? "" : ", ") + r;
            refuse(c, ErrorCode::UnknownRegion,
                   "region '" + reg + "' is not served here (served: " + served + ")",
                   CloseReason::Refused);
            return;
        }
        auto ticket = m[6];  // absent or nil in a hello without a ticket
        if (ticket.present() && !ticket.isNil() && !ticket.asStr()) {
            drop(DropReason::Malformed);
            refuse(c, ErrorCode::BadHello, "the room ticket must be text", CloseReason::Malformed);
            return;
        }
        c.nickname = *nick;
        c.userId = *user;
        if (config.ticketKey && !settleIdentity(c, ticket.asStr().value_or(""))) return;
        if (!mayCarryNickname(c, c.nickname)) {
            refuse(c, ErrorCode::NicknameReserved,
                   "the nickname '" + c.nickname + "' is reserved for staff", CloseReason::Refused);
            return;
        }
        c.hello = true;
        c.appVersion = *app;
        c.region = reg;
        auto& shard = shards[c.appVersion + '\n' + c.region];
        shard.appVersion = c.appVersion;
        shard.region = c.region;
        ++shard.connected;
        c.shard = &shard;
        if (!c.userId.empty()) byUserId[c.userId].push_back(c.id);
        // The identity the server stamps goes back to the client: with tickets it may not
        // be the one claimed (a guest's is made here).
        begin(MsgType::Welcome, 5)
            .u(kProtocolVersion)
            .u(serverTime())
            .str(c.region)
            .str(c.nickname)
            .str(c.userId);
        sendTo(c.id);
        std::string who = c.guest                ? " (guest)"
                          : !c.accountId.empty() ? " (ticket of account " + c.accountId + ")"
                                                 : "";
        log("connection " + std::to_string(c.id) + " from " + c.address + ": '" + c.nickname +
            "' version " + c.appVersion + " region " + c.region + who);
    }

    // With a ticket key: a ticket decides the user id and nickname, which must be the ones
    // claimed; without a ticket the connection is a guest under a name made here. False
    // when the hello was refused.
    bool settleIdentity(Conn& c, std::string_view ticketText) {
        if (ticketText.empty()) {
            c.userId = std::string(kGuestMark) + std::to_string(++guestCounter);
            c.nickname = guestNickname(c.nickname, c.userId);
            c.guest = true;
        } else {
            auto ticket = identity::verifyRoomTicket(ticketText, *config.ticketKey, unixNow());
            std::string why;
            if (!ticket)
                why = std::string("ticket ") + ticket.reason();
            else if (ticket.record.nickname.empty() || c.userId != ticket.record.nickname ||
                     c.nickname != ticket.record.nickname)
                why = "ticket is for another user";
            if (!why.empty()) {
                ++stats.refusedTickets;
                refuse(c, ErrorCode::TicketRefused, why, CloseReason::Refused);
                return false;
            }
            c.accountId = ticket.record.accountId;
            c.staff = identity::isStaffRole(ticket.record.role);
        }
        if (byUserId.count(c.userId)) {
            ++stats.refusedUserInUse;
            refuse(c, ErrorCode::UserIdInUse, "user id already connected", CloseReason::Refused);
            return false;
        }
        if (c.guest) ++stats.guests;
        return true;
    }

    // Staff names only with a staff ticket; without a ticket key no role is known.
    bool mayCarryNickname(const Conn& c, std::string_view nickname) const {
        return c.staff || !identity::isReservedNickname(nickname, config.staffNicknames);
    }

    std::int64_t unixNow() const {
        if (config.unixNow) return config.unixNow();
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }

    void forget(Conn& c) {
        if (c.shard) {
            c.shard->lobby.erase(c.id);
            --c.shard->connected;
        }
        if (!c.userId.empty()) {
            auto it = byUserId.find(c.userId);
            if (it != byUserId.end()) {
                std::erase(it->second, c.id);
                if (it->second.empty()) byUserId.erase(it);
            }
        }
    }

    // --- [lobby] ------------------------------------------------------------------------

    void writeListEntry(WireWriter& w, const Room& r, bool removed) {
        w.array(8)
            .str(r.name)
            .u(r.activeCount())
            .u(r.maxPlayers)
            .boolean(r.open)
            .boolean(r.visible)
            .boolean(removed)
            .boolean(!r.password.empty());
        NetTable listed;
        for (const auto& k : r.lobbyKeys)
            if (auto* v = find(r.props, k)) listed.emplace(k, *v);
        w.table(listed);
    }

    void sendFullList(Conn& c) {
        auto& shard = *c.shard;
        std::uint32_t n = 0;
        for (auto& [_, r] : shard.rooms) n += r->isListed() ? 1 : 0;
        auto w = begin(MsgType::RoomList, 2);
        w.boolean(true).array(n);
        for (auto& [_, r] : shard.rooms)
            if (r->isListed()) writeListEntry(w, *r, false);
        sendTo(c.id);
    }

    void sendStats(Conn& c) {
        auto& shard = *c.shard;
        std::uint64_t inRooms = 0;
        for (auto& [_, r] : shard.rooms) inRooms += r->activeCount();
        begin(MsgType::LobbyStats, 4)
            .u(shard.rooms.size())
            .u(shard.connected)
            .u(inRooms)
            .u(shard.lobby.size());
        sendTo(c.id);
    }

    void markDirty(Room& r) { r.shard->dirtyRooms.insert(r.name); }

    void flushLobby(Shard& shard) {
        if (shard.dirtyRooms.empty()) return;
        std::vector<std::pair<Room*, std::string>> changes;  // nullptr: removed
        for (const auto& name : shard.dirtyRooms) {
            auto it = shard.rooms.find(name);
            Room* r = it == shard.rooms.end() ? nullptr : it->second.get();
            bool listed = r && r->isListed();
            if (r && !listed && !r->listed) continue;  // never shown, nothing to take back
            if (!r)
                changes.emplace_back(nullptr, name);
            else
                changes.emplace_back(r, name);
            if (r) r->listed = listed;
        }
        shard.dirtyRooms.clear();
        if (changes.empty() || shard.lobby.empty()) return;
        auto w = begin(MsgType::RoomList, 2);
        w.boolean(false).array(static_cast<std::uint32_t>(changes.size()));
        for (auto& [r, name] : changes) {
            if (r) {
                writeListEntry(w, *r, !r->isListed());
            } else {
                w.array(8)
                    .str(name)
                    .u(0)
                    .u(0)
                    .boolean(false)
                    .boolean(false)
                    .boolean(true)
                    .boolean(false)
                    .table({});
            }
        }
        for (auto id : shard.lobby) sendTo(id);
    }

    void onJoinLobby(Conn& c) {
        if (c.room) {
            opRefused(c, MsgType::JoinLobby, ErrorCode::AlreadyInRoom,
                      "leave the room before joining the lobby");
            return;
        }
        c.inLobby = true;
        c.shard->lobby.insert(c.id);
        begin(MsgType::LobbyJoined, 0);
        sendTo(c.id);
        sendFullList(c);
        sendStats(c);
    }

    void onLeaveLobby(Conn& c) {
        c.inLobby = false;
        c.shard->lobby.erase(c.id);
        begin(MsgType::LobbyLeft, 0);
        sendTo(c.id);
    }

    // --- [rooms] ------------------------------------------------------------------------

    void joinFailed(Conn& c, JoinOp op, ErrorCode code, const std::string& message) {
        begin(MsgType::JoinFailed, 3)
            .u(static_cast<std::uint8_t>(op))
            .i(static_cast<int>(code))
            .str(message);
        sendTo(c.id);
    }

    void writeActor(WireWriter& w, const Room& r, const Actor& a) {
        w.array(5)
            .i(a.number)
            .str(a.nickname)
            .str(r.publishUserId ? a.userId : std::string())
            .boolean(a.inactive)
            .table(a.props);
    }

    void replayEntry(Room& r, const CacheEntry& e, ActorNumber to, ConnectionId conn) {
        switch (e.kind) {
            case CacheKind::Event:
                begin(MsgType::EventMsg, 6)
                    .u(e.code)
                    .bin(e.bytes)
                    .i(e.sender)
                    .u(e.time)
                    .boolean(e.wasMaster)
                    .boolean(true);  // replayed
                break;
            case CacheKind::Object: {
                auto it = r.objects.find(e.view);
                if (it == r.objects.end()) return;
                writeInstantiated(it->second);
                break;
            }
            case CacheKind::Rpc:
                if (e.target == RpcTarget::OthersBuffered && e.sender == to) return;
                begin(MsgType::RpcMsg, 7)
                    .i(e.view)
                    .str(e.method)
                    .bin(e.bytes)
                    .i(e.sender)
                    .u(e.time)
                    .boolean(e.wasMaster)
                    .boolean(true);  // replayed
                break;
        }
        sendTo(conn);
    }

    void writeInstantiated(const Object& o) {
        begin(MsgType::Instantiated, 10)
            .i(o.id)
            .str(o.templateName)
            .vec3(o.position)
            .quat(o.rotation)
            .bin(o.data)
            .i(o.owner)
            .i(o.creator)
            .boolean(o.roomObject)
            .u(o.createdAt)
            .boolean(o.wasMaster);
    }

    void enterRoom(Conn& c, Room& r, JoinOp op, Actor* seat, NetTable playerProps) {
        Actor* a = seat;
        bool rejoined = seat != nullptr;
        if (!a) {
            Actor fresh;
            fresh.number = r.nextActor++;
            fresh.nickname = c.nickname;
            fresh.userId = c.userId;
            fresh.props = std::move(playerProps);
            fresh.rejoinToken = newToken();
            a = &r.actors.emplace(fresh.number, std::move(fresh)).first->second;
        } else {
            if (a->conn != 0 && a->conn != c.id) {
                // The same player on a new connection (a phone that switched networks):
                // the old connection loses the seat.
                if (auto old = conns.find(a->conn); old != conns.end()) {
                    old->second.room = nullptr;
                    old->second.actor = kNoActor;
                    begin(MsgType::LeftRoom, 0);
                    sendTo(old->first);
                }
            }
            a->inactive = false;
            a->nickname = c.nickname;
        }
        a->conn = c.id;
        c.room = &r;
        c.actor = a->number;
        if (c.inLobby) {
            c.inLobby = false;
            r.shard->lobby.erase(c.id);
        }
        bool newMaster = false;
        if (r.master == kNoActor || r.actors.count(r.master) == 0 || r.actors[r.master].inactive) {
            r.master = a->number;
            newMaster = rejoined;
        }
        r.emptySinceMs = 0;

        auto w = begin(MsgType::JoinedRoom, 13);
        w.u(static_cast<std::uint8_t>(op))
            .i(a->number)
            .u(a->rejoinToken)
            .str(r.name)
            .u(r.maxPlayers)
            .boolean(r.open)
            .boolean(r.visible)
            .table(r.props)
            .i(r.master);
        w.array(static_cast<std::uint32_t>(r.actors.size()));
        for (auto& [_, other] : r.actors) writeActor(w, r, other);
        w.u(serverTime()).strings(r.masterOnlyKeys).strings(r.lobbyKeys);
        sendTo(c.id);
        for (const auto& e : r.cache) replayEntry(r, e, a->number, c.id);

        auto pw = begin(MsgType::PlayerJoined, 2);
        writeActor(pw, r, *a);
        pw.boolean(rejoined);
        sendToRoom(r, a->number);
        if (newMaster) {
            begin(MsgType::MasterChanged, 2).i(r.master).i(kNoActor);
            sendToRoom(r, a->number);
        }
        markDirty(r);
        log("'" + c.nickname + "' " + (rejoined ? "rejoined" : "joined") + " room '" + r.name +
            "' as actor " + std::to_string(a->number));
    }

    std::optional<ErrorCode> canEnter(const Room& r, const Conn& c, std::string_view password,
                                      std::string& why) {
        if (!r.password.empty() && password != r.password) {
            why = "wrong or missing password for room '" + r.name + "'";
            return ErrorCode::WrongPassword;
        }
        if (!r.open) {
            why = "room '" + r.name + "' is closed";
            return ErrorCode::RoomClosed;
        }
        if (r.maxPlayers != 0 && r.actors.size() >= r.maxPlayers) {
            why = "room '" + r.name + "' is full";
            return ErrorCode::RoomFull;
        }
        if (r.uniqueNicknames)
            for (const auto& [_, a] : r.actors)
                if (a.nickname == c.nickname) {
                    why = "the nickname '" + c.nickname + "' is taken in room '" + r.name + "'";
                    return ErrorCode::NicknameTaken;
                }
        return std::nullopt;
    }

    void onCreateRoom(Conn& c, WireItem m) {
        auto name = m[1].asStr();
        auto options = m[2].asTable();
        auto playerProps = m[3].asTable();
        if (!name || !options || !playerProps || name->size() > kMaxNameLength) {
            drop(DropReason::Malformed);
            return;
        }
        if (c.room)
            return joinFailed(c, JoinOp::Create, ErrorCode::AlreadyInRoom, "already in a room");
        auto& shard = *c.shard;
        std::string roomName = withoutControlCharacters(*name);
        if (roomName.empty()) {
            do roomName = "room-" + std::to_string(++roomOrder);
            while (shard.rooms.count(roomName));
        }
        if (shard.rooms.count(roomName))
            return joinFailed(c, JoinOp::Create, ErrorCode::RoomExists,
                              "a room named '" + roomName + "' exists");
        if (shard.rooms.size() >= config.maxRoomsPerRegion)
            return joinFailed(c, JoinOp::Create, ErrorCode::BadRoomOptions,
                              "this server holds no more rooms");

        auto r = std::make_unique<Room>();
        r->name = roomName;
        r->shard = &shard;
        r->order = ++roomOrder;
        auto opt = [&](const char* k) { return find(*options, k); };
        std::int64_t maxPlayers = opt("maxPlayers") ? opt("maxPlayers")->asLong(-1) : 0;
        if (maxPlayers < 0 || maxPlayers > 255 ||
            (config.maxPlayersPerRoom != 0 && maxPlayers > config.maxPlayersPerRoom))
            return joinFailed(c, JoinOp::Create, ErrorCode::BadRoomOptions,
                              "capacity " + std::to_string(maxPlayers) +
                                  " is above this server's limit of " +
                                  std::to_string(config.maxPlayersPerRoom));
        r->maxPlayers =
            static_cast<std::uint8_t>(maxPlayers == 0 ? config.maxPlayersPerRoom : maxPlayers);
        if (auto* v = opt("open")) r->open = v->asBool(true);
        if (auto* v = opt("visible")) r->visible = v->asBool(true);
        if (auto* v = opt("props"); v && v->is<NetTable>()) r->props = *v->get<NetTable>();
        for (auto [key, dst] : {std::pair{"lobbyProps", &r->lobbyKeys},
                                std::pair{"masterOnlyKeys", &r->masterOnlyKeys}})
            if (auto* v = opt(key); v && v->is<NetArray>())
                for (const auto& e : *v->get<NetArray>())
                    if (e.is<std::string>()) dst->push_back(*e.get<std::string>());
        if (auto* v = opt("cleanupCacheOnLeave")) r->cleanupOnLeave = v->asBool(true);
        if (auto* v = opt("publishUserId")) r->publishUserId = v->asBool(false);
        if (auto* v = opt("uniqueNicknames")) r->uniqueNicknames = v->asBool(false);
        if (auto* v = opt("password")) r->password = v->asString();
        if (auto* v = opt("playerTtlMs"))
            r->playerTtlMs = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(v->asLong(), 0, config.maxPlayerTtlMs));
        if (auto* v = opt("emptyRoomTtlMs"))
            r->emptyRoomTtlMs = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(v->asLong(), 0, config.maxPlayerTtlMs));
        Room& room = *r;
        shard.rooms.emplace(roomName, std::move(r));
        log("room '" + roomName + "' created by '" + c.nickname + "' in region " + c.region);
        enterRoom(c, room, JoinOp::Create, nullptr, std::move(*playerProps));
    }

    void onJoinRoom(Conn& c, WireItem m) {
        auto name = m[1].asStr();
        auto password = m[2].asStr();
        auto playerProps = m[3].asTable();
        auto token = m[4].isNil() ? std::optional<std::uint64_t>(0) : m[4].asUint();
        if (!name || !password || !playerProps || !token) {
            drop(DropReason::Malformed);
            return;
        }
        JoinOp op = *token ? JoinOp::Rejoin : JoinOp::Join;
        if (c.room) return joinFailed(c, op, ErrorCode::AlreadyInRoom, "already in a room");
        auto it = c.shard->rooms.find(withoutControlCharacters(*name));
        if (it == c.shard->rooms.end())
            return joinFailed(c, op, ErrorCode::RoomMissing,
                              "room '" + withoutControlCharacters(*name) + "' does not exist");
        Room& r = *it->second;
        if (*token) {
            for (auto& [_, a] : r.actors)
                if (a.rejoinToken == *token) return enterRoom(c, r, JoinOp::Rejoin, &a, {});
            return joinFailed(c, op, ErrorCode::SeatMissing,
                              "no seat to rejoin in room '" + r.name + "'");
        }
        std::string why;
        if (auto err = canEnter(r, c, *password, why)) return joinFailed(c, op, *err, why);
        enterRoom(c, r, JoinOp::Join, nullptr, std::move(*playerProps));
    }

    void onJoinRandom(Conn& c, WireItem m) {
        auto expected = m[1].asTable();
        auto maxPlayers = m[2].asUint();
        if (!expected || !maxPlayers) {
            drop(DropReason::Malformed);
            return;
        }
        if (c.room)
            return joinFailed(c, JoinOp::Random, ErrorCode::AlreadyInRoom, "already in a room");
        Room* best = nullptr;
        for (auto& [_, rp] : c.shard->rooms) {
            Room& r = *rp;
            std::string why;
            if (!r.visible || !r.password.empty() || r.activeCount() == 0 ||
                canEnter(r, c, "", why))
                continue;
            if (*maxPlayers != 0 && r.maxPlayers != *maxPlayers) continue;
            bool fits = true;
            for (const auto& [k, v] : expected.value()) {
                auto* have = contains(r.lobbyKeys, k) ? find(r.props, k) : nullptr;
                if (!have || !(*have == v)) fits = false;
            }
            if (fits && (!best || r.order < best->order)) best = &r;
        }
        if (!best)
            return joinFailed(c, JoinOp::Random, ErrorCode::NoMatchFound, "no open room fits");
        enterRoom(c, *best, JoinOp::Random, nullptr, {});
    }

    void switchMaster(Room& r, ActorNumber old) {
        ActorNumber next = kNoActor;
        for (auto& [n, a] : r.actors)
            if (!a.inactive) {
                next = n;
                break;
            }
        r.master = next;
        if (next != kNoActor) {
            begin(MsgType::MasterChanged, 2).i(next).i(old);
            sendToRoom(r, kNoActor);
        }
    }

    void destroyObject(Room& r, ViewId id, ActorNumber by, bool wasMaster, ActorNumber except) {
        r.objects.erase(id);
        std::erase_if(r.cache, [&](const CacheEntry& e) {
            return (e.kind == CacheKind::Object || e.kind == CacheKind::Rpc) && e.view == id;
        });
        begin(MsgType::Destroyed, 4).i(id).i(by).u(serverTime()).boolean(wasMaster);
        sendToRoom(r, except);
    }

    bool isRoomView(const Room& r, ViewId id) const {
        if (id < kViewIdsPerActor) return true;  // scene objects belong to the room
        auto it = r.objects.find(id);
        return it != r.objects.end() && it->second.roomObject;
    }

    // Takes an actor out of its room: inactive keeps the seat for the room's player TTL.
    void leaveRoom(Conn* c, Room& r, ActorNumber number, bool inactive, bool tellLeaver) {
        auto it = r.actors.find(number);
        if (it == r.actors.end()) return;
        Actor& a = it->second;
        std::string nick = a.nickname;
        if (c) {
            c->room = nullptr;
            c->actor = kNoActor;
        }
        bool wasMaster = r.master == number;
        if (inactive && r.playerTtlMs > 0) {
            a.inactive = true;
            a.conn = 0;
            a.inactiveSinceMs = now;
            begin(MsgType::PlayerLeft, 2).i(number).boolean(true);
            sendToRoom(r, number);
        } else {
            if (r.cleanupOnLeave) {
                std::erase_if(r.cache, [&](const CacheEntry& e) {
                    if (e.sender != number) return false;
                    if (e.kind == CacheKind::Event) return !e.global;
                    if (e.kind == CacheKind::Rpc) return !isRoomView(r, e.view);
                    return false;
                });
                std::vector<ViewId> owned;
                for (auto& [id, o] : r.objects)
                    if (!o.roomObject && o.owner == number) owned.push_back(id);
                std::sort(owned.begin(), owned.end());
                for (auto id : owned) destroyObject(r, id, number, wasMaster, number);
            }
            r.actors.erase(it);
            begin(MsgType::PlayerLeft, 2).i(number).boolean(false);
            sendToRoom(r, number);
        }
        if (wasMaster) switchMaster(r, number);
        if (c && tellLeaver) {
            begin(MsgType::LeftRoom, 0);
            sendTo(c->id);
        }
        log("'" + nick + "' left room '" + r.name + "'" +
            (inactive && r.playerTtlMs > 0 ? " (seat kept)" : ""));
        markDirty(r);
        if (r.activeCount() == 0) {
            if (r.emptySinceMs == 0) r.emptySinceMs = now ? now : 1;
            maybeRemoveRoom(r);
        }
    }

    void maybeRemoveRoom(Room& r) {
        if (r.activeCount() > 0) return;
        bool seatsLeft = !r.actors.empty();
        if (seatsLeft || (r.emptyRoomTtlMs > 0 && now - r.emptySinceMs < r.emptyRoomTtlMs)) return;
        Shard& shard = *r.shard;
        std::string name = r.name;
        log("room '" + name + "' removed");
        // Only a room the lobby was shown is taken back: a hidden room's name stays unknown.
        if (r.listed)
            shard.dirtyRooms.insert(name);
        else
            shard.dirtyRooms.erase(name);
        shard.rooms.erase(name);
    }

    void onSetMaster(Conn& c, Room& r, WireItem m) {
        auto target = m[1].asInt();
        if (!target) return drop(DropReason::Malformed);
        auto it = r.actors.find(static_cast<ActorNumber>(*target));
        if (c.actor != r.master || it == r.actors.end() || it->second.inactive) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::SetMaster, ErrorCode::MasterOnly,
                             "only the master client picks a new master");
        }
        ActorNumber old = r.master;
        r.master = it->first;
        begin(MsgType::MasterChanged, 2).i(r.master).i(old);
        sendToRoom(r, kNoActor);
    }

    void onKick(Conn& c, Room& r, WireItem m) {
        auto target = m[1].asInt();
        if (!target) return drop(DropReason::Malformed);
        auto it = r.actors.find(static_cast<ActorNumber>(*target));
        if (c.actor != r.master || it == r.actors.end() || it->first == c.actor) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::Kick, ErrorCode::MasterOnly,
                             "only the master client kicks players");
        }
        ConnectionId kicked = it->second.conn;
        auto kc = conns.find(kicked);
        begin(MsgType::Kicked, 1).i(c.actor);
        sendTo(kicked);
        log("'" + it->second.nickname + "' kicked from room '" + r.name + "' by '" + c.nickname +
            "'");
        leaveRoom(kc == conns.end() ? nullptr : &kc->second, r, it->first, false, true);
    }

    // --- [props] ------------------------------------------------------------------------

    // Applies `props` to `target` when `expected` matches; null values delete their key.
    bool writeProps(Conn& c, NetTable& target, const NetTable& props, const NetTable* expected,
                    ActorNumber actor) {
        if (expected) {
            for (const auto& [k, v] : *expected) {
                auto* have = find(target, k);
                bool match = have ? *have == v : v.isNull();
                if (!match) {
                    refuseWrite(c, target, props, actor, ErrorCode::ExpectedValueMismatch,
                                "the current value of '" + k + "' is not the expected one");
                    return false;
                }
            }
        }
        for (const auto& [k, v] : props) {
            if (v.isNull())
                target.erase(k);
            else
                target.insert_or_assign(k, v);
        }
        return true;
    }

    void refuseWrite(Conn& c, const NetTable& target, const NetTable& props, ActorNumber actor,
                     ErrorCode code, const std::string& message) {
        ++stats.refusedWrites;
        NetTable current;
        for (const auto& [k, _] : props) {
            auto* have = find(target, k);
            current.insert_or_assign(k, have ? *have : NetValue());
        }
        begin(MsgType::WriteRefused, 4)
            .i(actor)
            .i(static_cast<int>(code))
            .str(message)
            .table(current);
        sendTo(c.id);
    }

    void onSetRoomProps(Conn& c, Room& r, WireItem m) {
        auto props = m[1].asTable();
        std::optional<NetTable> expected;
        if (!m[2].isNil()) expected = m[2].asTable();
        if (!props || (!m[2].isNil() && !expected)) return drop(DropReason::Malformed);
        bool isMaster = c.actor == r.master;
        if (!isMaster)
            for (const auto& [k, _] : *props)
                if (contains(r.masterOnlyKeys, k))
                    return refuseWrite(c, r.props, *props, kNoActor, ErrorCode::MasterOnly,
                                       "only the master client writes '" + k + "'");
        if (!writeProps(c, r.props, *props, expected ? &*expected : nullptr, kNoActor)) return;
        begin(MsgType::RoomProps, 4).table(*props).i(c.actor).u(serverTime()).boolean(isMaster);
        sendToRoom(r, kNoActor);
        for (const auto& [k, _] : *props)
            if (contains(r.lobbyKeys, k)) {
                markDirty(r);
                break;
            }
    }

    void onSetPlayerProps(Conn& c, Room& r, WireItem m) {
        auto actor = m[1].asInt();
        auto props = m[2].asTable();
        std::optional<NetTable> expected;
        if (!m[3].isNil()) expected = m[3].asTable();
        if (!actor || !props || (!m[3].isNil() && !expected)) return drop(DropReason::Malformed);
        auto it = r.actors.find(static_cast<ActorNumber>(*actor));
        if (it == r.actors.end()) return drop(DropReason::NotAllowed);
        if (it->first != c.actor)
            return refuseWrite(c, it->second.props, *props, it->first, ErrorCode::NotOwnProperties,
                               "a client sets only its own player properties");
        if (!writeProps(c, it->second.props, *props, expected ? &*expected : nullptr, it->first))
            return;
        begin(MsgType::PlayerProps, 5)
            .i(c.actor)
            .table(*props)
            .i(c.actor)
            .u(serverTime())
            .boolean(c.actor == r.master);
        sendToRoom(r, kNoActor);
    }

    void onSetRoomState(Conn& c, Room& r, WireItem m) {
        auto state = m[1].asTable();
        if (!state) return drop(DropReason::Malformed);
        if (c.actor != r.master) {
            ++stats.refusedWrites;
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::SetRoomState, ErrorCode::MasterOnly,
                             "only the master client changes capacity, open and visible");
        }
        if (auto* v = find(*state, "maxPlayers")) {
            auto n = v->asLong(-1);
            if (n >= 0 && n <= 255 &&
                (config.maxPlayersPerRoom == 0 || n <= config.maxPlayersPerRoom))
                r.maxPlayers = static_cast<std::uint8_t>(n);
        }
        if (auto* v = find(*state, "open")) r.open = v->asBool(r.open);
        if (auto* v = find(*state, "visible")) r.visible = v->asBool(r.visible);
        begin(MsgType::RoomState, 5)
            .u(r.maxPlayers)
            .boolean(r.open)
            .boolean(r.visible)
            .i(c.actor)
            .u(serverTime());
        sendToRoom(r, kNoActor);
        markDirty(r);
    }

    // --- [relay] ------------------------------------------------------------------------

    bool cacheHasRoom(Room& r, Conn& c, MsgType op) {
        if (r.cache.size() < config.maxCacheEntriesPerRoom) return true;
        drop(DropReason::CacheFull);
        opRefused(c, op, ErrorCode::NotAllowed, "the room's cache for late joiners is full");
        return false;
    }

    void onRaiseEvent(Conn& c, Room& r, WireItem m, Delivery d) {
        auto code = m[1].asUint();
        auto payload = m[2].asBin();
        auto receivers = m[3].asUint();
        auto caching = m[5].asUint();
        if (!code || *code > 199 || !payload || !receivers || *receivers > 3 || !caching ||
            *caching > 3 || (!payload->empty() && !isWellFormed(*payload, config.maxPayloadDepth)))
            return drop(DropReason::Malformed);
        auto cacheMode = static_cast<EventCaching>(*caching);
        bool wasMaster = c.actor == r.master;
        auto eventCode = static_cast<std::uint8_t>(*code);
        if (cacheMode == EventCaching::RemoveFromRoomCache) {
            std::erase_if(r.cache, [&](const CacheEntry& e) {
                return e.kind == CacheKind::Event && (eventCode == 0 || e.code == eventCode) &&
                       (e.global ? wasMaster : e.sender == c.actor);
            });
            return;
        }
        if (cacheMode != EventCaching::DoNotCache && cacheHasRoom(r, c, MsgType::RaiseEvent)) {
            CacheEntry e;
            e.kind = CacheKind::Event;
            e.sender = c.actor;
            e.time = serverTime();
            e.wasMaster = wasMaster;
            e.global = cacheMode == EventCaching::AddToRoomCacheGlobal;
            e.code = eventCode;
            e.bytes.assign(payload->begin(), payload->end());
            r.cache.push_back(std::move(e));
        }
        begin(MsgType::EventMsg, 5)
            .u(eventCode)
            .bin(*payload)
            .i(c.actor)
            .u(serverTime())
            .boolean(wasMaster);
        std::uint64_t delivered = 0;
        switch (static_cast<ReceiverGroup>(*receivers)) {
            case ReceiverGroup::Others:
            case ReceiverGroup::All: {
                ActorNumber except = *receivers == 0 ? c.actor : kNoActor;
                for (auto& [n, a] : r.actors)
                    if (!a.inactive && n != except) {
                        sendTo(a.conn, d);
                        ++delivered;
                    }
                break;
            }
            case ReceiverGroup::MasterClient:
                if (auto it = r.actors.find(r.master);
                    it != r.actors.end() && !it->second.inactive) {
                    sendTo(it->second.conn, d);
                    ++delivered;
                }
                break;
            case ReceiverGroup::Actors: {
                auto targets = m[4];
                for (std::uint32_t k = 0; k < targets.size(); ++k) {
                    auto t = targets[k].asInt();
                    if (!t) continue;
                    bool repeated = false;  // an actor named twice still gets one copy
                    for (std::uint32_t j = 0; j < k && !repeated; ++j)
                        repeated = targets[j].asInt() == t;
                    if (repeated) continue;
                    auto it = r.actors.find(static_cast<ActorNumber>(*t));
                    if (it != r.actors.end() && !it->second.inactive) {
                        sendTo(it->second.conn, d);
                        ++delivered;
                    }
                }
                break;
            }
        }
        stats.eventsRelayed += delivered;
    }

    void onInstantiate(Conn& c, Room& r, WireItem m) {
        auto id = m[1].asInt();
        auto templ = m[2].asStr();
        auto pos = m[3].asValue();
        auto rot = m[4].asValue();
        auto data = m[5].asBin();
        auto roomObject = m[6].asBool();
        if (!id || !templ || templ->empty() || templ->size() > kMaxNameLength || !pos ||
            !pos->is<Vec3>() || !rot || !rot->is<Quat>() || !data || !roomObject ||
            (!data->empty() && !isWellFormed(*data, config.maxPayloadDepth)))
            return drop(DropReason::Malformed);
        bool wasMaster = c.actor == r.master;
        ViewId view = static_cast<ViewId>(*id);
        if (view / kViewIdsPerActor != c.actor || view % kViewIdsPerActor == 0 ||
            r.objects.count(view) || (*roomObject && !wasMaster)) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::Instantiate, ErrorCode::NotAllowed,
                             "view id " + std::to_string(view) + " is not free for this client");
        }
        if (!cacheHasRoom(r, c, MsgType::Instantiate)) return;
        Object o;
        o.id = view;
        o.templateName = *templ;
        o.position = *pos->get<Vec3>();
        o.rotation = *rot->get<Quat>();
        o.data.assign(data->begin(), data->end());
        o.owner = *roomObject ? kNoActor : c.actor;
        o.creator = c.actor;
        o.roomObject = *roomObject;
        o.createdAt = serverTime();
        o.wasMaster = wasMaster;
        CacheEntry e;
        e.kind = CacheKind::Object;
        e.sender = c.actor;
        e.view = view;
        r.cache.push_back(std::move(e));
        auto& stored = r.objects.emplace(view, std::move(o)).first->second;
        writeInstantiated(stored);
        // The creator hears back too: its copy learns the server's creation time.
        sendToRoom(r, kNoActor);
    }

    void onDestroy(Conn& c, Room& r, WireItem m) {
        auto id = m[1].asInt();
        if (!id) return drop(DropReason::Malformed);
        auto it = r.objects.find(static_cast<ViewId>(*id));
        if (it == r.objects.end()) return;  // already gone
        bool isMaster = c.actor == r.master;
        const Object& o = it->second;
        bool ownerGone = !o.roomObject && r.actors.count(o.owner) == 0;
        bool allowed = o.roomObject ? isMaster : (o.owner == c.actor || (isMaster && ownerGone));
        if (!allowed) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::Destroy, ErrorCode::NotAllowed,
                             "only the owner destroys this object");
        }
        destroyObject(r, o.id, c.actor, isMaster, c.actor);
    }

    void onRpc(Conn& c, Room& r, WireItem m, Delivery d) {
        auto view = m[1].asInt();
        auto method = m[2].asStr();
        auto args = m[3].asBin();
        auto target = m[4].asUint();
        auto targetActor = m[5].asInt();
        if (!view || !method || method->empty() || method->size() > kMaxNameLength || !args ||
            !target || *target > 7 || !targetActor ||
            (!args->empty() && !isWellFormed(*args, config.maxPayloadDepth)))
            return drop(DropReason::Malformed);
        auto t = static_cast<RpcTarget>(*target);
        bool wasMaster = c.actor == r.master;
        if (isBuffered(t) && cacheHasRoom(r, c, MsgType::Rpc)) {
            CacheEntry e;
            e.kind = CacheKind::Rpc;
            e.sender = c.actor;
            e.time = serverTime();
            e.wasMaster = wasMaster;
            e.view = static_cast<ViewId>(*view);
            e.target = t;
            e.method = *method;
            e.bytes.assign(args->begin(), args->end());
            r.cache.push_back(std::move(e));
        }
        begin(MsgType::RpcMsg, 6)
            .i(*view)
            .str(*method)
            .bin(*args)
            .i(c.actor)
            .u(serverTime())
            .boolean(wasMaster);
        switch (t) {
            case RpcTarget::All:
            case RpcTarget::Others:
            case RpcTarget::AllBuffered:
            case RpcTarget::OthersBuffered:
                sendToRoom(r, c.actor, d);
                break;
            case RpcTarget::AllViaServer:
            case RpcTarget::AllBufferedViaServer:
                sendToRoom(r, kNoActor, d);
                break;
            case RpcTarget::MasterClient:
            case RpcTarget::Player: {
                ActorNumber to = t == RpcTarget::MasterClient
                                     ? r.master
                                     : static_cast<ActorNumber>(*targetActor);
                if (auto it = r.actors.find(to); it != r.actors.end() && !it->second.inactive)
                    sendTo(it->second.conn, d);
                break;
            }
        }
    }

    void onRemoveRpcs(Conn& c, Room& r, WireItem m) {
        auto view = m[1].asInt();
        if (!view) return drop(DropReason::Malformed);
        auto id = static_cast<ViewId>(*view);
        auto it = r.objects.find(id);
        bool owner = it != r.objects.end() && !it->second.roomObject && it->second.owner == c.actor;
        if (!owner && c.actor != r.master) {
            drop(DropReason::NotAllowed);
            return opRefused(
                c, MsgType::RemoveRpcs, ErrorCode::NotAllowed,
                "only the view's owner or the master client removes its buffered calls");
        }
        std::erase_if(
            r.cache, [&](const CacheEntry& e) { return e.kind == CacheKind::Rpc && e.view == id; });
    }

    void onStream(Conn& c, Room& r, WireItem m, Delivery d) {
        auto seq = m[1].asUint();
        auto entries = m[2];
        if (!seq || !entries.isArray()) return drop(DropReason::Malformed);
        bool isMaster = c.actor == r.master;
        std::uint32_t allowed = 0;
        for (std::uint32_t k = 0; k < entries.size(); ++k) {
            auto view = entries[k][0].asInt();
            auto bytes = entries[k][1].asBin();
            if (!view || !bytes || !isWellFormed(*bytes, config.maxPayloadDepth))
                return drop(DropReason::Malformed);
            if (canStream(r, static_cast<ViewId>(*view), c.actor, isMaster)) ++allowed;
        }
        if (allowed < entries.size()) drop(DropReason::NotAllowed);
        if (allowed == 0) return;
        auto w = begin(MsgType::StreamMsg, 4);
        w.i(c.actor).u(*seq).u(serverTime()).array(allowed);
        for (std::uint32_t k = 0; k < entries.size(); ++k) {
            auto view = static_cast<ViewId>(*entries[k][0].asInt());
            if (canStream(r, view, c.actor, isMaster))
                w.array(2).i(view).bin(*entries[k][1].asBin());
        }
        sendToRoom(r, c.actor, d);
    }

    bool canStream(const Room& r, ViewId view, ActorNumber sender, bool isMaster) const {
        if (view < kViewIdsPerActor) return isMaster;
        auto it = r.objects.find(view);
        if (it == r.objects.end()) return false;
        return it->second.roomObject ? isMaster : it->second.owner == sender;
    }

    // --- friends, ping, nickname ----------------------------------------------------------

    void onFindFriends(Conn& c, WireItem m) {
        auto ids = m[1].asStrings();
        if (!ids || ids->size() > config.maxFriendLookup) return drop(DropReason::Malformed);
        auto w = begin(MsgType::FriendList, 1);
        w.array(static_cast<std::uint32_t>(ids->size()));
        for (const auto& id : *ids) {
            const Conn* found = nullptr;
            if (auto it = byUserId.find(id); it != byUserId.end())
                for (auto cid : it->second) {
                    const Conn& other = conns.at(cid);
                    if (other.appVersion != c.appVersion) continue;
                    if (!found || (other.room && !found->room)) found = &other;
                }
            bool inRoom = found && found->room && found->shard == c.shard;
            w.array(4)
                .str(id)
                .boolean(found != nullptr)
                .boolean(inRoom)
                .str(inRoom ? found->room->name : "");
        }
        sendTo(c.id);
    }

    // --- dispatch ---------------------------------------------------------------------

    void receive(Conn& c, std::span<const std::uint8_t> bytes, Delivery d) {
        ++stats.messagesIn;
        stats.bytesIn += bytes.size();
        if (bytes.size() > config.maxMessageBytes) return drop(DropReason::Oversized);
        if (!reader.parse(bytes, config.maxPayloadDepth)) return drop(DropReason::Malformed);
        WireItem m = reader.root();
        auto type = m[0].asUint();
        if (!type) return drop(DropReason::Malformed);
        auto t = static_cast<MsgType>(*type);
        if (!c.hello) {
            if (t != MsgType::Hello) {
                drop(DropReason::BeforeHello);
                return refuse(c, ErrorCode::BadHello, "the first message must be hello",
                              CloseReason::Malformed);
            }
            return onHello(c, m);
        }
        switch (t) {
            case MsgType::JoinLobby:
                return onJoinLobby(c);
            case MsgType::LeaveLobby:
                return onLeaveLobby(c);
            case MsgType::CreateRoom:
                return onCreateRoom(c, m);
            case MsgType::JoinRoom:
                return onJoinRoom(c, m);
            case MsgType::JoinRandom:
                return onJoinRandom(c, m);
            case MsgType::FindFriends:
                return onFindFriends(c, m);
            case MsgType::Ping: {
                auto t0 = m[1].asUint();
                if (!t0) return drop(DropReason::Malformed);
                begin(MsgType::Pong, 2).u(*t0).u(serverTime());
                return sendTo(c.id);
            }
            case MsgType::SetNickname: {
                auto nick = m[1].asStr();
                if (!nick || nick->size() > kMaxNicknameLength) return drop(DropReason::Malformed);
                if (c.room)
                    return opRefused(c, MsgType::SetNickname, ErrorCode::AlreadyInRoom,
                                     "the nickname changes only outside a room");
                if (config.ticketKey && !c.guest)
                    return opRefused(c, MsgType::SetNickname, ErrorCode::NotAllowed,
                                     "the nickname is the one of the room ticket");
                if (identity::hasForbiddenNicknameCharacter(*nick))
                    return opRefused(c, MsgType::SetNickname, ErrorCode::NotAllowed,
                                     "a nickname may not hold " +
                                         std::string(identity::kForbiddenNicknameCharacters));
                std::string next = c.guest ? guestNickname(*nick, c.userId) : std::string(*nick);
                if (!mayCarryNickname(c, next))
                    return opRefused(c, MsgType::SetNickname, ErrorCode::NicknameReserved,
                                     "the nickname '" + next + "' is reserved for staff");
                c.nickname = std::move(next);
                return;
            }
            default:
                break;
        }
        if (!c.room) {
            if (t >= MsgType::LeaveRoom && t <= MsgType::Stream) return drop(DropReason::NotInRoom);
            return drop(DropReason::Malformed);
        }
        Room& r = *c.room;
        switch (t) {
            case MsgType::LeaveRoom: {
                auto inactive = m[1].asBool();
                return leaveRoom(&c, r, c.actor, inactive.value_or(false), true);
            }
            case MsgType::SetRoomProps:
                return onSetRoomProps(c, r, m);
            case MsgType::SetPlayerProps:
                return onSetPlayerProps(c, r, m);
            case MsgType::SetRoomState:
                return onSetRoomState(c, r, m);
            case MsgType::SetMaster:
                return onSetMaster(c, r, m);
            case MsgType::Kick:
                return onKick(c, r, m);
            case MsgType::RaiseEvent:
                return onRaiseEvent(c, r, m, d);
            case MsgType::Instantiate:
                return onInstantiate(c, r, m);
            case MsgType::Destroy:
                return onDestroy(c, r, m);
            case MsgType::Rpc:
                return onRpc(c, r, m, d);
            case MsgType::RemoveRpcs:
                return onRemoveRpcs(c, r, m);
            case MsgType::Stream:
                return onStream(c, r, m, d);
            default:
                return drop(DropReason::Malformed);
        }
    }

    // --- [timed] ----------------------------------------------------------------------

    void tick() {
        std::vector<ConnectionId> stale;
        for (auto& [id, c] : conns)
            if (!c.hello && now - c.connectedAtMs >= config.helloTimeoutMs) stale.push_back(id);
        for (auto id : stale) {
            log("connection " + std::to_string(id) + " closed: no hello");
            sender.close(id, CloseReason::TimedOut);
        }
        bool pushStats = now - lastStatsMs >= config.lobbyStatsIntervalMs;
        if (pushStats) lastStatsMs = now;
        for (auto& [_, shard] : shards) {
            std::vector<Room*> rooms;
            for (auto& [name, r] : shard.rooms) rooms.push_back(r.get());
            for (Room* r : rooms) expireSeats(*r);
            flushLobby(shard);
            if (pushStats)
                for (auto id : shard.lobby) sendStats(conns.at(id));
        }
    }

    // May remove the room: `r` is not used once its last seat is gone.
    void expireSeats(Room& r) {
        std::vector<ActorNumber> expired;
        for (auto& [n, a] : r.actors)
            if (a.inactive && now - a.inactiveSinceMs >= r.playerTtlMs) expired.push_back(n);
        if (expired.empty()) {
            if (r.activeCount() == 0) maybeRemoveRoom(r);  // an empty room whose own time ran out
            return;
        }
        Shard* shard = r.shard;
        const std::string name = r.name;
        for (auto n : expired) {
            r.actors[n].inactive = false;  // leave for good, with clean-up
            leaveRoom(nullptr, r, n, false, false);
            if (!shard->rooms.count(name)) return;
        }
    }
};

ServerCore::ServerCore(ServerConfig config, ServerSender& sender)
    : impl_(std::make_unique<Impl>(std::move(config), sender)) {}
ServerCore::~ServerCore() = default;

void ServerCore::onConnected(ConnectionId who, const std::string& address, std::uint64_t nowMs) {
    impl_->now = nowMs;
    Conn c;
    c.id = who;
    c.address = address;
    c.connectedAtMs = nowMs;
    impl_->conns[who] = std::move(c);
    ++impl_->stats.connections;
}

void ServerCore::onReceived(ConnectionId who, std::span<const std::uint8_t> bytes,
                            Delivery delivery, std::uint64_t nowMs) {
    impl_->now = nowMs;
    auto it = impl_->conns.find(who);
    if (it == impl_->conns.end()) return;
    impl_->receive(it->second, bytes, delivery);
}

void ServerCore::onDisconnected(ConnectionId who, CloseReason reason, std::uint64_t nowMs) {
    impl_->now = nowMs;
    auto it = impl_->conns.find(who);
    if (it == impl_->conns.end()) return;
    Conn& c = it->second;
    if (c.room) impl_->leaveRoom(&c, *c.room, c.actor, true, false);
    impl_->forget(c);
    impl_->log("connection " + std::to_string(who) + " closed (" +
               std::string(closeReasonName(reason)) + ")");
    impl_->conns.erase(it);
    --impl_->stats.connections;
}

void ServerCore::tick(std::uint64_t nowMs) {
    impl_->now = nowMs;
    impl_->tick();
}

const ServerStats& ServerCore::stats() const {
    auto& s = impl_->stats;
    s.rooms = 0;
    s.playersInRooms = 0;
    s.playersInLobby = 0;
    for (auto& [_, shard] : impl_->shards) {
        s.rooms += shard.rooms.size();
        s.playersInLobby += shard.lobby.size();
        for (auto& [name, r] : shard.rooms) s.playersInRooms += r->activeCount();
    }
    return s;
}

const ServerConfig& ServerCore::config() const { return impl_->config; }

bool ServerCore::isUserInRoom(const std::string& userId, const std::string& roomName) const {
    auto it = impl_->byUserId.find(userId);
    if (it == impl_->byUserId.end()) return false;
    for (auto id : it->second) {
        const Conn& c = impl_->conns.at(id);
        if (c.room && c.room->name == roomName) return true;
    }
    return false;
}

}  // namespace net
