// Chat server core. Sections: connections and sign-in, channels, messages, status and
// friends, timeouts.
#include "platform/chat/chat_server.h"

#include <algorithm>
#include <chrono>

#include "platform/chat/chat_wire.h"
#include "platform/identity/room_ticket.h"

namespace chat {

using wire::Frame;
using wire::Op;

// Signs users in and passes channel messages, private messages and status changes between them. A
// frame enters through onReceived(), which checks size, form, origin and sign-in and refills the
// message allowance before handle() picks the operation. connections_ holds every link by id and
// users_ maps signed-in names to those ids; watchers_ is the reverse of the friend lists, and
// drop() takes a connection out of all of them. Outgoing frames are encoded once into the shared
// buffer_ and sent to each receiver from there. Users and messages of other servers come in
// through setRemotePresence(), deliverPublished() and deliverPrivate().
struct ChatServer::Connection {
    net::ConnectionId id = 0;
    std::string userId;  // empty until the hello is accepted
    bool guest = false;
    // Moved forward by every frame received, even a refused one; tick() measures silence from
    // here.
    std::uint64_t lastHeardMs = 0;
    std::vector<std::string> channels;  // public channels subscribed
    // Names this user watches. Each has a matching entry in watchers_, and both must change
    // together.
    std::unordered_set<std::string> friends;
    int status = -1;  // -1: never set, shown to friends as offline
    std::optional<ChatValue> statusMessage;
    bool announcedOnline = false;  // friends were last told a visible status
    // Messages this user may send right now; fractions build up between frames.
    double tokens = 0;
    std::uint64_t lastRefillMs = 0;
};

struct ChatServer::Channel {
    std::vector<net::ConnectionId> subscribers;
    std::deque<std::pair<std::string, ChatValue>> history;  // sender, message; oldest first
};

namespace {

std::int64_t systemUnixNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Every local status passes through here before others see it, so an invisible user, one who never
// set a status and an offline one look the same.
int visibleStatus(int status) {
    return status == status::kInvisible || status < 0 ? status::kOffline : status;
}

}  // namespace

ChatServer::ChatServer(net::ServerSender& sender, ChatServerOptions options)
    : sender_(sender), options_(std::move(options)) {
    // The clock is used to check tickets; filling it in here lets hello() call it without a test.
    if (!options_.unixNow) options_.unixNow = systemUnixNow;
}

// Defined here because Connection and Channel are complete types only in this file, and destroying
// their owning pointers needs that.
ChatServer::~ChatServer() = default;

std::string ChatServer::userOf(net::ConnectionId who) const {
    auto it = connections_.find(who);
    return it == connections_.end() ? std::string() : it->second->userId;
}

// Sends whatever buffer_ holds. Between encoding a frame and its last sendBytes(), nothing may
// call send() or refuse(), since both overwrite the buffer.
void ChatServer::sendBytes(net::ConnectionId to) {
    sender_.send(to, buffer_, net::Delivery::Reliable);
    ++stats_.deliveries;
}

void ChatServer::send(net::ConnectionId to, const Frame& f) {
    wire::encodeInto(f, buffer_);
    sendBytes(to);
}

void ChatServer::refuse(Connection& c, std::uint8_t op, const std::string& reason) {
    Frame f;
    f.op = Op::Refused;
    // Tells the client which request failed; 0 is used when the frame was not decoded, so its op
    // is unknown.
    f.number = op;
    f.reason = reason;
    send(c.id, f);
}

void ChatServer::refuseAndClose(Connection& c, std::uint8_t op, const std::string& reason) {
    ++stats_.refusedSignIns;
    refuse(c, op, reason);
    // drop() destroys c, so the id is copied first and callers must return without touching c
    // again. The refusal goes out before the close so that the client can learn the reason.
    const net::ConnectionId id = c.id;
    drop(id);
    sender_.close(id, net::CloseReason::Refused);
}

bool ChatServer::validName(const std::string& name) const {
    if (name.empty() || name.size() > options_.limits.maxNameBytes) return false;
    // ':' joins the two users of a private conversation; control characters would
    // corrupt the lines clients render.
    return std::none_of(name.begin(), name.end(), [](char ch) {
        // The cast matters where char is signed: bytes of 0x80 and up would be negative there and
        // be taken for control characters.
        return ch == ':' || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
    });
}

// --- Connections and sign-in -------------------------------------------------------

void ChatServer::onConnected(net::ConnectionId who, const std::string&, std::uint64_t nowMs) {
    auto c = std::make_unique<Connection>();
    c->id = who;
    c->lastHeardMs = nowMs;
    c->lastRefillMs = nowMs;
    // Starts with a full allowance: with a limit of 5, a new user can send five messages at once
    // and then one every 200 ms.
    c->tokens = options_.limits.messagesPerSecond;
    connections_[who] = std::move(c);
    stats_.connections = connections_.size();
}

void ChatServer::onDisconnected(net::ConnectionId who, net::CloseReason reason, std::uint64_t) {
    // A timeout found by tick() has already dropped the connection, so it is not counted a second
    // time here.
    if (reason == net::CloseReason::TimedOut && connections_.count(who)) ++stats_.timedOut;
    drop(who);
}

void ChatServer::onReceived(net::ConnectionId who, std::span<const std::uint8_t> bytes,
                            net::Delivery, std::uint64_t nowMs) {
    auto it = connections_.find(who);
    if (it == connections_.end()) return;  // closed by us, its goodbye still in flight
    Connection& c = *it->second;
    c.lastHeardMs = nowMs;
    // The size is checked before decoding, so an oversized frame costs no parsing.
    if (bytes.size() > options_.limits.maxFrameBytes) {
        ++stats_.oversized;
        return refuse(c, 0,
                      "message too large (limit " + std::to_string(options_.limits.maxFrameBytes) +
                          " bytes)");
    }
    Frame f;
    if (!wire::decode(bytes, f)) {
        ++stats_.malformed;
        return refuse(c, 0, "malformed message");
    }
    // Relies on the order of Op: requests come up to Ping and service frames after it. A new
    // client request must not be placed behind Ping.
    if (static_cast<std::uint8_t>(f.op) > static_cast<std::uint8_t>(Op::Ping)) {
        // Only the service speaks these (they carry senders); a client sending one is
        // trying to pass as somebody else.
        ++stats_.forged;
        return refuse(c, static_cast<std::uint8_t>(f.op), "not a client message");
    }
    if (f.op != Op::Hello && c.userId.empty()) {
        ++stats_.refusedOther;
        return refuse(c, static_cast<std::uint8_t>(f.op), "sign in first");
    }
    // Refill the sender's message allowance for the time that has passed.
    if (options_.limits.messagesPerSecond > 0) {
        const double rate = options_.limits.messagesPerSecond;
        // At a rate of 5, a gap of 300 ms adds 300 * 5 / 1000 = 1.5 tokens, and the total never
        // exceeds 5. Only admitMessage() spends them.
        c.tokens =
            std::min(rate, c.tokens + static_cast<double>(nowMs - c.lastRefillMs) * rate / 1000.0);
        c.lastRefillMs = nowMs;
    }
    handle(c, f);
}

void ChatServer::handle(Connection& c, Frame& f) {
    switch (f.op) {
        case Op::Hello:
            return hello(c, f);
        case Op::Subscribe:
            return subscribe(c, f);
        case Op::Unsubscribe:
            return unsubscribe(c, f.names, true);
        case Op::Publish:
            return publish(c, f);
        case Op::Private:
            return sendPrivate(c, f);
        case Op::SetStatus:
            return setStatus(c, f);
        case Op::AddFriends:
            return addFriends(c, f.names);
        case Op::RemoveFriends:
            return removeFriends(c, f.names);
        case Op::Ping:
            // Nothing to do: onReceived() has already noted the time, which is all a ping is for.
            return;
        default:
            return;
    }
}

void ChatServer::hello(Connection& c, Frame& f) {
    const auto op = static_cast<std::uint8_t>(Op::Hello);
    if (!c.userId.empty()) {
        ++stats_.refusedOther;
        return refuse(c, op, "already signed in");
    }
    // An empty appId in the options accepts every application.
    if (!options_.appId.empty() && f.appId != options_.appId)
        return refuseAndClose(c, op, "unknown application");

    std::string userId = f.user;
    bool guest = false;
    // With a ticket key, the name comes from a verified ticket or from the guest counter, never
    // from the client's claim alone. Without a key, the claimed name is taken if it passes the
    // checks below.
    if (options_.ticketKey) {
        if (f.ticket.empty()) {
            // Without a ticket nobody may pick a name: the service makes one up.
            userId = "Guest-" + std::to_string(++guestCounter_);
            guest = true;
        } else {
            auto ticket =
                identity::verifyRoomTicket(f.ticket, *options_.ticketKey, options_.unixNow());
            if (!ticket) return refuseAndClose(c, op, std::string("ticket ") + ticket.reason());
            // The claim may be left empty when a ticket is given; if present, it has to match the
            // ticket's nickname.
            if (!userId.empty() && userId != ticket.record.nickname)
                return refuseAndClose(c, op, "ticket is for another user");
            userId = ticket.record.nickname;
        }
    }
    if (!validName(userId)) return refuseAndClose(c, op, "invalid user id");
    // One connection per name: the later sign-in is refused and the earlier one stays.
    if (users_.count(userId)) return refuseAndClose(c, op, "user id already connected");

    c.userId = userId;
    c.guest = guest;
    users_[userId] = c.id;
    stats_.signedIn = users_.size();
    Frame welcome;
    welcome.op = Op::Welcome;
    // The name may differ from the one claimed, so the client takes its id from this frame.
    welcome.user = userId;
    welcome.flag = guest;
    send(c.id, welcome);
}

void ChatServer::drop(net::ConnectionId who) {
    auto it = connections_.find(who);
    // An id already gone is ignored, so a close that is reported again after drop() does no harm.
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    if (!c.userId.empty()) {
        // Passes a copy because unsubscribe() erases from c.channels while it walks the names.
        // This runs while userId is still set, as the leave notices carry it.
        unsubscribe(c, std::vector<std::string>(c.channels), false);
        // Watchers are told only if they last saw the user as visible; someone invisible leaves
        // without a trace.
        if (c.announcedOnline) {
            c.status = status::kOffline;
            c.statusMessage.reset();
            announceStatus(c);
        }
        // Takes this connection out of watchers_, so later status updates are not sent to a dead
        // id. The list is copied because c.friends shrinks during the call.
        removeFriends(c, std::vector<std::string>(c.friends.begin(), c.friends.end()));
        users_.erase(c.userId);
    }
    // Destroys c, so it comes after every step that uses it.
    connections_.erase(it);
    stats_.connections = connections_.size();
    stats_.signedIn = users_.size();
}

// --- Channels ----------------------------------------------------------------------

void ChatServer::subscribe(Connection& c, const Frame& f) {
    const auto op = static_cast<std::uint8_t>(Op::Subscribe);
    Frame reply;
    reply.op = Op::Subscribed;
    std::vector<std::string> joined;
    bool overLimit = false;
    for (const auto& name : f.names) {
        // Each name gets exactly one result at the same position, whichever branch it takes; the
        // client reads the two lists in parallel.
        reply.names.push_back(name);
        const bool already =
            std::find(c.channels.begin(), c.channels.end(), name) != c.channels.end();
        // Being in the channel already counts as success and still earns the history batch below.
        if (already) {
            reply.results.push_back(true);
            joined.push_back(name);
            continue;
        }
        if (!validName(name)) {
            reply.results.push_back(false);
            continue;
        }
        if (c.channels.size() >= options_.limits.channelsPerUser) {
            reply.results.push_back(false);
            // Only flagged here, so that a long list over the limit brings one refusal instead of
            // one per name.
            overLimit = true;
            continue;
        }
        auto ch = channels_.find(name);
        if (ch == channels_.end()) {
            if (channels_.size() >= options_.limits.maxChannels) {
                // Make room by forgetting a channel nobody listens to, if there is one.
                auto idle = std::find_if(channels_.begin(), channels_.end(), [](const auto& e) {
                    return e.second->subscribers.empty();
                });
                if (idle == channels_.end()) {
                    reply.results.push_back(false);
                    continue;
                }
                // The evicted channel's history goes with it. It cannot be one joined in this
                // request, since those have a subscriber, and so the at() lookup below finds every
                // joined name.
                channels_.erase(idle);
            }
            ch = channels_.emplace(name, std::make_unique<Channel>()).first;
        }
        if (options_.announceSubscribers) {
            Frame notice;
            notice.op = Op::UserSubscribed;
            notice.channel = name;
            notice.user = c.userId;
            wire::encodeInto(notice, buffer_);
            // Runs before the newcomer is added, so it gets no notice about itself.
            for (auto other : ch->second->subscribers) sendBytes(other);
        }
        ch->second->subscribers.push_back(c.id);
        c.channels.push_back(name);
        reply.results.push_back(true);
        joined.push_back(name);
    }
    // Must go before the history: the client creates the channel on this reply and discards
    // messages for channels it does not hold.
    send(c.id, reply);
    if (overLimit) {
        ++stats_.refusedOverLimit;
        refuse(c, op,
               "too many channels (limit " + std::to_string(options_.limits.channelsPerUser) + ")");
    }
    // History: the newest `count` messages, oldest first, one batch per channel.
    for (const auto& name : joined) {
        const Channel& ch = *channels_.at(name);
        // A negative number asks for everything and 0 for nothing. With 30 messages stored and 10
        // asked for, the loop runs from index 20 to 29.
        const std::size_t count =
            f.number < 0
                ? ch.history.size()
                : std::min<std::size_t>(ch.history.size(), static_cast<std::size_t>(f.number));
        if (count == 0) continue;
        Frame batch;
        batch.op = Op::Messages;
        batch.channel = name;
        for (std::size_t i = ch.history.size() - count; i < ch.history.size(); ++i) {
            batch.names.push_back(ch.history[i].first);
            batch.values.push_back(ch.history[i].second);
        }
        send(c.id, batch);
    }
}

void ChatServer::unsubscribe(Connection& c, const std::vector<std::string>& names, bool reply) {
    Frame left;
    left.op = Op::Unsubscribed;
    for (const auto& name : names) {
        auto mine = std::find(c.channels.begin(), c.channels.end(), name);
        // Names the user is not subscribed to are passed over and do not appear in the reply.
        if (mine == c.channels.end()) continue;
        c.channels.erase(mine);
        left.names.push_back(name);
        auto ch = channels_.find(name);
        if (ch == channels_.end()) continue;
        auto& subs = ch->second->subscribers;
        // The leaver is removed first, so the notice reaches only those who remain.
        std::erase(subs, c.id);
        if (options_.announceSubscribers && !subs.empty()) {
            Frame notice;
            notice.op = Op::UserUnsubscribed;
            notice.channel = name;
            notice.user = c.userId;
            wire::encodeInto(notice, buffer_);
            for (auto other : subs) sendBytes(other);
        }
        // An empty channel with history is kept for whoever joins next; subscribe() may evict it
        // when the channel limit is reached.
        if (subs.empty() && ch->second->history.empty()) channels_.erase(ch);
    }
    if (reply) send(c.id, left);
}

// --- Messages ----------------------------------------------------------------------

bool ChatServer::admitMessage(Connection& c, const ChatValue& value, std::uint8_t op) {
    const auto& limits = options_.limits;
    // Checked before the allowance, so a message that is too long costs no token. When this method
    // returns false, the refusal has already been sent.
    if (value.byteSize() > limits.maxMessageBytes) {
        ++stats_.refusedOverLimit;
        refuse(c, op,
               "message too long (limit " + std::to_string(limits.maxMessageBytes) + " bytes)");
        return false;
    }
    if (limits.messagesPerSecond > 0) {
        // A whole token is needed: with 0.5 left at a rate of 5, the user is refused until another
        // 100 ms have passed.
        if (c.tokens < 1.0) {
            ++stats_.refusedOverLimit;
            refuse(c, op,
                   "too many messages (limit " + std::to_string(limits.messagesPerSecond) +
                       " per second)");
            return false;
        }
        c.tokens -= 1.0;
    }
    return true;
}

void ChatServer::publish(Connection& c, Frame& f) {
    const auto op = static_cast<std::uint8_t>(Op::Publish);
    auto ch = channels_.find(f.channel);
    if (std::find(c.channels.begin(), c.channels.end(), f.channel) == c.channels.end() ||
        ch == channels_.end()) {
        ++stats_.refusedOther;
        return refuse(c, op, "not subscribed to channel " + f.channel);
    }
    if (!admitMessage(c, *f.value, op)) return;
    ++stats_.published;
    Frame out;
    out.op = Op::Messages;
    out.channel = f.channel;
    out.names.push_back(c.userId);  // the sender is always the signed-in user
    out.values.push_back(*f.value);
    wire::encodeInto(out, buffer_);
    // The publisher is a subscriber too and gets its own message back, which is how it enters that
    // client's history.
    for (auto to : ch->second->subscribers) sendBytes(to);
    // Hands over the encoded frame, in the form deliverPublished() accepts, while buffer_ still
    // holds it.
    if (options_.onPublished) options_.onPublished(f.channel, buffer_);
    auto& history = ch->second->history;
    // The value is moved only now because the outgoing frame needed its own copy above. A history
    // limit of 0 stores nothing.
    history.emplace_back(c.userId, std::move(*f.value));
    while (history.size() > options_.limits.historyPerChannel) history.pop_front();
}

// Takes in a message published on another server. False means the frame is malformed, names
// another channel or does not hold exactly one message; a channel not held here is still true. It
// does not call onPublished, so a message is not relayed onward again.
bool ChatServer::deliverPublished(const std::string& channel, std::span<const std::uint8_t> frame) {
    Frame in;
    if (!wire::decode(frame, in) || in.op != Op::Messages || in.channel != channel ||
        in.names.size() != 1 || in.values.size() != 1)
        return false;
    // Only a channel somebody here is in: the rest of the cluster's chatter is not kept.
    auto ch = channels_.find(channel);
    if (ch == channels_.end()) return true;
    // The bytes are forwarded as they came, without encoding them anew. The frame must not be a
    // view of buffer_ itself, because assign() does not allow that.
    buffer_.assign(frame.begin(), frame.end());
    for (auto to : ch->second->subscribers) sendBytes(to);
    auto& history = ch->second->history;
    history.emplace_back(std::move(in.names[0]), std::move(in.values[0]));
    while (history.size() > options_.limits.historyPerChannel) history.pop_front();
    return true;
}

void ChatServer::sendPrivate(Connection& c, Frame& f) {
    const auto op = static_cast<std::uint8_t>(Op::Private);
    auto target = users_.find(f.user);
    // A user elsewhere is reachable only if the relay callback is set and the last remote presence
    // listed the name, even as offline.
    const bool elsewhere =
        target == users_.end() && options_.onPrivate && remote_.count(f.user) != 0;
    if (target == users_.end() && !elsewhere) {
        ++stats_.refusedOther;
        return refuse(c, op, "user is not online: " + f.user);
    }
    // Comes after the lookup, so writing to someone who is not online uses up no allowance.
    if (!admitMessage(c, *f.value, op)) return;
    ++stats_.privateMessages;
    Frame out;
    out.op = Op::PrivateMessage;
    out.user = c.userId;
    out.target = f.user;
    out.value = std::move(f.value);
    wire::encodeInto(out, buffer_);
    if (elsewhere)
        options_.onPrivate(f.user, buffer_);
    else
        sendBytes(target->second);
    // The sender sees its own message in the conversation too.
    if (elsewhere || target->second != c.id) sendBytes(c.id);
}

// False only for a frame of the wrong form; a target not signed in here is no error. The sender's
// copy was sent by the server that accepted the message.
bool ChatServer::deliverPrivate(std::span<const std::uint8_t> frame) {
    Frame in;
    if (!wire::decode(frame, in) || in.op != Op::PrivateMessage) return false;
    auto target = users_.find(in.target);
    if (target == users_.end()) return true;
    buffer_.assign(frame.begin(), frame.end());
    sendBytes(target->second);
    return true;
}

// --- Status and friends ------------------------------------------------------------

void ChatServer::announceStatus(Connection& c) {
    const int shown = visibleStatus(c.status);
    // Remembered for drop(), which tells the watchers of a departure only when this is true.
    c.announcedOnline = shown != status::kOffline;
    tellWatchers(c.userId, shown, c.statusMessage);
}

void ChatServer::tellWatchers(const std::string& user, int shown,
                              const std::optional<ChatValue>& message) {
    // The key is the watched name, which need not be connected here; remote users are announced
    // the same way.
    auto watchers = watchers_.find(user);
    if (watchers == watchers_.end()) return;
    Frame update;
    update.op = Op::StatusUpdate;
    update.user = user;
    update.number = shown;
    // The text is withheld with an offline status, so an invisible user's message does not give
    // them away.
    if (shown != status::kOffline) update.value = message;
    wire::encodeInto(update, buffer_);
    for (auto to : watchers->second) sendBytes(to);
}

std::vector<std::uint8_t> ChatServer::presence() const {
    std::vector<wire::Presence> users;
    users.reserve(users_.size());
    for (const auto& [id, who] : users_) {
        // The lookup cannot fail, because drop() removes a user from both maps together.
        const Connection& c = *connections_.at(who);
        // Guest names come from this server's own counter, so another server could hold the same
        // one.
        if (c.guest) continue;
        const int shown = visibleStatus(c.status);
        // Users shown as offline are listed too, without their text; the list is what makes them
        // reachable for private messages from other servers.
        users.push_back({id, shown, shown == status::kOffline ? std::nullopt : c.statusMessage});
    }
    std::vector<std::uint8_t> out;
    wire::encodePresence(users, out);
    return out;
}

void ChatServer::setRemotePresence(std::span<const std::vector<std::uint8_t>> accounts) {
    std::unordered_map<std::string, RemoteUser> next;
    std::vector<wire::Presence> users;
    for (const auto& bytes : accounts) {
        // Users of an account that cannot be decoded are missing from next, and so count as gone
        // unless another account lists them.
        if (!wire::decodePresence(bytes, users)) continue;
        // If two accounts list the same user, the first one wins.
        for (auto& u : users) next.try_emplace(u.user, RemoteUser{u.status, std::move(u.message)});
    }
    // What a user signed in here shows is told by this server itself.
    for (const auto& [user, now] : next) {
        if (users_.count(user)) continue;
        const auto was = remote_.find(user);
        // A user not known before is announced only when visible; a known one is announced when
        // the new record differs from the old.
        const bool changed =
            was == remote_.end() ? now.shown != status::kOffline : !(was->second == now);
        if (changed) tellWatchers(user, now.shown, now.message);
    }
    // Whoever was visible and is in no account now has left, unless they have signed in here
    // meanwhile.
    for (const auto& [user, was] : remote_)
        if (!next.count(user) && !users_.count(user) && was.shown != status::kOffline)
            tellWatchers(user, status::kOffline, std::nullopt);
    // Replaced last, since both loops compare against the previous state.
    remote_ = std::move(next);
}

void ChatServer::setStatus(Connection& c, const Frame& f) {
    // The range excludes -1, so a client cannot go back to the never-set state.
    if (f.number < status::kOffline || f.number > status::kPlaying) {
        ++stats_.refusedOther;
        return refuse(c, static_cast<std::uint8_t>(Op::SetStatus),
                      "invalid status " + std::to_string(f.number));
    }
    if (f.value && f.value->byteSize() > options_.limits.maxMessageBytes) {
        ++stats_.refusedOverLimit;
        return refuse(c, static_cast<std::uint8_t>(Op::SetStatus), "status message too long");
    }
    c.status = f.number;
    // A request without a text clears the previous one.
    c.statusMessage = f.value;
    announceStatus(c);
}

void ChatServer::addFriends(Connection& c, const std::vector<std::string>& ids) {
    bool overLimit = false;
    for (const auto& id : ids) {
        // Invalid names and friends already listed are skipped without a reply.
        if (!validName(id) || c.friends.count(id)) continue;
        if (c.friends.size() >= options_.limits.friendsPerUser) {
            overLimit = true;
            // Names before this point stay added and the rest of the list is dropped.
            break;
        }
        c.friends.insert(id);
        // The friend may be offline or unknown; the entry waits until that name shows a status.
        // Watching is one-way, and the friend is not told.
        watchers_[id].insert(c.id);
        // Tell the newcomer where its friend stands now, here or on another server.
        auto online = users_.find(id);
        auto remote = remote_.find(id);
        int shown = status::kOffline;
        std::optional<ChatValue> message;
        // A local connection goes before the remote record, which may list the same name.
        if (online != users_.end()) {
            const Connection& other = *connections_.at(online->second);
            shown = visibleStatus(other.status);
            message = other.statusMessage;
        } else if (remote != remote_.end()) {
            shown = remote->second.shown;
            message = remote->second.message;
        }
        // Nothing is sent for an offline friend, which also keeps back the text copied from an
        // invisible one.
        if (shown == status::kOffline) continue;
        Frame update;
        update.op = Op::StatusUpdate;
        update.user = id;
        update.number = shown;
        update.value = std::move(message);
        send(c.id, update);
    }
    if (overLimit) {
        ++stats_.refusedOverLimit;
        refuse(c, static_cast<std::uint8_t>(Op::AddFriends),
               "too many friends (limit " + std::to_string(options_.limits.friendsPerUser) + ")");
    }
}

void ChatServer::removeFriends(Connection& c, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        // A name that was not a friend has no watcher entry of this connection to remove.
        if (!c.friends.erase(id)) continue;
        auto w = watchers_.find(id);
        if (w == watchers_.end()) continue;
        w->second.erase(c.id);
        // Drops empty sets, so watchers_ holds only names somebody here still watches.
        if (w->second.empty()) watchers_.erase(w);
    }
}

// --- Timeouts ----------------------------------------------------------------------

void ChatServer::tick(std::uint64_t nowMs) {
    // A quarter-second sweep is plenty for a timeout counted in seconds.
    if (nowMs - lastSweepMs_ < 250) return;
    lastSweepMs_ = nowMs;
    std::vector<net::ConnectionId> silent;
    // Ids are gathered first because drop() erases from connections_, which this loop is walking.
    // The first comparison guards the unsigned subtraction: heard at 1005 with nowMs at 1000 would
    // otherwise wrap to a huge silence.
    for (const auto& [id, c] : connections_)
        if (nowMs > c->lastHeardMs && nowMs - c->lastHeardMs > options_.limits.idleTimeoutMs)
            silent.push_back(id);
    for (auto id : silent) {
        ++stats_.timedOut;
        // Dropped before the close, so a disconnect reported for this id finds nothing and the
        // timeout is counted once.
        drop(id);
        sender_.close(id, net::CloseReason::TimedOut);
    }
}

}  // namespace chat
