// Voice channel server core: joins, transmit state and the frame relay.
#include "platform/voice/voice_server.h"

#include <algorithm>
#include <chrono>

#include "platform/identity/room_ticket.h"
#include "platform/voice/voice_wire.h"

namespace voice {

using wire::Control;
using wire::Op;

// Runs the voice rooms: it admits connections to a room, tracks who is transmitting and copies
// their frames to the other members. onReceived() sends raw frames to relay() and decoded control
// messages to join(), leave() or setTransmit(), while drop() undoes everything a connection holds.
// members_ owns the connections and rooms_ owns the rooms; the two refer to each other by plain
// pointers, so leave() must run before either side is destroyed. Outgoing messages are built in
// the one shared buffer_, which must be sent before the next is encoded.
struct VoiceServer::Member {
    net::ConnectionId id = 0;
    std::string userId;  // fixed by the first accepted join
    Room* room = nullptr;
    // The key into rooms_, needed to erase the room when its last member leaves.
    std::string roomName;
    // Unique only within the current room.
    std::uint16_t memberId = 0;
    bool transmitting = false;
    std::uint64_t lastHeardMs = 0;
};

struct VoiceServer::Room {
    // Not owned. The pointers stay valid because members_ holds each Member in its own allocation.
    std::vector<Member*> members;
    std::uint16_t nextMemberId = 1;
};

VoiceServer::VoiceServer(net::ServerSender& sender, VoiceServerOptions options)
    : sender_(sender), options_(std::move(options)) {
    // Ticket checks need Unix seconds; a caller can supply its own clock instead.
    if (!options_.unixNow) {
        options_.unixNow = [] {
            using namespace std::chrono;
            return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        };
    }
}

// Defined here because the header only declares Member and Room, and destroying a unique_ptr needs
// the full type.
VoiceServer::~VoiceServer() = default;

std::size_t VoiceServer::membersIn(const std::string& room) const {
    auto it = rooms_.find(room);
    return it == rooms_.end() ? 0 : it->second->members.size();
}

bool VoiceServer::validName(const std::string& name) const {
    return !name.empty() && name.size() <= options_.maxNameBytes &&
           std::none_of(name.begin(), name.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
}

void VoiceServer::sendControl(net::ConnectionId to) {
    sender_.send(to, buffer_, net::Delivery::Reliable);
}

void VoiceServer::refuse(Member& m, std::uint8_t op, const std::string& reason) {
    Control c;
    c.op = Op::Refused;
    c.refusedOp = op;
    c.reason = reason;
    wire::encode(c, buffer_);
    sendControl(m.id);
}

void VoiceServer::onConnected(net::ConnectionId who, const std::string&, std::uint64_t nowMs) {
    auto m = std::make_unique<Member>();
    m->id = who;
    // The idle time runs from the connection, so a peer that stays silent from the start times out
    // too.
    m->lastHeardMs = nowMs;
    members_[who] = std::move(m);
}

void VoiceServer::onDisconnected(net::ConnectionId who, net::CloseReason reason, std::uint64_t) {
    // tick() drops a silent member before closing it, so a disconnect reported for that close
    // finds no member and is not counted twice.
    if (reason == net::CloseReason::TimedOut && members_.count(who)) ++stats_.timedOut;
    drop(who);
}

void VoiceServer::drop(net::ConnectionId who) {
    auto it = members_.find(who);
    if (it == members_.end()) return;
    // Must precede the erase, since the room still points at this member. Releasing the name in
    // users_ lets the same user connect again.
    leave(*it->second);
    if (!it->second->userId.empty()) users_.erase(it->second->userId);
    members_.erase(it);
}

void VoiceServer::onReceived(net::ConnectionId who, std::span<const std::uint8_t> bytes,
                             net::Delivery, std::uint64_t nowMs) {
    auto it = members_.find(who);
    if (it == members_.end()) return;
    Member& m = *it->second;
    // Counts before the message is checked, so even malformed bytes keep the connection from
    // idling out.
    m.lastHeardMs = nowMs;
    if (!bytes.empty() && bytes[0] == wire::kFrameFromClient) return relay(m, bytes.subspan(1));
    Control c;
    // Relies on the client's operations being numbered up to Ping; anything above is a message the
    // server itself sends. The sender is refused but stays connected.
    if (!wire::decode(bytes, c) ||
        static_cast<std::uint8_t>(c.op) > static_cast<std::uint8_t>(Op::Ping)) {
        ++stats_.malformed;
        return refuse(m, 0, "malformed message");
    }
    switch (c.op) {
        case Op::Join:
            return join(m, c.userId, c.room, c.ticket);
        case Op::Leave:
            return leave(m);
        case Op::Transmit:
            return setTransmit(m, c.flag);
        default:
            return;  // Ping
    }
}

void VoiceServer::relay(Member& m, std::span<const std::uint8_t> payload) {
    ++stats_.framesIn;
    if (!m.room) {
        ++stats_.droppedNotJoined;
        return;
    }
    if (!m.transmitting) {
        ++stats_.droppedNotTransmitting;
        return;
    }
    // With the default limit 512 bytes pass and 513 do not. An empty payload lands in the same
    // counter.
    if (payload.size() > options_.maxFrameBytes || payload.empty()) {
        ++stats_.droppedOversized;
        return;
    }
    buffer_.clear();
    buffer_.push_back(wire::kFrameToClient);
    // The sender's id comes from the server's own record, high byte first, so receivers need not
    // rely on anything the client said about itself.
    buffer_.push_back(static_cast<std::uint8_t>(m.memberId >> 8));
    buffer_.push_back(static_cast<std::uint8_t>(m.memberId));
    buffer_.insert(buffer_.end(), payload.begin(), payload.end());
    for (Member* other : m.room->members) {
        if (other == &m) continue;
        sender_.send(other->id, buffer_, net::Delivery::Unreliable);
        // Counts deliveries, not frames: one frame in a room of five adds four.
        ++stats_.framesRelayed;
    }
}

// Every check comes before the first change, so a refused join leaves the member in its old room
// and claims no name.
void VoiceServer::join(Member& m, const std::string& claimed, const std::string& roomName,
                       const std::string& ticket) {
    const auto op = static_cast<std::uint8_t>(Op::Join);
    auto refuseJoin = [&](const std::string& reason) {
        ++stats_.refusedJoins;
        refuse(m, op, reason);
    };
    std::string userId = m.userId;
    if (userId.empty()) {
        userId = claimed;
        if (options_.ticketKey) {
            // With a ticket key set but no ticket sent, the claimed name is ignored and a numbered
            // guest name takes its place, starting at "Guest-1".
            if (ticket.empty()) {
                userId = "Guest-" + std::to_string(++guestCounter_);
            } else {
                auto t =
                    identity::verifyRoomTicket(ticket, *options_.ticketKey, options_.unixNow());
                if (!t) return refuseJoin(std::string("ticket ") + t.reason());
                // An empty claim accepts whatever name the ticket carries; a different one is
                // refused.
                if (!claimed.empty() && claimed != t.record.nickname)
                    return refuseJoin("ticket is for another user");
                userId = t.record.nickname;
            }
        }
        if (!validName(userId)) return refuseJoin("invalid user id");
        // Tested only for a first join, as a connection with a settled identity would find its own
        // entry here.
        if (users_.count(userId)) return refuseJoin("user id already connected");
    }  // else: the connection's identity was settled by its first join
    if (!validName(roomName)) return refuseJoin("invalid room name");
    if (options_.mayJoin && !options_.mayJoin(userId, roomName))
        return refuseJoin("not in room " + roomName);
    auto roomIt = rooms_.find(roomName);
    if (roomIt != rooms_.end() && roomIt->second->members.size() >= options_.maxMembersPerRoom &&
        m.room != roomIt->second.get())
        return refuseJoin("voice channel full");

    if (m.room != nullptr && roomIt != rooms_.end() && m.room == roomIt->second.get()) {
        // Already there: answer with the room as it stands, without leaving and
        // rejoining in front of the others.
        Control again;
        again.op = Op::Joined;
        again.room = roomName;
        again.member = m.memberId;
        again.userId = m.userId;
        for (Member* o : m.room->members)
            if (o != &m) again.members.push_back({o->memberId, o->userId, o->transmitting});
        wire::encode(again, buffer_);
        return sendControl(m.id);
    }
    // This may erase the old room from rooms_, but roomIt stays valid: it points at a different
    // room, and unordered_map invalidates only iterators to the erased element.
    leave(m);
    if (m.userId.empty()) {
        m.userId = userId;
        users_[userId] = m.id;
    }
    // Created only once nothing can refuse the join, so failed attempts leave no empty rooms
    // behind.
    if (roomIt == rooms_.end()) roomIt = rooms_.emplace(roomName, std::make_unique<Room>()).first;
    Room& room = *roomIt->second;
    // Member ids are small numbers so a relayed frame carries two bytes, not a name.
    auto taken = [&](std::uint16_t id) {
        return std::any_of(room.members.begin(), room.members.end(),
                           [&](Member* o) { return o->memberId == id; });
    };
    while (room.nextMemberId == 0 || taken(room.nextMemberId)) ++room.nextMemberId;
    // The counter moves on even when ids become free, so a late frame from someone who left is not
    // soon taken for a newcomer's. After 65535 it wraps to 0, which the loop skips along with ids
    // still in use.
    m.memberId = room.nextMemberId++;
    m.room = &room;
    m.roomName = roomName;
    m.transmitting = false;

    Control joined;
    joined.op = Op::Joined;
    joined.room = roomName;
    joined.member = m.memberId;
    joined.userId = m.userId;
    // The newcomer is not in the list yet, so it learns its own id from the member field alone.
    for (Member* o : room.members)
        joined.members.push_back({o->memberId, o->userId, o->transmitting});
    wire::encode(joined, buffer_);
    sendControl(m.id);

    Control notice;
    notice.op = Op::MemberJoined;
    notice.member = m.memberId;
    notice.userId = m.userId;
    wire::encode(notice, buffer_);
    for (Member* o : room.members) sendControl(o->id);
    // Added after the notice has gone out, so the newcomer is not told of its own arrival.
    room.members.push_back(&m);
}

void VoiceServer::leave(Member& m) {
    if (!m.room) return;
    Room* room = m.room;
    // Removed before the notice, so the leaver gets no answer; its client has already reset
    // itself. Clients also infer from MemberLeft that the member stopped speaking.
    std::erase(room->members, &m);
    m.room = nullptr;
    m.transmitting = false;
    Control notice;
    notice.op = Op::MemberLeft;
    notice.member = m.memberId;
    wire::encode(notice, buffer_);
    for (Member* o : room->members) sendControl(o->id);
    // The room pointer dangles after this, and roomName must not be cleared any earlier.
    if (room->members.empty()) rooms_.erase(m.roomName);
    m.roomName.clear();
}

void VoiceServer::setTransmit(Member& m, bool on) {
    if (!m.room) {
        ++stats_.refusedJoins;
        return refuse(m, static_cast<std::uint8_t>(Op::Transmit), "join a voice channel first");
    }
    if (m.transmitting == on) return;
    m.transmitting = on;
    Control c;
    c.op = Op::Speaking;
    c.member = m.memberId;
    c.flag = on;
    wire::encode(c, buffer_);
    // The sender is included, which is how its own client marks it as speaking.
    for (Member* o : m.room->members) sendControl(o->id);
}

void VoiceServer::tick(std::uint64_t nowMs) {
    if (nowMs - lastSweepMs_ < 250) return;
    lastSweepMs_ = nowMs;
    // Collected first because drop() erases from members_, which must not happen while the loop
    // above it walks the map.
    std::vector<net::ConnectionId> silent;
    for (const auto& [id, m] : members_)
        if (nowMs > m->lastHeardMs && nowMs - m->lastHeardMs > options_.idleTimeoutMs)
            silent.push_back(id);
    for (auto id : silent) {
        ++stats_.timedOut;
        drop(id);
        sender_.close(id, net::CloseReason::TimedOut);
    }
}

}  // namespace voice
