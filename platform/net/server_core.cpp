// The room service's server core. Sections: [connections] hello and refusal, [lobby] room
// list and statistics, [rooms] create, join, leave, rejoin, master, [props] property
// writes, [relay] events, objects, calls and streams, [timed] seat expiry and pushes.
#include "platform/net/server_core.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <random>

#include "platform/identity/nickname_rules.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/message_codec.h"
#include "platform/net/protocol.h"
#include "platform/net/server_room.h"
#include "platform/net/wire.h"

namespace net {

using namespace server;

// Turns a drop reason into a fixed lower-case label with underscores. The views point at string
// literals, so a caller may keep them for as long as it likes.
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
        case DropReason::CacheBytes:
            return "cache_bytes";
        case DropReason::RateLimited:
            return "rate_limited";
        // Count is the number of reasons and not a reason itself. Listing it here instead of
        // writing a default lets a compiler warn when a new reason is added without a label.
        case DropReason::Count:
            break;
    }
    return "unknown";
}

namespace {
using msg::kMaxNicknameLength;

// Words a close reason for the log line that onDisconnected writes. A value outside the enum falls
// through the switch to "unknown".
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
        // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character are
        // 0x80 and above and would compare as negative, so they would be stripped along with the
        // control characters.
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
    // Room is counted in bytes. The loop backs up while the first byte to be cut off is a UTF-8
    // continuation byte (10xxxxxx). With 5 bytes of room and a wish of "abcdé" plus more, byte 5
    // is the second half of "é", so room drops to 4 and "abcd" is kept.
    std::size_t room = kMaxNicknameLength - out.size();
    if (wanted.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(wanted[room]) & 0xC0) == 0x80) --room;
        wanted = wanted.substr(0, room);
    }
    return out.append(wanted);
}
}  // namespace

// Holds the whole state of the core. The methods work on shared members (`now`, `in`, `inbox`,
// `out` and the scratch vectors) with no locking, so calls into one core must not overlap.
struct ServerCore::Impl {
    ServerConfig config;
    // Held by reference, so the sender has to outlive the core.
    ServerSender& sender;
    // Most of these are running counters. The room, lobby and cache figures are filled in afresh
    // when ServerCore::stats is called.
    ServerStats stats;
    // Rooms refer to connections by id and look them up here, while a connection points at its
    // room and shard directly. An unordered_map keeps references to its elements valid when it
    // grows, so a Conn& held by a handler survives a new connection being added.
    std::unordered_map<ConnectionId, Conn> conns;
    std::map<std::string, Shard> shards;  // key: appVersion + '\n' + region
    // A list for each user id, because without a ticket key several connections may give the same
    // one. With a ticket key settleIdentity refuses the second, so a list then holds one id.
    // Emptied lists are erased in forget.
    std::unordered_map<std::string, std::vector<ConnectionId>> byUserId;
    std::vector<std::uint8_t> out;  // the message being built, reused
    msg::Limits limits;
    msg::Incoming in;     // the message being handled
    msg::ToServer inbox;  // one record per message type, reused
    std::vector<msg::ListEntry> listScratch;
    // ListEntry records refer to these tables instead of copying them, so the vector must not
    // change between filling the entries and encoding the list.
    std::vector<NetTable> listedScratch;
    std::vector<msg::ActorEntry> actorScratch;
    std::vector<msg::StreamEntry> streamScratch;
    std::vector<msg::FriendEntry> friendScratch;
    // The time in milliseconds that the caller passed to the latest entry point. Handlers read
    // this and no clock of their own, so timeouts, stamps and delays within one call agree.
    std::uint64_t now = 0;
    // Feeds two things: the number in generated room names and each room's `order`, by which
    // onJoinRandom finds the oldest room. It only grows, so a gap left by a generated name does no
    // harm.
    std::uint64_t roomOrder = 0;
    std::uint64_t lastStatsMs = 0;
    std::uint64_t guestCounter = 0;    // guests' user ids, with a ticket key
    std::uint64_t deliveryMark = 0;    // events to chosen actors, numbered for their repeats
    // Must equal the sum of the rooms' own cacheBytes. It changes together with them in cache and
    // uncache, and maybeRemoveRoom subtracts what a removed room still held.
    std::size_t cacheBytes = 0;        // all rooms' caches for late joiners
    std::vector<std::uint8_t> sizing;  // property tables encoded to be measured
    std::mt19937_64 rng;
    // The cluster this node belongs to (none: a server of its own), and the other nodes
    // as the daemon last read them.
    ClusterMembership* cluster = nullptr;
    // The shards' `remote` indexes point into view.rooms, so replacing the view means rebuilding
    // these indexes, as setView does.
    ClusterView view;

    // The decoding limits are copied from the configuration once, here. The routes are built here
    // too, since receive looks up a handler for any message after the hello.
    Impl(ServerConfig c, ServerSender& s) : config(std::move(c)), sender(s) {
        rng.seed(config.seed);
        limits.maxDepth = config.maxPayloadDepth;
        limits.maxFriendLookup = config.maxFriendLookup;
        limits.maxTableKeys = config.maxPropertyKeys;
        limits.maxTableBytes = config.maxPropertyBytes;
        buildRoutes();
    }

    // A rejoin token is what lets a connection take a seat: unguessable from the system's
    // random source, or from the configured seed where a test needs the same run twice.
    std::uint64_t newToken() {
        if (config.seed != 0) return rng() | 1;
        std::random_device device;
        std::uint64_t t = (std::uint64_t(device()) << 32) ^ device();
        return t | 1;
    }

    // Keeps the low 32 bits of the millisecond clock, so the value wraps to 0 after 4294967296 ms,
    // about 49.7 days. Whoever compares two of these times has to allow for the wrap.
    std::uint32_t serverTime() const { return static_cast<std::uint32_t>(now); }

    // Without a log function in the configuration the line is simply dropped, though callers have
    // already paid for building the string.
    void log(const std::string& line) {
        if (config.log) config.log(line);
    }

    // --- sending ----------------------------------------------------------------------

    // Encodes a message into `out`, for sendTo and sendToRoom.
    template <class R>
    void put(const R& r) {
        msg::encode(r, out);
    }
    // The caller passes wasMaster as it stood when the message was handled, so the stamp keeps
    // telling the sender's role at that moment even if the master changes later.
    msg::Stamp stamp(const Conn& c, bool wasMaster) const {
        return msg::Stamp{c.actor, serverTime(), wasMaster};
    }

    // Sends whatever put last encoded. Connection 0 stands for a seat nobody is connected to, so
    // callers may pass a seat's `conn` without checking it, and nothing is counted for it.
    void sendTo(ConnectionId to, Delivery d = Delivery::Reliable) {
        if (to == 0) return;
        sender.send(to, out, d);
        ++stats.messagesOut;
        stats.bytesOut += out.size();
    }

    // Sends the encoded message to the active actors except one. Passing kNoActor as `except`
    // leaves nobody out, which is how handlers echo a change back to the client that made it.
    void sendToRoom(Room& room, ActorNumber except, Delivery d = Delivery::Reliable) {
        for (auto& [n, a] : room.actors)
            if (!a.inactive && n != except) sendTo(a.conn, d);
    }

    void drop(DropReason r) { ++stats.dropped[static_cast<std::size_t>(r)]; }

    // Answers a refused operation and leaves the connection open. Contrast with refuse, which ends
    // it.
    void opRefused(Conn& c, MsgType op, ErrorCode code, std::string_view message) {
        put(msg::OpRefused{.op = op, .code = code, .message = message});
        sendTo(c.id);
    }

    // --- [connections] ------------------------------------------------------------------

    void refuse(Conn& c, ErrorCode code, const std::string& message, CloseReason reason) {
        put(msg::Refused{.code = code, .message = message});
        sendTo(c.id);
        log("connection " + std::to_string(c.id) + " refused: " + message);
        c.closed = true;
        sender.close(c.id, reason);
    }

    // Checks a hello step by step and changes shared state only near the end. Version, fields,
    // nickname characters, region, identity, reserved names and the cluster-wide claim come first,
    // each able to refuse; only then is the connection counted in its shard and listed under its
    // user id. A refusal part way therefore leaves no shard count to undo.
    void onHello(Conn& c) {
        // The version comes first: a hello of another version may differ in every later field.
        auto version = in.firstUint();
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
        // The record is reused between messages, so what has to last is copied from it into the
        // connection below.
        auto& m = std::get<msg::Hello>(inbox);
        if (!in.decode(m)) {
            drop(DropReason::Malformed);
            refuse(c, ErrorCode::BadHello,
                   in.failedField() == "roomTicket"
                       ? "the room ticket must be text"
                       : "hello needs an application version, region, nickname and user id",
                   CloseReason::Malformed);
            return;
        }
        if (identity::hasForbiddenNicknameCharacter(m.nickname)) {
            refuse(c, ErrorCode::BadHello,
                   "a nickname may not hold " + std::string(identity::kForbiddenNicknameCharacters),
                   CloseReason::Refused);
            return;
        }
        // An empty region takes the first configured one. When no regions are configured, any name
        // is accepted and becomes part of the shard key. With regions "eu" and "us", a hello
        // without a region lands in "eu" and one for "asia" is refused with "served: eu, us".
        std::string reg(m.region);
        if (reg.empty() && !config.regions.empty()) reg = config.regions.front();
        if (!config.regions.empty() && !contains(config.regions, reg)) {
            std::string served;
            for (const auto& r : config.regions) served += (served.empty() ? "" : ", ") + r;
            refuse(c, ErrorCode::UnknownRegion,
                   "region '" + reg + "' is not served here (served: " + served + ")",
                   CloseReason::Refused);
            return;
        }
        // The claimed names are stored before they are checked, because settleIdentity compares
        // them with the ticket or replaces them. Should the hello be refused after this, forget
        // still works: it takes this connection's own id out of the user's list and leaves another
        // holder's entry alone.
        c.nickname = m.nickname;
        c.userId = m.userId;
        if (config.ticketKey && !settleIdentity(c, m.roomTicket.value_or(""))) return;
        // Runs after settleIdentity because both inputs may have changed there: a staff ticket
        // sets `staff`, and a guest's nickname has been rewritten with the guest mark.
        if (!mayCarryNickname(c, c.nickname)) {
            refuse(c, ErrorCode::NicknameReserved,
                   "the nickname '" + c.nickname + "' is reserved for staff", CloseReason::Refused);
            return;
        }
        // A ticket holder is one connection in the whole cluster, as on one node.
        if (cluster && config.ticketKey && !c.guest) {
            if (!cluster->claimUser(c.userId)) {
                ++stats.refusedUserInUse;
                refuse(c, ErrorCode::UserIdInUse, "user id already connected on another node",
                       CloseReason::Refused);
                return;
            }
            // Set only after the claim succeeded, so forget does not release a user id that
            // another node holds.
            c.heldInCluster = true;
        }
        // From here on the connection counts as greeted: receive sends its messages through the
        // route table, tick no longer times it out and snapshot includes it. The table has no
        // entry for Hello, so a second one is dropped as malformed.
        c.hello = true;
        c.appVersion = m.appVersion;
        c.region = reg;
        auto& shard = shardFor(c.appVersion, c.region);
        ++shard.connected;
        c.shard = &shard;
        if (!c.userId.empty()) byUserId[c.userId].push_back(c.id);
        // The identity the server stamps goes back to the client: with tickets it may not
        // be the one claimed (a guest's is made here).
        put(msg::Welcome{.protocol = kProtocolVersion,
                         .serverTime = serverTime(),
                         .region = c.region,
                         .nickname = c.nickname,
                         .userId = c.userId});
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
            // The counter is raised before use, so the third guest of this core gets the mark
            // followed by 3. The id is made first because guestNickname falls back to it when no
            // nickname was asked for.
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
        // Checked for guests and ticket holders alike. The connection itself is not in byUserId
        // yet, as onHello adds it later, so a hit here is another connection.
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

    // Seconds since the Unix epoch, used for ticket validity and room creation times. The
    // configuration can supply its own clock, which is separate from `now`, the time the caller
    // passes in.
    std::int64_t unixNow() const {
        if (config.unixNow) return config.unixNow();
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }

    // Undoes what onHello registered, and works for a connection that never got that far: `shard`
    // is then still null and heldInCluster false. Called once, when the connection has gone, after
    // it has left its room.
    void forget(Conn& c) {
        if (c.shard) {
            c.shard->lobby.erase(c.id);
            --c.shard->connected;
        }
        if (c.heldInCluster) cluster->releaseUser(c.userId);
        if (!c.userId.empty()) {
            auto it = byUserId.find(c.userId);
            if (it != byUserId.end()) {
                std::erase(it->second, c.id);
                // Empty lists must go, because settleIdentity takes the mere presence of the key
                // as a sign that the user is connected.
                if (it->second.empty()) byUserId.erase(it);
            }
        }
    }

    // --- [lobby] ------------------------------------------------------------------------

    using RemoteEntries = std::vector<std::pair<const ClusterRoom*, std::string>>;

    // Sends the list entries of `rooms` and of other nodes' `remote` rooms (nullptr: a
    // removed room of that name) to `to`.
    template <class Receivers>
    void sendList(bool full, const std::vector<std::pair<Room*, std::string>>& rooms,
                  const RemoteEntries& remote, const Receivers& to) {
        // The listed tables first, so the entries can point at them.
        listedScratch.resize(rooms.size());
        for (std::size_t k = 0; k < rooms.size(); ++k) {
            listedScratch[k].clear();
            if (const Room* r = rooms[k].first)
                for (const auto& key : r->lobbyKeys)
                    if (auto* v = find(r->props, key)) listedScratch[k].emplace(key, *v);
        }
        listScratch.clear();
        for (std::size_t k = 0; k < rooms.size(); ++k) {
            msg::ListEntry e;
            e.name = rooms[k].second;
            e.lobbyProps.refer(listedScratch[k]);
            if (const Room* r = rooms[k].first) {
                e.players = static_cast<std::uint32_t>(r->activeCount());
                e.maxPlayers = r->maxPlayers;
                e.open = r->open;
                e.visible = r->visible;
                // In an update, a room that is no longer listed is sent as removed, which is how
                // hiding or closing it off takes it away from clients. A full list is built from
                // listed rooms alone, so the mark is not needed there.
                e.removed = !full && !r->isListed();
                e.hasPassword = !r->password.empty();
            } else {
                e.removed = true;
            }
            listScratch.push_back(e);
        }
        for (const auto& [r, name] : remote) {
            msg::ListEntry e;
            e.name = name;
            if (r) {
                e.lobbyProps.refer(r->lobbyProps);
                e.players = r->players;
                e.maxPlayers = r->maxPlayers;
                e.open = r->open;
                e.visible = r->visible;
                e.hasPassword = r->hasPassword;
            } else {
                e.removed = true;
            }
            listScratch.push_back(e);
        }
        // Encoded once for all receivers; the loop then sends the same bytes to each.
        put(msg::RoomList{.full = full, .entries = {listScratch}});
        for (auto id : to) sendTo(id);
    }

    // Gives one client the starting state that later updates build on. Remote rooms come from
    // remoteShown, the copy pushRemoteChanges compares against, and not from the live index, so
    // the next difference it sends fits what this client was told.
    void sendFullList(Conn& c) {
        std::vector<std::pair<Room*, std::string>> listed;
        for (auto& [name, r] : c.shard->rooms)
            if (r->isListed()) listed.emplace_back(r.get(), name);
        RemoteEntries remote;
        for (const auto& [name, r] : c.shard->remoteShown) remote.emplace_back(&r, name);
        sendList(true, listed, remote, std::array<ConnectionId, 1>{c.id});
    }

    // Adds this node's figures to those taken from the cluster view. With 3 rooms here and 5
    // elsewhere the client reads 8. The lobby figure covers this node's lobby alone.
    void sendStats(Conn& c) {
        auto& shard = *c.shard;
        std::uint64_t inRooms = 0;
        for (auto& [_, r] : shard.rooms) inRooms += r->activeCount();
        put(msg::LobbyStats{
            .rooms = static_cast<std::uint32_t>(shard.rooms.size() + shard.remote.size()),
            .players = static_cast<std::uint32_t>(shard.connected + shard.remotePlayers),
            .playersInRooms = static_cast<std::uint32_t>(inRooms + shard.remotePlayersInRooms),
            .playersInLobby = static_cast<std::uint32_t>(shard.lobby.size())});
        sendTo(c.id);
    }

    // Records the room's name and not its address, because the room may be gone by the time
    // flushLobby runs; a name that is no longer found there is reported as removed.
    void markDirty(Room& r) { r.shard->dirtyRooms.insert(r.name); }

    // Sends the lobby the rooms marked since the last flush. `listed` on a room remembers whether
    // the last flush showed it. Shown and now hidden gives a removal; never shown and still hidden
    // gives nothing; a name with no room gives a removal as well.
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
            // Updated even when nobody is in the lobby, since the early return comes after this
            // loop. Otherwise a later flush would compare against an outdated state.
            if (r) r->listed = listed;
        }
        shard.dirtyRooms.clear();
        if (changes.empty() || shard.lobby.empty()) return;
        sendList(false, changes, {}, shard.lobby);
    }

    // --- [cluster] ----------------------------------------------------------------------

    Shard& shardFor(const std::string& appVersion, const std::string& region) {
        auto [it, fresh] = shards.try_emplace(appVersion + '\n' + region);
        Shard& shard = it->second;
        // A new shard has to pick up the cluster view already loaded, or rooms on other nodes
        // would be unknown to it until the next setView.
        if (fresh) {
            shard.appVersion = appVersion;
            shard.region = region;
            indexRemote(shard);
        }
        return shard;
    }

    // Points the shard at the view's rooms and players of its version and region.
    void indexRemote(Shard& shard) {
        shard.remote.clear();
        shard.remotePlayers = shard.remotePlayersInRooms = 0;
        for (const auto& r : view.rooms)
            if (r.appVersion == shard.appVersion && r.region == shard.region)
                shard.remote.emplace(r.name, &r);
        for (const auto& [_, p] : view.players)
            if (p.appVersion == shard.appVersion && p.region == shard.region) {
                ++shard.remotePlayers;
                if (!p.room.empty()) ++shard.remotePlayersInRooms;
            }
    }

    // Compares just the fields a list entry shows. A change in anything else, such as the creation
    // time or the node, causes no message to the lobby.
    static bool sameEntry(const ClusterRoom& a, const ClusterRoom& b) {
        return a.players == b.players && a.maxPlayers == b.maxPlayers && a.open == b.open &&
               a.visible == b.visible && a.hasPassword == b.hasPassword &&
               a.lobbyProps == b.lobbyProps;
    }

    // Tells the lobby what changed among other nodes' listed rooms since it was last
    // told. A name this node holds itself is its own room's entry, never another's.
    void pushRemoteChanges(Shard& shard) {
        RemoteEntries changes;
        for (auto it = shard.remoteShown.begin(); it != shard.remoteShown.end();) {
            const auto now = shard.remote.find(it->first);
            const bool gone = now == shard.remote.end() || !now->second->listed();
            if (gone || shard.rooms.count(it->first)) {
                // If this node now has a room of that name, no removal is sent: it would wipe the
                // local room's entry, which shares the name, from the clients' lists.
                if (!shard.rooms.count(it->first)) changes.emplace_back(nullptr, it->first);
                it = shard.remoteShown.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [name, r] : shard.remote) {
            if (!r->listed() || shard.rooms.count(name)) continue;
            const auto shown = shard.remoteShown.find(name);
            if (shown != shard.remoteShown.end() && sameEntry(shown->second, *r)) continue;
            // Stores a copy of the room and not a pointer, because the comparison on the next call
            // happens after the view it came from has been replaced.
            shard.remoteShown.insert_or_assign(name, *r);
            changes.emplace_back(r, name);
        }
        if (changes.empty() || shard.lobby.empty()) return;
        sendList(false, {}, changes, shard.lobby);
    }

    // Assigning the view leaves the old index pointers dangling, so every shard is reindexed
    // before anything reads `remote` again. The push for a shard has to follow its own reindexing
    // for the same reason.
    void setView(ClusterView next) {
        view = std::move(next);
        for (auto& [_, shard] : shards) {
            indexRemote(shard);
            pushRemoteChanges(shard);
        }
    }

    const ClusterRoom* remoteRoom(const Shard& shard, std::string_view name) const {
        const auto it = shard.remote.find(name);
        return it == shard.remote.end() ? nullptr : it->second;
    }

    // Sends the client on to the node that holds (or is to create) the room.
    void redirect(Conn& c, JoinOp op, const std::string& node, const std::string& room) {
        if (c.heldInCluster) cluster->handOverUser(c.userId, node);
        put(msg::JoinFailed{.op = op,
                            .code = ErrorCode::RoomElsewhere,
                            .message = "room '" + room + "' is on " + node,
                            .node = node,
                            .room = room});
        sendTo(c.id);
    }

    // Whole seconds scaled to milliseconds, so a clock at 5 s gives 5000. Two rooms made within
    // one second share a creation time, and onJoinRandom then keeps whichever it met first.
    std::uint64_t unixMs() const { return static_cast<std::uint64_t>(unixNow()) * 1000; }

    // Describes this node for the cluster: its rooms with their public lobby properties, its
    // greeted users and its load. Hidden rooms are included, with their flag, since other nodes
    // need the names to avoid duplicates. The password itself stays out; only whether there is one
    // is told.
    NodeSnapshot snapshot() const {
        NodeSnapshot s;
        if (cluster) s.node = cluster->self();
        for (const auto& [_, shard] : shards)
            for (const auto& [name, r] : shard.rooms) {
                ClusterRoom room;
                room.node = s.node;
                room.appVersion = shard.appVersion;
                room.region = shard.region;
                room.name = name;
                room.players = static_cast<std::uint32_t>(r->activeCount());
                room.maxPlayers = r->maxPlayers;
                room.open = r->open;
                room.visible = r->visible;
                room.hasPassword = !r->password.empty();
                for (const auto& key : r->lobbyKeys)
                    if (auto* v = find(r->props, key)) room.lobbyProps.emplace(key, *v);
                room.createdMs = r->createdMs;
                s.rooms.push_back(std::move(room));
            }
        for (const auto& [_, c] : conns) {
            if (!c.hello) continue;
            // Load is the number of connections inside a room; clients idling in the lobby do not
            // add to it.
            if (c.room) ++s.load;
            // A connection without a user id cannot be looked up by one, so it is left out of the
            // players while still counting towards the load.
            if (!c.userId.empty())
                s.players.emplace_back(c.userId, ClusterPlayer{s.node, c.appVersion, c.region,
                                                               c.room ? c.room->name : ""});
        }
        return s;
    }

    // A client is either in the lobby or in a room, never both; enterRoom enforces the other half
    // by taking the entrant out of the lobby. The confirmation goes first, then the complete list,
    // then the statistics, so updates from later ticks meet a client that already has the list.
    void onJoinLobby(Conn& c, const msg::JoinLobby&) {
        if (c.room) {
            opRefused(c, MsgType::JoinLobby, ErrorCode::AlreadyInRoom,
                      "leave the room before joining the lobby");
            return;
        }
        c.inLobby = true;
        c.shard->lobby.insert(c.id);
        put(msg::LobbyJoined{});
        sendTo(c.id);
        sendFullList(c);
        sendStats(c);
    }

    void onLeaveLobby(Conn& c, const msg::LeaveLobby&) {
        c.inLobby = false;
        c.shard->lobby.erase(c.id);
        put(msg::LobbyLeft{});
        sendTo(c.id);
    }

    // --- [rooms] ------------------------------------------------------------------------

    void joinFailed(Conn& c, JoinOp op, ErrorCode code, const std::string& message) {
        put(msg::JoinFailed{.op = op,
                            .code = code,
                            .message = message,
                            .node = std::nullopt,
                            .room = std::nullopt});
        sendTo(c.id);
    }

    // The user id is blanked unless the room was created with publishUserId. JoinedRoom and
    // PlayerJoined both take their entries from here, so one switch governs both.
    msg::ActorEntry actorEntry(const Room& r, const Actor& a) const {
        return msg::ActorEntry{.actor = a.number,
                               .nickname = a.nickname,
                               .userId = r.publishUserId ? std::string_view(a.userId) : "",
                               .inactive = a.inactive,
                               .props = a.props};
    }

    // Sends one cached entry to a newcomer with the sender and role it had originally. A return
    // that skips the send at the end is deliberate: `out` would still hold the message before it
    // and the newcomer would receive that twice. Cached events carry no receiver group, so they
    // are replayed whoever they first went to.
    void replayEntry(Room& r, const CacheEntry& e, ActorNumber to, ConnectionId conn) {
        switch (e.kind) {
            case CacheKind::Event:
                put(msg::EventMsg{.code = e.code,
                                  .payload = e.bytes,
                                  .stamp = {e.sender, e.time, e.wasMaster},
                                  .replayed = true});
                break;
            case CacheKind::Object: {
                // An object's cache entry holds just its view id and marks its place in the order;
                // the data is read from r.objects, so it is stored once.
                auto it = r.objects.find(e.view);
                if (it == r.objects.end()) return;
                writeInstantiated(it->second);
                break;
            }
            case CacheKind::Rpc:
                // A player who rejoins does not get back its own calls that were meant for others,
                // while its own AllBuffered calls are replayed to it.
                if (e.target == RpcTarget::OthersBuffered && e.sender == to) return;
                put(msg::RpcMsg{.viewId = e.view,
                                .method = e.method,
                                .args = e.bytes,
                                .stamp = {e.sender, e.time, e.wasMaster},
                                .replayed = true});
                break;
        }
        sendTo(conn);
    }

    // Shared by the live announcement and the replay, so a latecomer receives the same fields as
    // those who were present, including the original creation time and owner.
    void writeInstantiated(const Object& o) {
        put(msg::Instantiated{.viewId = o.id,
                              .templateName = o.templateName,
                              .position = o.position,
                              .rotation = o.rotation,
                              .data = o.data,
                              .owner = o.owner,
                              .creator = o.creator,
                              .roomObject = o.roomObject,
                              .createdAt = o.createdAt,
                              .wasMaster = o.wasMaster});
    }

    // Puts a connection on a seat, either a new one or, when `seat` is given, one it is rejoining.
    // The order is fixed: the seat and master are settled, the entrant gets JoinedRoom and then
    // the cache, and the others hear of it last. Callers have already decided that entry is
    // allowed; nothing is checked here. On a rejoin playerProps is ignored and the seat keeps its
    // properties.
    void enterRoom(Conn& c, Room& r, JoinOp op, Actor* seat, NetTable playerProps) {
        Actor* a = seat;
        bool rejoined = seat != nullptr;
        if (!a) {
            Actor fresh;
            // Numbers are handed out once per room and never reused, so stamps and view ids of a
            // player who left cannot be mistaken for a later player's.
            fresh.number = r.nextActor++;
            fresh.nickname = c.nickname;
            fresh.userId = c.userId;
            fresh.props = std::move(playerProps);
            // Made once per seat and not renewed on a rejoin, so the same token works again after
            // a second interruption.
            fresh.rejoinToken = newToken();
            a = &r.actors.emplace(fresh.number, std::move(fresh)).first->second;
        } else {
            if (a->conn != 0 && a->conn != c.id) {
                // The same player on a new connection (a phone that switched networks):
                // the old connection loses the seat.
                if (auto old = conns.find(a->conn); old != conns.end()) {
                    // The old connection is detached before the seat passes on. If it kept its
                    // room pointer, its later disconnect would run leaveRoom for this actor and
                    // free the seat the new connection is using.
                    old->second.room = nullptr;
                    old->second.actor = kNoActor;
                    put(msg::LeftRoom{});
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
        // The count test comes before the subscript, because operator[] would insert an empty
        // actor for a master who is gone. A master whose seat is inactive is replaced as well, as
        // an absent client cannot act for the room.
        if (r.master == kNoActor || r.actors.count(r.master) == 0 || r.actors[r.master].inactive) {
            r.master = a->number;
            newMaster = rejoined;
        }
        // Zero means the room is not empty. This stops the empty-room countdown that leaveRoom may
        // have started.
        r.emptySinceMs = 0;

        actorScratch.clear();
        for (auto& [_, other] : r.actors) actorScratch.push_back(actorEntry(r, other));
        put(msg::JoinedRoom{.op = op,
                            .localActor = a->number,
                            .rejoinToken = a->rejoinToken,
                            .name = r.name,
                            .maxPlayers = r.maxPlayers,
                            .open = r.open,
                            .visible = r.visible,
                            .props = r.props,
                            .master = r.master,
                            .actors = {actorScratch},
                            .serverTime = serverTime(),
                            .masterOnlyKeys = r.masterOnlyKeys,
                            .lobbyKeys = r.lobbyKeys});
        sendTo(c.id);
        // Replayed in the order the entries were cached, so an object arrives before the calls
        // buffered on it. JoinedRoom has to be first, since it tells the client its actor number
        // and the players the entries refer to.
        for (const auto& e : r.cache) replayEntry(r, e, a->number, c.id);

        put(msg::PlayerJoined{.player = actorEntry(r, *a), .rejoined = rejoined});
        sendToRoom(r, a->number);
        // The entrant is left out because JoinedRoom already named the master to it.
        if (newMaster) {
            put(msg::MasterChanged{.newMaster = r.master, .oldMaster = kNoActor});
            sendToRoom(r, a->number);
        }
        markDirty(r);
        log("'" + c.nickname + "' " + (rejoined ? "rejoined" : "joined") + " room '" + r.name +
            "' as actor " + std::to_string(a->number));
    }

    // Returns nothing when entry is allowed, else the code and, in `why`, the text for the client.
    // The password is tested first, so someone without it is not told whether the room is closed
    // or full. Rejoining a seat does not pass through here.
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
        // Counts seats and not active players, so a seat kept for someone who dropped out still
        // takes a place: 3 active and 1 inactive fill a room for 4. A capacity of 0 means no
        // limit.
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

    // Validates first, then builds the room privately, and adds it to the shard only once its
    // options are settled, so a refused request leaves no half-made room behind. The cheap local
    // tests come before the cluster-wide claim on the name.
    void onCreateRoom(Conn& c, const msg::CreateRoom& m) {
        const NetTable& options = m.options.get();
        if (c.room)
            return joinFailed(c, JoinOp::Create, ErrorCode::AlreadyInRoom, "already in a room");
        const NetValue* props = find(options, "props");
        // Properties supplied at creation are held to the same bounds as later writes. The check
        // sits before the name is chosen or claimed, so there is nothing to give back on failure.
        if (m.options.tooLarge() || m.playerProps.tooLarge() || !fits(m.playerProps.get()) ||
            (props && props->is<NetTable>() && !fits(*props->get<NetTable>())))
            return joinFailed(c, JoinOp::Create, ErrorCode::PropertiesTooLarge,
                              tooLarge("the room's or the player's"));
        auto& shard = *c.shard;
        std::string roomName = withoutControlCharacters(m.name);
        // Counts upward until a name is free both here and in the cluster view: if "room-1" is
        // taken, "room-2" is tried.
        if (roomName.empty()) {
            do roomName = "room-" + std::to_string(++roomOrder);
            while (shard.rooms.count(roomName) || (cluster && remoteRoom(shard, roomName)));
        }
        if (shard.rooms.count(roomName) || (cluster && remoteRoom(shard, roomName)))
            return joinFailed(c, JoinOp::Create, ErrorCode::RoomExists,
                              "a room named '" + roomName + "' exists");
        if (shard.rooms.size() >= config.maxRoomsPerRegion)
            return joinFailed(c, JoinOp::Create, ErrorCode::BadRoomOptions,
                              "this server holds no more rooms");
        // Sends the creation to the least loaded node, unless that is this one or no such node is
        // known. A request that names this node is kept here, which stops a redirected client from
        // being sent on again when the load has shifted meanwhile.
        if (cluster && m.node.value_or("") != cluster->self() && !view.leastLoaded.empty() &&
            view.leastLoaded != cluster->self())
            return redirect(c, JoinOp::Create, view.leastLoaded, roomName);
        // The view may lag behind the other nodes, so the test against it above is not enough; the
        // claim decides. From here on any refusal has to release the name again, as the capacity
        // check below does.
        if (cluster && !cluster->claimRoomName(shard.appVersion, shard.region, roomName))
            return joinFailed(c, JoinOp::Create, ErrorCode::RoomExists,
                              "a room named '" + roomName + "' exists on another node");

        auto r = std::make_unique<Room>();
        r->name = roomName;
        r->shard = &shard;
        r->order = ++roomOrder;
        r->createdMs = unixMs();
        auto opt = [&](const char* k) { return find(options, k); };
        // A missing option becomes 0 and later turns into the server's limit. The fallback of -1
        // lets a value that is no number fail the range test. With a limit of 20, no option gives
        // 20, a request for 8 gives 8 and a request for 21 is refused.
        std::int64_t maxPlayers = opt("maxPlayers") ? opt("maxPlayers")->asLong(-1) : 0;
        if (maxPlayers < 0 || maxPlayers > 255 ||
            (config.maxPlayersPerRoom != 0 && maxPlayers > config.maxPlayersPerRoom)) {
            if (cluster) cluster->releaseRoomName(shard.appVersion, shard.region, roomName);
            return joinFailed(c, JoinOp::Create, ErrorCode::BadRoomOptions,
                              "capacity " + std::to_string(maxPlayers) +
                                  " is above this server's limit of " +
                                  std::to_string(config.maxPlayersPerRoom));
        }
        r->maxPlayers =
            static_cast<std::uint8_t>(maxPlayers == 0 ? config.maxPlayersPerRoom : maxPlayers);
        if (auto* v = opt("open")) r->open = v->asBool(true);
        if (auto* v = opt("visible")) r->visible = v->asBool(true);
        if (auto* v = opt("props"); v && v->is<NetTable>()) r->props = *v->get<NetTable>();
        // Both options are lists of property names and are read the same way. Elements that are
        // not strings are skipped without refusing the room.
        for (auto [key, dst] : {std::pair{"lobbyProps", &r->lobbyKeys},
                                std::pair{"masterOnlyKeys", &r->masterOnlyKeys}})
            if (auto* v = opt(key); v && v->is<NetArray>())
                for (const auto& e : *v->get<NetArray>())
                    if (e.is<std::string>()) dst->push_back(*e.get<std::string>());
        if (auto* v = opt("cleanupCacheOnLeave")) r->cleanupOnLeave = v->asBool(true);
        if (auto* v = opt("publishUserId")) r->publishUserId = v->asBool(false);
        if (auto* v = opt("uniqueNicknames")) r->uniqueNicknames = v->asBool(false);
        if (auto* v = opt("password")) r->password = v->asString();
        // Both lifetimes are clamped, not refused, and share the same upper bound. With
        // maxPlayerTtlMs at 60000, a request for -5 becomes 0 and one for 90000 becomes 60000. A
        // player lifetime of 0 means seats are never kept.
        if (auto* v = opt("playerTtlMs"))
            r->playerTtlMs = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(v->asLong(), 0, config.maxPlayerTtlMs));
        if (auto* v = opt("emptyRoomTtlMs"))
            r->emptyRoomTtlMs = static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(v->asLong(), 0, config.maxPlayerTtlMs));
        // Taken before the move, because `r` is null afterwards. Moving the unique_ptr does not
        // move the room, so the reference stays good.
        Room& room = *r;
        shard.rooms.emplace(roomName, std::move(r));
        log("room '" + roomName + "' created by '" + c.nickname + "' in region " + c.region);
        enterRoom(c, room, JoinOp::Create, nullptr, m.playerProps.get());
    }

    // Handles both a plain join and, when a token is given, a return to a kept seat. The room is
    // looked up on this node first, then in the cluster view, which leads to a redirect instead of
    // a join.
    void onJoinRoom(Conn& c, const msg::JoinRoom& m) {
        const std::uint64_t token = m.rejoinToken;
        JoinOp op = token ? JoinOp::Rejoin : JoinOp::Join;
        if (c.room) return joinFailed(c, op, ErrorCode::AlreadyInRoom, "already in a room");
        const std::string name = withoutControlCharacters(m.name);
        auto it = c.shard->rooms.find(name);
        if (it == c.shard->rooms.end()) {
            if (const ClusterRoom* remote = cluster ? remoteRoom(*c.shard, name) : nullptr)
                return redirect(c, op, remote->node, name);
            return joinFailed(c, op, ErrorCode::RoomMissing, "room '" + name + "' does not exist");
        }
        Room& r = *it->second;
        // Holding the token is enough: password, open flag and capacity are not tested again,
        // because the seat was counted all along. An active seat matches too, which is how a
        // player takes over from a stale connection of its own. An unknown token fails and is not
        // treated as a plain join.
        if (token) {
            for (auto& [_, a] : r.actors)
                if (a.rejoinToken == token) return enterRoom(c, r, JoinOp::Rejoin, &a, {});
            return joinFailed(c, op, ErrorCode::SeatMissing,
                              "no seat to rejoin in room '" + r.name + "'");
        }
        // Tested separately and before the rest, so a wrong guess is counted against the
        // connection. When this fails it has already answered, hence the bare return.
        if (!r.password.empty() && !passwordTry(c, r, m.password)) return;
        if (m.playerProps.tooLarge() || !fits(m.playerProps.get()))
            return joinFailed(c, op, ErrorCode::PropertiesTooLarge, tooLarge("the player's"));
        std::string why;
        if (auto err = canEnter(r, c, m.password, why)) return joinFailed(c, op, *err, why);
        enterRoom(c, r, JoinOp::Join, nullptr, m.playerProps.get());
    }

    // Guessing a room's password is slowed for the connection that guesses: after a few
    // wrong ones in a minute each next try must wait longer, and enough failed tries close
    // the connection. True when the password is right; else the try was answered.
    bool passwordTry(Conn& c, const Room& r, std::string_view password) {
        // Forgets tries from 60 seconds ago or more. Each record notes whether a password was
        // actually compared, so wrongPasswords drops only for those and stays equal to the number
        // of compared failures still in the window.
        while (!c.failedTries.empty() && now - c.failedTries.front().first >= 60000) {
            c.wrongPasswords -= c.failedTries.front().second ? 1 : 0;
            c.failedTries.pop_front();
        }
        // A try made before the delay has run out is turned away without comparing, even if the
        // password is right, so its answer reveals nothing. It still counts towards
        // passwordCloseAfter, though not towards wrongPasswords, and so does not lengthen the
        // delay.
        const bool early = now < c.nextTryMs;
        if (!early && password == r.password) return true;
        c.failedTries.emplace_back(now, !early);
        if (c.failedTries.size() >= config.passwordCloseAfter) {
            ++stats.passwordDisconnects;
            refuse(c, ErrorCode::TooManyTries, "too many wrong room passwords",
                   CloseReason::Refused);
            return false;
        }
        if (early) {
            ++stats.slowedPasswordTries;
            joinFailed(c, JoinOp::Join, ErrorCode::TooManyTries,
                       "too many wrong passwords: try again in " +
                           std::to_string(c.nextTryMs - now) + " ms");
            return false;
        }
        ++stats.wrongPasswords;
        // The delay doubles with each wrong password from the threshold on. With passwordSlowAfter
        // at 3 and passwordDelayMs at 1000, the third costs 1000 ms, the fourth 2000, the fifth
        // 4000, up to 30000. The exponent stops at 16 and the shift is done in 64 bits, so it
        // cannot overflow before the cap applies.
        if (++c.wrongPasswords >= config.passwordSlowAfter) {
            const std::uint32_t doublings =
                std::min<std::uint32_t>(c.wrongPasswords - config.passwordSlowAfter, 16);
            c.nextTryMs = now + std::min<std::uint64_t>(
                                    std::uint64_t(config.passwordDelayMs) << doublings, 30000);
        }
        joinFailed(c, JoinOp::Join, ErrorCode::WrongPassword,
                   "wrong or missing password for room '" + r.name + "'");
        return false;
    }

    // Picks the oldest room that fits, preferring this node and turning to the cluster view only
    // when nothing here does. Filling old rooms first keeps players together. Hidden rooms, rooms
    // with a password and rooms with nobody active are passed over.
    void onJoinRandom(Conn& c, const msg::JoinRandom& m) {
        const std::uint64_t maxPlayers = m.maxPlayers;
        if (c.room)
            return joinFailed(c, JoinOp::Random, ErrorCode::AlreadyInRoom, "already in a room");
        if (m.expected.tooLarge())
            return joinFailed(c, JoinOp::Random, ErrorCode::PropertiesTooLarge,
                              tooLarge("the expected"));
        Room* best = nullptr;
        for (auto& [_, rp] : c.shard->rooms) {
            Room& r = *rp;
            std::string why;
            if (!r.visible || !r.password.empty() || r.activeCount() == 0 ||
                canEnter(r, c, "", why))
                continue;
            if (maxPlayers != 0 && r.maxPlayers != maxPlayers) continue;
            bool fits = true;
            // An expected property matches only if the room publishes that key to the lobby, so
            // this search cannot be used to probe values the room keeps to itself. A capacity of 0
            // in the request means any.
            for (const auto& [k, v] : m.expected.get()) {
                auto* have = contains(r.lobbyKeys, k) ? find(r.props, k) : nullptr;
                if (!have || !(*have == v)) fits = false;
            }
            if (fits && (!best || r.order < best->order)) best = &r;
        }
        if (!best && cluster) {
            // None here: the oldest fitting room of another node.
            const ClusterRoom* found = nullptr;
            // The same choice made from the snapshot data. Capacity is judged by active players
            // here, as kept seats are not part of it, so the other node may still refuse the join.
            // Its lobbyProps hold published keys already and need no further filter. Age is
            // compared by createdMs, since `order` has meaning within one node only.
            for (const auto& [name, r] : c.shard->remote) {
                if (!r->listed() || r->hasPassword ||
                    (r->maxPlayers != 0 && r->players >= r->maxPlayers) ||
                    (maxPlayers != 0 && r->maxPlayers != maxPlayers))
                    continue;
                bool fits = true;
                for (const auto& [k, v] : m.expected.get()) {
                    auto* have = find(r->lobbyProps, k);
                    if (!have || !(*have == v)) fits = false;
                }
                if (fits && (!found || r->createdMs < found->createdMs)) found = r;
            }
            if (found) return redirect(c, JoinOp::Random, found->node, found->name);
        }
        if (!best)
            return joinFailed(c, JoinOp::Random, ErrorCode::NoMatchFound, "no open room fits");
        enterRoom(c, *best, JoinOp::Random, nullptr, {});
    }

    // Hands the role to the first active actor the room's list yields. leaveRoom calls this once
    // the old master is erased or inactive, so the old one is not picked again. With nobody active
    // the role falls to kNoActor, no message is sent, and enterRoom gives it to the next one in.
    void switchMaster(Room& r, ActorNumber old) {
        ActorNumber next = kNoActor;
        for (auto& [n, a] : r.actors)
            if (!a.inactive) {
                next = n;
                break;
            }
        r.master = next;
        if (next != kNoActor) {
            put(msg::MasterChanged{.newMaster = next, .oldMaster = old});
            sendToRoom(r, kNoActor);
        }
    }

    // Removes the object together with its cache entry and the calls buffered on its view, whoever
    // sent them; left behind, those calls would be replayed to newcomers for an object they never
    // receive. `except` is for a client that knows already.
    void destroyObject(Room& r, ViewId id, ActorNumber by, bool wasMaster, ActorNumber except) {
        r.objects.erase(id);
        // The reference to the entry is const and the id was passed by value, so callers may hand
        // in an id read from the object that was erased just above.
        uncache(r, [&](const CacheEntry& e) {
            return (e.kind == CacheKind::Object || e.kind == CacheKind::Rpc) && e.view == id;
        });
        put(msg::Destroyed{.viewId = id, .stamp = {by, serverTime(), wasMaster}});
        sendToRoom(r, except);
    }

    // Ids below kViewIdsPerActor belong to no actor, since actor numbers start above zero and an
    // actor's ids begin at its number times that constant. An object already destroyed counts as
    // not belonging to the room.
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
        // Copied because the log line below is written after the actor may have been erased.
        std::string nick = a.nickname;
        if (c) {
            c->room = nullptr;
            c->actor = kNoActor;
        }
        bool wasMaster = r.master == number;
        // A kept seat retains its number, properties, token, objects and cached entries. Setting
        // `conn` to 0 makes sendTo skip it until enterRoom fills it again.
        if (inactive && r.playerTtlMs > 0) {
            a.inactive = true;
            a.conn = 0;
            a.inactiveSinceMs = now;
            put(msg::PlayerLeft{.actor = number, .inactive = true});
            sendToRoom(r, number);
        } else {
            if (r.cleanupOnLeave) {
                // Runs before the leaver's objects are destroyed, because isRoomView looks them
                // up. Events cached as global and calls on views that belong to the room outlive
                // their sender; the rest of its events and calls go. Object entries are left to
                // destroyObject below.
                uncache(r, [&](const CacheEntry& e) {
                    if (e.sender != number) return false;
                    if (e.kind == CacheKind::Event) return !e.global;
                    if (e.kind == CacheKind::Rpc) return !isRoomView(r, e.view);
                    return false;
                });
                // The ids are gathered first because destroyObject erases from the map being
                // walked. Sorting makes the Destroyed messages go out in rising id order, whatever
                // order the map has.
                std::vector<ViewId> owned;
                for (auto& [id, o] : r.objects)
                    if (!o.roomObject && o.owner == number) owned.push_back(id);
                std::sort(owned.begin(), owned.end());
                for (auto id : owned) destroyObject(r, id, number, wasMaster, number);
            }
            r.actors.erase(it);
            put(msg::PlayerLeft{.actor = number, .inactive = false});
            sendToRoom(r, number);
        }
        // After the seat has been erased or marked inactive, so the search for a successor passes
        // over the leaver, and after PlayerLeft, so clients learn of the departure before the new
        // master.
        if (wasMaster) switchMaster(r, number);
        if (c && tellLeaver) {
            put(msg::LeftRoom{});
            sendTo(c->id);
        }
        log("'" + nick + "' left room '" + r.name + "'" +
            (inactive && r.playerTtlMs > 0 ? " (seat kept)" : ""));
        markDirty(r);
        if (r.activeCount() == 0) {
            // Starts the empty-room countdown once and does not restart it when a kept seat
            // expires later. A time of 0 would read as "not empty", so 1 stands in for it.
            if (r.emptySinceMs == 0) r.emptySinceMs = now ? now : 1;
            maybeRemoveRoom(r);
        }
    }

    // Deletes an empty room when no seats are kept and its own lifetime has passed. Emptied at
    // 10000 with a lifetime of 5000, it stays at 14999 and goes at 15000. With a lifetime of 0 it
    // goes at once. Called when the last player leaves and again from expireSeats on later ticks.
    void maybeRemoveRoom(Room& r) {
        if (r.activeCount() > 0) return;
        bool seatsLeft = !r.actors.empty();
        if (seatsLeft || (r.emptyRoomTtlMs > 0 && now - r.emptySinceMs < r.emptyRoomTtlMs)) return;
        // Shard and name are copied out first, since both are needed around the erase that
        // destroys the room.
        Shard& shard = *r.shard;
        std::string name = r.name;
        log("room '" + name + "' removed");
        if (cluster) cluster->releaseRoomName(shard.appVersion, shard.region, name);
        // Entries still cached vanish with the room without passing through uncache, so their
        // bytes are taken off the server-wide total here.
        cacheBytes -= r.cacheBytes;
        // Only a room the lobby was shown is taken back: a hidden room's name stays unknown.
        if (r.listed)
            shard.dirtyRooms.insert(name);
        else
            shard.dirtyRooms.erase(name);
        shard.rooms.erase(name);
    }

    // The new master must be an active actor of the room. The answer to all is the same
    // MasterChanged that follows a master's departure, here sent to the two involved as well.
    void onSetMaster(Conn& c, Room& r, const msg::SetMaster& m, Delivery) {
        auto it = r.actors.find(m.actor);
        if (c.actor != r.master || it == r.actors.end() || it->second.inactive) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::SetMaster, ErrorCode::MasterOnly,
                             "only the master client picks a new master");
        }
        ActorNumber old = r.master;
        r.master = it->first;
        put(msg::MasterChanged{.newMaster = r.master, .oldMaster = old});
        sendToRoom(r, kNoActor);
    }

    // A master cannot kick itself. Kicking a kept seat works too: its connection is 0, so no
    // message is sent, no connection is found and leaveRoom gets null.
    void onKick(Conn& c, Room& r, const msg::Kick& m, Delivery) {
        auto it = r.actors.find(m.actor);
        if (c.actor != r.master || it == r.actors.end() || it->first == c.actor) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::Kick, ErrorCode::MasterOnly,
                             "only the master client kicks players");
        }
        ConnectionId kicked = it->second.conn;
        auto kc = conns.find(kicked);
        put(msg::Kicked{.by = c.actor});
        sendTo(kicked);
        log("'" + it->second.nickname + "' kicked from room '" + r.name + "' by '" + c.nickname +
            "'");
        // Passes `inactive` as false, so the seat and its rejoin token are gone and the player
        // cannot return to it. The client gets Kicked first and then LeftRoom. The number is
        // passed by value, which matters as leaveRoom erases the element the iterator points at.
        leaveRoom(kc == conns.end() ? nullptr : &kc->second, r, it->first, false, true);
    }

    // --- [props] ------------------------------------------------------------------------

    // Properties are bounded in keys and in the bytes of their keys and values as the wire
    // carries them: every join re-sends them all.
    std::size_t entryBytes(std::string_view key, const NetValue& value) {
        sizing.clear();
        WireWriter(sizing).str(key).value(value);
        return sizing.size();
    }

    std::size_t tableBytes(const NetTable& t) {
        std::size_t n = 0;
        for (const auto& [k, v] : t) n += entryBytes(k, v);
        return n;
    }

    // Whether `target` with `write` applied stays within the bounds.
    bool fitsAfter(const NetTable& target, const NetTable& write) {
        std::size_t keys = target.size();
        std::size_t bytes = tableBytes(target);
        for (const auto& [k, v] : write) {
            // The old entry's bytes come off in either case, replaced or deleted; the new ones are
            // added below unless the value is null. The subtraction cannot go below zero because
            // the entry is part of the sum.
            if (const NetValue* have = find(target, k)) {
                bytes -= entryBytes(k, *have);
                keys -= v.isNull() ? 1 : 0;
            } else {
                keys += v.isNull() ? 0 : 1;
            }
            if (!v.isNull()) bytes += entryBytes(k, v);
        }
        return keys <= config.maxPropertyKeys && bytes <= config.maxPropertyBytes;
    }

    bool fits(const NetTable& t) { return fitsAfter({}, t); }

    std::string tooLarge(std::string_view whose) const {
        return std::string(whose) + " properties would hold more than " +
               std::to_string(config.maxPropertyKeys) + " keys or " +
               std::to_string(config.maxPropertyBytes) + " bytes";
    }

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

    // Besides the reason, the client gets the current values of the keys it tried to write, with
    // null for those not set, so it can put its own copy right. The room's properties are marked
    // by kNoActor in `actor`.
    void refuseWrite(Conn& c, const NetTable& target, const NetTable& props, ActorNumber actor,
                     ErrorCode code, const std::string& message) {
        ++stats.refusedWrites;
        NetTable current;
        for (const auto& [k, _] : props) {
            auto* have = find(target, k);
            current.insert_or_assign(k, have ? *have : NetValue());
        }
        put(msg::WriteRefused{
            .actor = actor, .code = code, .message = message, .current = current});
        sendTo(c.id);
    }

    // Three gates in order: master-only keys, size, then the expected values inside writeProps.
    // One forbidden key refuses the whole write. The writer receives the change like everyone
    // else, so all clients apply room changes in the server's order.
    void onSetRoomProps(Conn& c, Room& r, const msg::SetRoomProps& m, Delivery) {
        const NetTable& props = m.props.get();
        const NetTable* expected = m.expected.isNil() ? nullptr : &m.expected.get();
        bool isMaster = c.actor == r.master;
        if (!isMaster)
            for (const auto& [k, _] : props)
                if (contains(r.masterOnlyKeys, k))
                    return refuseWrite(c, r.props, props, kNoActor, ErrorCode::MasterOnly,
                                       "only the master client writes '" + k + "'");
        if (m.props.tooLarge() || m.expected.tooLarge() || !fitsAfter(r.props, props))
            return refuseWrite(c, r.props, props, kNoActor, ErrorCode::PropertiesTooLarge,
                               tooLarge("the room's"));
        if (!writeProps(c, r.props, props, expected, kNoActor)) return;
        put(msg::RoomProps{.changed = props, .stamp = stamp(c, isMaster)});
        sendToRoom(r, kNoActor);
        // Only keys shown in the lobby warrant a new list entry; other writes leave the lobby
        // undisturbed.
        for (const auto& [k, _] : props)
            if (contains(r.lobbyKeys, k)) {
                markDirty(r);
                break;
            }
    }

    // A player writes its own table only, and even the master may not write another's. An actor
    // number the room does not have is dropped without an answer, as there is no table whose
    // values could be returned.
    void onSetPlayerProps(Conn& c, Room& r, const msg::SetPlayerProps& m, Delivery) {
        const NetTable& props = m.props.get();
        const NetTable* expected = m.expected.isNil() ? nullptr : &m.expected.get();
        auto it = r.actors.find(m.actor);
        if (it == r.actors.end()) return drop(DropReason::NotAllowed);
        if (it->first != c.actor)
            return refuseWrite(c, it->second.props, props, it->first, ErrorCode::NotOwnProperties,
                               "a client sets only its own player properties");
        if (m.props.tooLarge() || m.expected.tooLarge() || !fitsAfter(it->second.props, props))
            return refuseWrite(c, it->second.props, props, it->first, ErrorCode::PropertiesTooLarge,
                               tooLarge("a player's"));
        if (!writeProps(c, it->second.props, props, expected, it->first)) return;
        put(msg::PlayerProps{
            .actor = c.actor, .changed = props, .stamp = stamp(c, c.actor == r.master)});
        sendToRoom(r, kNoActor);
    }

    // The master changes capacity, open and visible in one message, and fields it leaves out keep
    // their value. A capacity outside 0 to 255 or above the server's limit is ignored, not
    // refused; the broadcast carries the values in force, so the sender sees what took effect.
    // Lowering the capacity below the present number removes nobody, it only stops new entries.
    void onSetRoomState(Conn& c, Room& r, const msg::SetRoomState& m, Delivery) {
        if (m.state.tooLarge()) return drop(DropReason::Malformed);
        const NetTable& state = m.state.get();
        if (c.actor != r.master) {
            ++stats.refusedWrites;
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::SetRoomState, ErrorCode::MasterOnly,
                             "only the master client changes capacity, open and visible");
        }
        if (auto* v = find(state, "maxPlayers")) {
            auto n = v->asLong(-1);
            if (n >= 0 && n <= 255 &&
                (config.maxPlayersPerRoom == 0 || n <= config.maxPlayersPerRoom))
                r.maxPlayers = static_cast<std::uint8_t>(n);
        }
        if (auto* v = find(state, "open")) r.open = v->asBool(r.open);
        if (auto* v = find(state, "visible")) r.visible = v->asBool(r.visible);
        put(msg::RoomState{.maxPlayers = r.maxPlayers,
                           .open = r.open,
                           .visible = r.visible,
                           .sender = c.actor,
                           .time = serverTime()});
        sendToRoom(r, kNoActor);
        markDirty(r);
    }

    // --- [relay] ------------------------------------------------------------------------

    // The cache for late joiners is shared out: what a master caches (its room objects,
    // its calls on scene views, its events) counts in the master's share, anything from
    // another player in that player's own, of the room's bounds divided by its capacity.
    // So no player's entries ever crowd out another's. A full share refuses its sender
    // only; the bytes of all rooms together are bounded as well.
    bool cacheAdmits(Room& r, Conn& c, bool asMaster, std::size_t cost, MsgType op) {
        const auto it = r.cacheUse.find(asMaster ? kNoActor : c.actor);
        const CacheUse use = it == r.cacheUse.end() ? CacheUse{} : it->second;
        // A player's share is the room's bound divided by its capacity, and the master's pool is
        // held against the undivided bound. With 1000 entries and a capacity of 10, a player stops
        // at 100 and the master's pool at 1000. A room without a capacity is divided by 64.
        const std::size_t shares = asMaster ? 1 : (r.maxPlayers ? r.maxPlayers : 64);
        if (use.entries >= config.maxCacheEntriesPerRoom / shares) {
            drop(DropReason::CacheFull);
            opRefused(c, op, ErrorCode::NotAllowed,
                      asMaster
                          ? "the room's cache for late joiners is full"
                          : "this player's share of the room's cache for late joiners is full");
            return false;
        }
        if (use.bytes + cost > config.maxCacheBytesPerRoom / shares ||
            cacheBytes + cost > config.maxCacheBytesTotal) {
            drop(DropReason::CacheBytes);
            opRefused(c, op, ErrorCode::CacheBytesFull,
                      use.bytes + cost > config.maxCacheBytesPerRoom / shares
                          ? "the room's cache for late joiners holds no more bytes from this player"
                          : "the server's cache for late joiners holds no more bytes");
            return false;
        }
        return true;
    }

    // Counts the record itself as well as its variable parts, so many tiny entries cannot pass as
    // nearly free. The callers of cacheAdmits add up the same parts beforehand.
    static std::size_t costOf(const CacheEntry& e) {
        return sizeof(CacheEntry) + e.bytes.size() + e.method.size();
    }

    // Books the entry in its pool, in the room and in the server total. Pool and cost are stored
    // in the entry so that uncache later takes off exactly what was added, even if the master has
    // changed since. `extra` covers an object's data, which is kept in r.objects. Call cacheAdmits
    // first; nothing is limited here.
    void cache(Room& r, CacheEntry e, std::size_t extra = 0) {
        e.pool = e.wasMaster ? kNoActor : e.sender;
        e.cost = costOf(e) + extra;
        CacheUse& use = r.cacheUse[e.pool];
        ++use.entries;
        use.bytes += e.cost;
        r.cacheBytes += e.cost;
        cacheBytes += e.cost;
        r.cache.push_back(std::move(e));
    }

    template <class Pred>
    void uncache(Room& r, Pred pred) {
        // The single way to remove entries from a living room, so that the three byte counts stay
        // in step with the list. The order of the remaining entries is kept, which the replay
        // relies on.
        std::erase_if(r.cache, [&](const CacheEntry& e) {
            if (!pred(e)) return false;
            auto use = r.cacheUse.find(e.pool);
            if (--use->second.entries == 0)
                r.cacheUse.erase(use);  // players come and go: keep only shares in use
            else
                use->second.bytes -= e.cost;
            r.cacheBytes -= e.cost;
            cacheBytes -= e.cost;
            return true;
        });
    }

    // Relays an event and, if asked, caches it for those who join later. A refused cache entry
    // does not stop the live delivery: the sender gets the refusal and the players present still
    // get the event.
    void onRaiseEvent(Conn& c, Room& r, const msg::RaiseEvent& m, Delivery d) {
        const auto cacheMode = m.caching;
        bool wasMaster = c.actor == r.master;
        const std::uint8_t eventCode = m.code;
        if (cacheMode == EventCaching::RemoveFromRoomCache) {
            // A removal request ends here and nothing is relayed. Code 0 matches any event code. A
            // client removes its own entries, while global ones yield to the current master,
            // whoever cached them.
            uncache(r, [&](const CacheEntry& e) {
                return e.kind == CacheKind::Event && (eventCode == 0 || e.code == eventCode) &&
                       (e.global ? wasMaster : e.sender == c.actor);
            });
            return;
        }
        if (cacheMode != EventCaching::DoNotCache &&
            cacheAdmits(r, c, wasMaster, sizeof(CacheEntry) + m.payload.size(),
                        MsgType::RaiseEvent)) {
            CacheEntry e;
            e.kind = CacheKind::Event;
            e.sender = c.actor;
            e.time = serverTime();
            e.wasMaster = wasMaster;
            e.global = cacheMode == EventCaching::AddToRoomCacheGlobal;
            e.code = eventCode;
            e.bytes.assign(m.payload.begin(), m.payload.end());
            cache(r, std::move(e));
        }
        put(msg::EventMsg{.code = eventCode,
                          .payload = m.payload,
                          .stamp = stamp(c, wasMaster),
                          .replayed = std::nullopt});
        std::uint64_t delivered = 0;
        switch (m.receivers) {
            case ReceiverGroup::Others:
            case ReceiverGroup::All: {
                ActorNumber except = m.receivers == ReceiverGroup::Others ? c.actor : kNoActor;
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
                // One pass, whatever the list: a number is looked at once per event (its
                // mark says it was named already), numbers no actor of the room ever had
                // cost nothing, and the walk ends once every active actor has its copy.
                const std::uint64_t mark = ++deliveryMark;
                auto& marks = r.deliveryMarks;
                if (marks.size() < static_cast<std::size_t>(r.nextActor)) marks.resize(r.nextActor);
                const std::size_t active = r.activeCount();
                for (std::size_t k = 0; k < m.actors.size() && delivered < active; ++k) {
                    const ActorNumber t = m.actors[k];
                    // The range test comes before the lookup in marks, which has slots for 0 up to
                    // nextActor - 1. For the list 2, 2, 9 in a room whose next number is 4, the
                    // first 2 is sent, the second is already marked and 9 is out of range.
                    if (t < 1 || t >= r.nextActor || marks[t] == mark) continue;
                    marks[t] = mark;
                    auto it = r.actors.find(t);
                    if (it == r.actors.end() || it->second.inactive) continue;
                    sendTo(it->second.conn, d);
                    ++delivered;
                }
                break;
            }
        }
        // Counts copies handed out, not events: one event to five players adds 5.
        stats.eventsRelayed += delivered;
    }

    // An object lives in two places, its data in r.objects and a cache entry that places it in the
    // replay order. Both are added here and removed together in destroyObject. As an object that
    // latecomers would never see is of no use, a full cache refuses the whole request, unlike an
    // event or a call.
    void onInstantiate(Conn& c, Room& r, const msg::Instantiate& m, Delivery) {
        bool wasMaster = c.actor == r.master;
        const ViewId view = m.viewId;
        // A client picks ids from its own block and never the first of it. If a block held 1000
        // ids, actor 3 could use 3001 to 3999 and 3000 would be refused. An id in use is refused,
        // and only the master makes room objects, still with an id from its own block.
        if (view / kViewIdsPerActor != c.actor || view % kViewIdsPerActor == 0 ||
            r.objects.count(view) || (m.roomObject && !wasMaster)) {
            drop(DropReason::NotAllowed);
            return opRefused(c, MsgType::Instantiate, ErrorCode::NotAllowed,
                             "view id " + std::to_string(view) + " is not free for this client");
        }
        const std::size_t objectCost = sizeof(Object) + m.templateName.size() + m.data.size();
        if (!cacheAdmits(r, c, wasMaster, sizeof(CacheEntry) + objectCost, MsgType::Instantiate))
            return;
        Object o;
        o.id = view;
        o.templateName = m.templateName;
        o.position = m.position;
        o.rotation = m.rotation;
        o.data.assign(m.data.begin(), m.data.end());
        // A room object has no owner, so it is not destroyed when its creator leaves, and the
        // rights over it go with the master role. The creator is recorded all the same.
        o.owner = m.roomObject ? kNoActor : c.actor;
        o.creator = c.actor;
        o.roomObject = m.roomObject;
        o.createdAt = serverTime();
        o.wasMaster = wasMaster;
        CacheEntry e;
        e.kind = CacheKind::Object;
        e.sender = c.actor;
        e.wasMaster = wasMaster;
        e.view = view;
        cache(r, std::move(e), objectCost);
        // Written from the stored object, because `o` has been moved from.
        auto& stored = r.objects.emplace(view, std::move(o)).first->second;
        writeInstantiated(stored);
        // The creator hears back too: its copy learns the server's creation time.
        sendToRoom(r, kNoActor);
    }

    // Room objects are the master's to destroy, others their owner's. The master may also clear up
    // after an owner whose seat is gone; a kept inactive seat still counts as present and protects
    // its objects. The sender is not told back, so it has to remove its own copy.
    void onDestroy(Conn& c, Room& r, const msg::Destroy& m, Delivery) {
        auto it = r.objects.find(m.viewId);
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

    // Buffers the call where its target says so, then relays it. As with events, a refused cache
    // entry does not stop the live call.
    void onRpc(Conn& c, Room& r, const msg::Rpc& m, Delivery d) {
        const RpcTarget t = m.target;
        bool wasMaster = c.actor == r.master;
        if (isBuffered(t) &&
            cacheAdmits(r, c, wasMaster, sizeof(CacheEntry) + m.method.size() + m.args.size(),
                        MsgType::Rpc)) {
            CacheEntry e;
            e.kind = CacheKind::Rpc;
            e.sender = c.actor;
            e.time = serverTime();
            e.wasMaster = wasMaster;
            e.view = m.viewId;
            e.target = t;
            e.method = m.method;
            e.bytes.assign(m.args.begin(), m.args.end());
            cache(r, std::move(e));
        }
        put(msg::RpcMsg{.viewId = m.viewId,
                        .method = m.method,
                        .args = m.args,
                        .stamp = stamp(c, wasMaster),
                        .replayed = std::nullopt});
        switch (t) {
            case RpcTarget::All:
            case RpcTarget::Others:
            case RpcTarget::AllBuffered:
            // For all four of these the sender is left out of the relay, including the two All
            // variants; what sets them apart is buffering and the replay rule for OthersBuffered.
            // The ViaServer variants below send the call back to its sender too, so it sees the
            // same order as the others.
            case RpcTarget::OthersBuffered:
                sendToRoom(r, c.actor, d);
                break;
            case RpcTarget::AllViaServer:
            case RpcTarget::AllBufferedViaServer:
                sendToRoom(r, kNoActor, d);
                break;
            case RpcTarget::MasterClient:
            case RpcTarget::Player: {
                ActorNumber to = t == RpcTarget::MasterClient ? r.master : m.targetActor;
                // A missing or inactive receiver means the call goes nowhere and the sender is not
                // told.
                if (auto it = r.actors.find(to); it != r.actors.end() && !it->second.inactive)
                    sendTo(it->second.conn, d);
                break;
            }
        }
    }

    // Takes the buffered calls on one view out of the cache, whoever made them. Scene ids are not
    // in r.objects and room objects have no owner, so for these the master alone passes the test.
    // Players already in the room notice nothing.
    void onRemoveRpcs(Conn& c, Room& r, const msg::RemoveRpcs& m, Delivery) {
        const ViewId id = m.viewId;
        auto it = r.objects.find(id);
        bool owner = it != r.objects.end() && !it->second.roomObject && it->second.owner == c.actor;
        if (!owner && c.actor != r.master) {
            drop(DropReason::NotAllowed);
            return opRefused(
                c, MsgType::RemoveRpcs, ErrorCode::NotAllowed,
                "only the view's owner or the master client removes its buffered calls");
        }
        uncache(r, [&](const CacheEntry& e) { return e.kind == CacheKind::Rpc && e.view == id; });
    }

    // Filters a batch entry by entry, so one view the sender does not control costs that entry and
    // not the batch. However many entries fall out, one drop is counted. If none is left, nothing
    // is sent. Streams are not cached.
    void onStream(Conn& c, Room& r, const msg::Stream& m, Delivery d) {
        bool isMaster = c.actor == r.master;
        streamScratch.clear();
        for (const auto& e : m.entries)
            if (canStream(r, e.viewId, c.actor, isMaster)) streamScratch.push_back(e);
        if (streamScratch.size() < m.entries.size()) drop(DropReason::NotAllowed);
        if (streamScratch.empty()) return;
        put(msg::StreamMsg{
            .sender = c.actor, .seq = m.seq, .time = serverTime(), .entries = {streamScratch}});
        sendToRoom(r, c.actor, d);
    }

    // The master drives scene views and room objects, and an owner drives its own objects. An id
    // above the scene range with no object behind it is refused, which covers updates still under
    // way when an object is destroyed.
    bool canStream(const Room& r, ViewId view, ActorNumber sender, bool isMaster) const {
        if (view < kViewIdsPerActor) return isMaster;
        auto it = r.objects.find(view);
        if (it == r.objects.end()) return false;
        return it->second.roomObject ? isMaster : it->second.owner == sender;
    }

    // --- friends, ping, nickname ----------------------------------------------------------

    void onFindFriends(Conn& c, const msg::FindFriends& m) {
        friendScratch.clear();
        for (std::size_t k = 0; k < m.userIds.size(); ++k) {
            const std::string_view id = m.userIds[k];
            const Conn* found = nullptr;
            if (auto it = byUserId.find(std::string(id)); it != byUserId.end())
                for (auto cid : it->second) {
                    const Conn& other = conns.at(cid);
                    if (other.appVersion != c.appVersion) continue;
                    // Where several connections share the user id, one that is in a room wins over
                    // one that is not.
                    if (!found || (other.room && !found->room)) found = &other;
                }
            bool inRoom = found && found->room && found->shard == c.shard;
            std::string_view room = inRoom ? std::string_view(found->room->name) : "";
            bool online = found != nullptr;
            if (!found && cluster) {
                // On another node of the cluster.
                if (auto it = view.players.find(std::string(id));
                    it != view.players.end() && it->second.appVersion == c.appVersion) {
                    online = true;
                    inRoom = !it->second.room.empty() && it->second.region == c.region;
                    if (inRoom) room = it->second.room;
                }
            }
            friendScratch.push_back(
                msg::FriendEntry{.userId = id, .online = online, .inRoom = inRoom, .room = room});
        }
        put(msg::FriendList{.entries = {friendScratch}});
        sendTo(c.id);
    }

    void onPing(Conn& c, const msg::Ping& m) {
        put(msg::Pong{.clientTime = m.clientTime, .serverTime = serverTime()});
        sendTo(c.id);
    }

    // Barred inside a room because the seat holds its own copy of the nickname, taken on entry. A
    // ticket holder keeps the ticket's name. A guest's wish goes through the same marking as in
    // its hello. Success is not answered; only refusals are.
    void onSetNickname(Conn& c, const msg::SetNickname& m) {
        if (c.room)
            return opRefused(c, MsgType::SetNickname, ErrorCode::AlreadyInRoom,
                             "the nickname changes only outside a room");
        if (config.ticketKey && !c.guest)
            return opRefused(c, MsgType::SetNickname, ErrorCode::NotAllowed,
                             "the nickname is the one of the room ticket");
        if (identity::hasForbiddenNicknameCharacter(m.nickname))
            return opRefused(
                c, MsgType::SetNickname, ErrorCode::NotAllowed,
                "a nickname may not hold " + std::string(identity::kForbiddenNicknameCharacters));
        std::string next = c.guest ? guestNickname(m.nickname, c.userId) : std::string(m.nickname);
        if (!mayCarryNickname(c, next))
            return opRefused(c, MsgType::SetNickname, ErrorCode::NicknameReserved,
                             "the nickname '" + next + "' is reserved for staff");
        c.nickname = std::move(next);
    }

    // A request to stay inactive is honoured only if the room keeps seats; with a player lifetime
    // of 0 it is an ordinary departure.
    void onLeaveRoom(Conn& c, Room& r, const msg::LeaveRoom& m, Delivery) {
        leaveRoom(&c, r, c.actor, m.becomeInactive.value_or(false), true);
    }

    // --- dispatch ---------------------------------------------------------------------

    // One entry per message type a client may send: decode into the type's reused record,
    // then hand it to its handler. Room operations are refused outside a room.
    struct Route {
        void (*handle)(Impl&, Conn&, Delivery) = nullptr;
        bool inRoom = false;
        bool relayed = false;  // passed on to the room: within the connection's relay rate
    };
    // Indexed by the message's type byte, so 256 slots cover any value a client may send. Types
    // nobody registered keep a null handler, which receive drops as malformed.
    std::array<Route, 256> routes{};

    template <class R, auto Handler>
    static void lobbyOp(Impl& s, Conn& c, Delivery) {
        R& m = std::get<R>(s.inbox);
        if (!s.in.decode(m)) return s.drop(DropReason::Malformed);
        (s.*Handler)(c, m);
    }
    template <class R, auto Handler>
    static void roomOp(Impl& s, Conn& c, Delivery d) {
        R& m = std::get<R>(s.inbox);
        if (!s.in.decode(m)) return s.drop(DropReason::Malformed);
        (s.*Handler)(c, *c.room, m, d);
    }
    template <class R, auto Handler>
    void lobby() {
        routes[static_cast<std::uint8_t>(R::kType)] = Route{&lobbyOp<R, Handler>, false};
    }
    template <class R, auto Handler>
    void room(bool relayed = false) {
        routes[static_cast<std::uint8_t>(R::kType)] = Route{&roomOp<R, Handler>, true, relayed};
    }

    // Registers the types a greeted client may send; a new message type needs a line here to be
    // handled at all. Events, calls and streams pass true and so count against the relay rate,
    // while the remaining room operations do not.
    void buildRoutes() {
        lobby<msg::JoinLobby, &Impl::onJoinLobby>();
        lobby<msg::LeaveLobby, &Impl::onLeaveLobby>();
        lobby<msg::CreateRoom, &Impl::onCreateRoom>();
        lobby<msg::JoinRoom, &Impl::onJoinRoom>();
        lobby<msg::JoinRandom, &Impl::onJoinRandom>();
        lobby<msg::FindFriends, &Impl::onFindFriends>();
        lobby<msg::Ping, &Impl::onPing>();
        lobby<msg::SetNickname, &Impl::onSetNickname>();
        room<msg::LeaveRoom, &Impl::onLeaveRoom>();
        room<msg::SetRoomProps, &Impl::onSetRoomProps>();
        room<msg::SetPlayerProps, &Impl::onSetPlayerProps>();
        room<msg::SetRoomState, &Impl::onSetRoomState>();
        room<msg::SetMaster, &Impl::onSetMaster>();
        room<msg::Kick, &Impl::onKick>();
        room<msg::RaiseEvent, &Impl::onRaiseEvent>(true);
        room<msg::Instantiate, &Impl::onInstantiate>();
        room<msg::Destroy, &Impl::onDestroy>();
        room<msg::Rpc, &Impl::onRpc>(true);
        room<msg::RemoveRpcs, &Impl::onRemoveRpcs>();
        room<msg::Stream, &Impl::onStream>(true);
    }

    // A bucket per connection, refilled at the relay rate and holding a second's worth:
    // whatever it relays beyond that is dropped, so one client cannot take a room's share.
    bool withinRelayRate(Conn& c, std::size_t bytes) {
        if (config.maxRelayBytesPerSecond == 0) return true;
        const double rate = static_cast<double>(config.maxRelayBytesPerSecond);
        // A negative allowance marks a connection that has not relayed anything yet; it starts
        // with a full second's worth. After that the bucket grows with the time passed: at 100000
        // bytes per second, 250 ms add 25000, and the total never exceeds 100000.
        if (c.relayAllowance < 0) {
            c.relayAllowance = rate;
        } else if (now > c.relayRefilledMs) {
            c.relayAllowance =
                std::min(rate, c.relayAllowance +
                                   static_cast<double>(now - c.relayRefilledMs) * rate / 1000);
        }
        c.relayRefilledMs = now;
        // A refused message takes nothing from the bucket, so a smaller one right after it may
        // still pass. A message larger than one second's worth can never pass.
        if (c.relayAllowance < static_cast<double>(bytes)) return false;
        c.relayAllowance -= static_cast<double>(bytes);
        return true;
    }

    // Runs the tests from cheapest to dearest, and each message that fails is counted under one
    // reason. Traffic is counted before any test, so even dropped messages and those to a closing
    // connection appear in messagesIn and bytesIn.
    void receive(Conn& c, std::span<const std::uint8_t> bytes, Delivery d) {
        ++stats.messagesIn;
        stats.bytesIn += bytes.size();
        if (c.closed) return;
        if (bytes.size() > config.maxMessageBytes) return drop(DropReason::Oversized);
        // The opened message refers to the shared reader `in`, which the handlers decode from
        // later, so a message has to be dealt with fully before the next one is opened.
        if (!in.open(bytes, limits)) return drop(DropReason::Malformed);
        if (!c.hello) {
            // A fresh connection's bytes are checked whole first: garbage is dropped unanswered.
            if (!isWellFormed(bytes, limits.maxDepth)) return drop(DropReason::Malformed);
            if (in.type() != static_cast<std::uint8_t>(MsgType::Hello)) {
                drop(DropReason::BeforeHello);
                return refuse(c, ErrorCode::BadHello, "the first message must be hello",
                              CloseReason::Malformed);
            }
            return onHello(c);
        }
        const Route& route = routes[in.type()];
        if (!route.handle) return drop(DropReason::Malformed);
        // The whole message is checked here just to name the drop correctly: a sound one sent
        // outside a room counts as NotInRoom, for example one still under way when its sender was
        // kicked, and garbage as Malformed.
        if (route.inRoom && !c.room)
            return drop(isWellFormed(bytes, limits.maxDepth) ? DropReason::NotInRoom
                                                             : DropReason::Malformed);
        if (route.relayed && !withinRelayRate(c, bytes.size()))
            return drop(DropReason::RateLimited);
        route.handle(*this, c, d);
    }

    // --- [timed] ----------------------------------------------------------------------

    void tick() {
        // Collected first and closed after the walk, so conns is not being iterated should closing
        // a connection lead back into onDisconnected.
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
            // A list of pointers is taken because expireSeats may erase its room from the map. It
            // removes no room but the one it is given, so the other pointers stay good.
            std::vector<Room*> rooms;
            for (auto& [name, r] : shard.rooms) rooms.push_back(r.get());
            for (Room* r : rooms) expireSeats(*r);
            // After the expiries, so rooms that vanished in this tick reach the lobby in the same
            // tick.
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
        // Copied out while the room surely exists, because after leaveRoom they are the only way
        // to ask whether it still does.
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
// Defined here and not in the header, because destroying the unique_ptr needs the complete Impl
// type.
ServerCore::~ServerCore() = default;

// Creates the record and starts the hello timeout; nothing is sent. The connection has no shard,
// user id or room until its hello is accepted. An earlier record with the same id would be
// replaced.
void ServerCore::onConnected(ConnectionId who, const std::string& address, std::uint64_t nowMs) {
    impl_->now = nowMs;
    Conn c;
    c.id = who;
    c.address = address;
    c.connectedAtMs = nowMs;
    impl_->conns[who] = std::move(c);
    ++impl_->stats.connections;
}

// The time is set before anything else, as stamps, password delays and the relay rate all read it.
// Bytes from a connection no longer known are ignored and not even counted.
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
    // Leaving comes first, while the record still has its room and actor number. The seat is kept
    // if the room has a player lifetime, so a dropped client can rejoin, and no LeftRoom is sent
    // as nobody is there to read it. The record is erased last, since `c` refers into it.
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

// Fills in the figures that are not kept as running counters by walking the shards at each call.
// It can write to them in a const method because constness stops at the impl_ pointer. The
// reference is to the live statistics, so its values move on as the core works.
const ServerStats& ServerCore::stats() const {
    auto& s = impl_->stats;
    s.cacheBytes = impl_->cacheBytes;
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

// Keeps a pointer, so the membership has to outlive its use by the core. User ids are claimed at
// hello, so this belongs before the first connection: clients greeted earlier stay unclaimed.
void ServerCore::joinCluster(ClusterMembership& membership) { impl_->cluster = &membership; }

void ServerCore::setClusterView(ClusterView view) { impl_->setView(std::move(view)); }

NodeSnapshot ServerCore::snapshot() const { return impl_->snapshot(); }

// True if any connection of that user sits in a room of that name. A client in a kept, inactive
// seat has no connection, so it counts as not in the room. The name alone is compared, without
// version or region.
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
