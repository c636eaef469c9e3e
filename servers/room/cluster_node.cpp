// The cluster's Redis side. Keys: "korvo:node:ADDRESS" holds a node's snapshot and
// expires with the time to live; the sorted set "korvo:nodes" scores each address by that
// expiry, so a reader finds the nodes alive now; "korvo:room:VERSION\nREGION\nNAME"
// names the node that holds a room, "korvo:user:ID" the node a ticket holder is
// connected to. Lobby chat goes over the channel "korvo:chat", private messages over
// "korvo:private" (each node keeps those for its own users).
#include "servers/room/cluster_node.h"

#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <map>

namespace roomd {

namespace {

// Ties this node to the others through Redis while keeping most callers off the network.
// publish(), publishChat(), takeView(), takeChat() and the releases only exchange data under
// mutex_ with two threads: runRefresh() sends what is queued or held and rebuilds the view,
// runSubscriber() collects chat from other nodes. Claims and hand-overs talk to Redis at once over
// claims_, which no lock guards, so they must not run concurrently. start() must come first, since
// it fills in host_ and port_.
constexpr const char* kNodes = "korvo:nodes";
constexpr const char* kChat = "korvo:chat";
constexpr const char* kPrivate = "korvo:private";
// Gives a name back only while this node still holds it.
constexpr const char* kReleaseScript =
    "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) end "
    "return 0";
// Refreshes each user key this node holds or that nobody holds; one handed over to
// another node stays that node's, and comes back here only if that node never took it.
constexpr const char* kRefreshUsersScript =
    "for _, k in ipairs(KEYS) do local v = redis.call('get', k) "
    "if not v or v == ARGV[1] then redis.call('set', k, ARGV[1], 'PX', ARGV[2]) end end "
    "return 0";
// Gives a user key to the node a connection is sent on to, while this node holds it.
constexpr const char* kHandOverScript =
    "if redis.call('get', KEYS[1]) == ARGV[1] then "
    "return redis.call('set', KEYS[1], ARGV[2], 'PX', ARGV[3]) end return 0";

std::uint64_t unixMs() {
    using namespace std::chrono;
    // Wall-clock time, because the expiry scores are compared between machines and a steady clock
    // has no common origin. Nodes whose clocks differ by more than the time to live would take
    // each other for dead.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// One command with binary-safe arguments; the reply (freed by the caller) or null.
redisReply* command(redisContext* c, const std::vector<std::string>& args) {
    // Pointers and lengths go separately, so newlines in room keys and zero bytes in snapshots
    // pass unchanged. The pointers lead into `args`, which must stay alive during the call.
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    return static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lengths.data()));
}

// Runs a command whose answer is not needed; false when the connection failed.
bool run(redisContext* c, const std::vector<std::string>& args) {
    redisReply* reply = command(c, args);
    // Only a lost connection gives null. An error reply from Redis is still a reply and counts as
    // true here.
    if (reply == nullptr) return false;
    freeReplyObject(reply);
    return true;
}

redisContext* connectTo(const std::string& host, int port, int timeoutMs) {
    // Split because the microseconds must stay below one million: 1500 ms becomes 1 s and 500000
    // us.
    const timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, tv);
    // hiredis can return a context that carries an error, so both are tested, and a failed context
    // still has to be freed. The same limit then applies to each read and write.
    if (c != nullptr && c->err == 0 && redisSetTimeout(c, tv) == REDIS_OK) return c;
    if (c != nullptr) redisFree(c);
    return nullptr;
}

std::string text(std::uint64_t n) { return std::to_string(n); }

}  // namespace

bool parseRedisUrl(const std::string& url, std::string& host, int& port, std::string& error) {
    constexpr std::string_view scheme = "redis://";
    const auto colon = url.rfind(':');
    if (url.rfind(scheme, 0) != 0 || colon == std::string::npos || colon < scheme.size() + 1) {
        error = "\"" + url + "\" is not redis://HOST:PORT";
        return false;
    }
    host = url.substr(scheme.size(), colon - scheme.size());
    const char* first = url.data() + colon + 1;
    const char* last = url.data() + url.size();
    const auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc{} || end != last || port < 1 || port > 65535 || host.empty()) {
        error = "\"" + url + "\" is not redis://HOST:PORT";
        return false;
    }
    return true;
}

ClusterNode::ClusterNode(ClusterOptions options) : options_(std::move(options)) {}

ClusterNode::~ClusterNode() { stop(); }

bool ClusterNode::start(std::string& error) {
    if (!parseRedisUrl(options_.redis, host_, port_, error)) return false;
    // Makes an unreachable Redis an error at start only; later outages are retried by the threads.
    // The probe is not kept, as each thread opens a connection of its own and a hiredis context
    // must not be shared between threads.
    redisContext* probe = connectTo(host_, port_, 1000);
    if (probe == nullptr) {
        error = "cannot reach Redis at " + options_.redis;
        return false;
    }
    redisFree(probe);
    refresher_ = std::thread([this] { runRefresh(); });
    subscriber_ = std::thread([this] { runSubscriber(); });
    return true;
}

void ClusterNode::stop() {
    // Lets the destructor follow an explicit stop(), and covers a start() that failed before it
    // launched the threads.
    if (!refresher_.joinable() && !subscriber_.joinable()) return;
    // Set before the wake-up, so that runRefresh() finds it when it tests its condition. The
    // subscriber is not woken; it sees the flag after its current read or sleep.
    stopping_.store(true);
    wake_.notify_all();
    if (refresher_.joinable()) refresher_.join();
    if (subscriber_.joinable()) subscriber_.join();
    if (claims_ != nullptr) redisFree(claims_);
    claims_ = nullptr;
}

std::string ClusterNode::nameKey(const std::string& appVersion, const std::string& region,
                                 const std::string& name) const {
    // The newlines keep the parts apart: version "1" with region "23" would otherwise give the
    // same key as version "12" with region "3".
    return "korvo:room:" + appVersion + "\n" + region + "\n" + name;
}

bool ClusterNode::claimRoomName(const std::string& appVersion, const std::string& region,
                                const std::string& name) {
    const std::string key = nameKey(appVersion, region, name);
    // Asked without holding mutex_, so a slow Redis does not hold up the other methods. The key
    // may enter names_ only after a granted claim, because refreshOnce() writes those keys without
    // looking at who holds them.
    if (!claim(key, "room '" + name + "'")) return false;
    std::lock_guard lock(mutex_);
    names_.insert(key);
    return true;
}

bool ClusterNode::claimUser(const std::string& userId) {
    const std::string key = "korvo:user:" + userId;
    if (!claim(key, "user id '" + userId + "'")) return false;
    std::lock_guard lock(mutex_);
    users_.insert(key);
    return true;
}

void ClusterNode::releaseUser(const std::string& userId) {
    const std::string key = "korvo:user:" + userId;
    std::lock_guard lock(mutex_);
    // An id that was not claimed here, or was released before, queues nothing.
    if (users_.erase(key) == 0) return;
    // Only queued: refreshOnce() runs the release script later, which spares the key if it names
    // another node by then, as after handOverUser().
    released_.push_back(key);
    wake_.notify_all();
}

void ClusterNode::handOverUser(const std::string& userId, const std::string& node) {
    // users_ is left alone, so the key is still offered for refresh until releaseUser(). The
    // refresh script skips it while it names the other node, and takes it back if that node never
    // claims it and it expires.
    if (claims_ == nullptr) claims_ = connectTo(host_, port_, 300);
    redisReply* reply =
        claims_ ? command(claims_, {"EVAL", kHandOverScript, "1", "korvo:user:" + userId,
                                    options_.advertise, node, text(options_.ttlMs)})
                : nullptr;
    // The script's answer is not looked at: when the key no longer names this node nothing
    // changes, and the caller is not told.
    if (reply != nullptr) return freeReplyObject(reply);
    // Without Redis the other node admits the user as it admits anyone then.
    spdlog::warn("cluster: Redis did not answer the hand-over of user id '{}'", userId);
    if (claims_ != nullptr) redisFree(claims_);
    claims_ = nullptr;
}

bool ClusterNode::claim(const std::string& key, const std::string& what) {
    if (claims_ == nullptr) claims_ = connectTo(host_, port_, 300);
    bool held = true;
    redisReply* reply =
        claims_
            ? command(claims_, {"SET", key, options_.advertise, "NX", "PX", text(options_.ttlMs)})
            : nullptr;
    // A nil answer to SET with NX means the key exists, which is no refusal yet, as it may name
    // this node already. After node A hands a user to B the key holds B's address, so B's SET gets
    // nil, its GET returns B and the claim is granted. If the key expires between the two
    // commands, GET finds nothing and the claim is refused.
    if (reply != nullptr && reply->type == REDIS_REPLY_NIL) {
        freeReplyObject(reply);
        reply = command(claims_, {"GET", key});
        held = reply != nullptr && reply->type == REDIS_REPLY_STRING &&
               std::string(reply->str, reply->len) == options_.advertise;
    }
    if (reply == nullptr) {
        // Redis is away: the room is made, the user admitted here all the same (a rare
        // clash is less harm than refusing everyone), and the next refresh claims it.
        spdlog::warn("cluster: Redis did not answer the claim of {}", what);
        if (claims_ != nullptr) redisFree(claims_);
        claims_ = nullptr;
    } else {
        freeReplyObject(reply);
    }
    return held;
}

void ClusterNode::releaseRoomName(const std::string& appVersion, const std::string& region,
                                  const std::string& name) {
    const std::string key = nameKey(appVersion, region, name);
    std::lock_guard lock(mutex_);
    // As with users, a second release of the same name does nothing.
    if (names_.erase(key) == 0) return;
    released_.push_back(key);
    wake_.notify_all();
}

void ClusterNode::publish(net::NodeSnapshot snapshot) {
    // Overwrites whatever node name the caller put in, so readers can match the snapshot to its
    // key.
    snapshot.node = options_.advertise;
    // Encoded before the lock is taken, to keep the time under mutex_ short. Only the newest
    // snapshot is kept, and it waits for the next refresh, since nothing is woken here.
    auto bytes = net::encodeSnapshot(snapshot);
    std::lock_guard lock(mutex_);
    // Kept beside the bytes so that refreshOnce() can compare this node's load without decoding
    // its own snapshot.
    load_ = snapshot.load;
    snapshot_ = std::move(bytes);
}

std::optional<net::ClusterView> ClusterNode::takeView() {
    std::lock_guard lock(mutex_);
    auto view = std::move(view_);
    // A moved-from optional still counts as filled, so without the reset the next call would
    // return a hollow view instead of none.
    view_.reset();
    return view;
}

void ClusterNode::publishChat(ClusterChatMessage message) {
    std::lock_guard lock(mutex_);
    chatOut_.push_back(std::move(message));
    // Sends the message out at once instead of at the next refresh.
    wake_.notify_all();
}

std::vector<ClusterChatMessage> ClusterNode::takeChat() {
    std::lock_guard lock(mutex_);
    std::vector<ClusterChatMessage> out(std::make_move_iterator(chatIn_.begin()),
                                        std::make_move_iterator(chatIn_.end()));
    chatIn_.clear();
    return out;
}

void ClusterNode::runRefresh() {
    redisContext* c = nullptr;
    auto nextRefresh = std::chrono::steady_clock::now();
    while (!stopping_.load()) {
        if (c == nullptr) c = connectTo(host_, port_, 1000);
        // Each wake-up runs a full pass, also when only a chat message is waiting. A failed pass
        // gives up the connection, and the next round opens a new one.
        if (c != nullptr && !refreshOnce(c)) {
            redisFree(c);
            c = nullptr;
        }
        const bool down = c == nullptr;
        // Logs changes of state only, so a long outage does not repeat the warning on each retry.
        if (down != warnedDown_) {
            if (down)
                spdlog::warn("cluster: Redis at {} does not answer; retrying", options_.redis);
            else
                spdlog::info("cluster: Redis at {} answers again", options_.redis);
            warnedDown_ = down;
        }
        std::unique_lock lock(mutex_);
        // The deadline moves on only once it has passed, so early wake-ups for chat or releases do
        // not push the regular refresh back.
        if (std::chrono::steady_clock::now() >= nextRefresh)
            nextRefresh = std::chrono::steady_clock::now() + std::chrono::milliseconds(refreshMs());
        // The condition is tested under mutex_ before any waiting, so something queued while
        // refreshOnce() was running does not wait for the deadline.
        wake_.wait_until(lock, nextRefresh, [this] {
            return stopping_.load() || !chatOut_.empty() || !released_.empty();
        });
    }
    // A clean exit takes this node out at once instead of after the time to live.
    if (c == nullptr) c = connectTo(host_, port_, 1000);
    if (c != nullptr) {
        run(c, {"DEL", "korvo:node:" + options_.advertise});
        run(c, {"ZREM", kNodes, options_.advertise});
        std::set<std::string> names;
        {
            std::lock_guard lock(mutex_);
            names.swap(names_);
            // Room and user keys have different prefixes, so none is lost when the sets are
            // joined.
            names.merge(users_);
            names.insert(released_.begin(), released_.end());  // not given back yet
            released_.clear();
        }
        // Runs after the lock is dropped, and through the script, so that a key another node has
        // taken since is not deleted.
        for (const auto& key : names)
            run(c, {"EVAL", kReleaseScript, "1", key, options_.advertise});
        redisFree(c);
    }
}

// One pass: send chat, give keys back, renew what this node holds, then read the other nodes into
// a new view. Returns false at the first command that gets no reply, and the view from before then
// stays.
bool ClusterNode::refreshOnce(redisContext* c) {
    std::optional<std::vector<std::uint8_t>> snapshot;
    std::set<std::string> names;
    // The "0" holds the place of the key count, which EVAL needs ahead of the keys and which is
    // filled in below.
    std::vector<std::string> users{"EVAL", kRefreshUsersScript, "0"};
    std::vector<std::string> released;
    std::deque<ClusterChatMessage> chat;
    std::uint64_t selfLoad = 0;
    {
        // Takes all it needs in one go, so that no caller waits on mutex_ while Redis is being
        // asked.
        std::lock_guard lock(mutex_);
        snapshot = snapshot_;
        names = names_;
        users.insert(users.end(), users_.begin(), users_.end());
        released.swap(released_);
        chat.swap(chatOut_);
        selfLoad = load_;
    }
    const std::string ttl = text(options_.ttlMs);
    for (const auto& m : chat) {
        const bool toUser = !m.user.empty();
        // Two header lines, then the frame: "A\nlobby\nhi" is the frame "hi" from node A to the
        // channel "lobby". The frame may hold newlines itself, since the receiver splits at the
        // first two only.
        std::string payload = options_.advertise + "\n" + (toUser ? m.user : m.channel) + "\n";
        payload.append(m.frame.begin(), m.frame.end());
        if (!run(c, {"PUBLISH", toUser ? kPrivate : kChat, payload})) return false;
    }
    // Must come before the renewals below: a key released and claimed again since the last pass is
    // in both lists, and releasing it last would delete it.
    for (const auto& key : released)
        if (!run(c, {"EVAL", kReleaseScript, "1", key, options_.advertise})) return false;
    const std::uint64_t now = unixMs();
    // Until the first publish() this node is not listed for the others, though its names and users
    // are renewed all the same.
    if (snapshot) {
        const std::string bytes(snapshot->begin(), snapshot->end());
        if (!run(c, {"SET", "korvo:node:" + options_.advertise, bytes, "PX", ttl})) return false;
        // The score is the moment of expiry: with a time to live of 5000, a pass at 100000 writes
        // 105000, and each later pass moves it on.
        if (!run(c, {"ZADD", kNodes, text(now + options_.ttlMs), options_.advertise})) return false;
    }
    // Written without asking who holds the key, unlike user keys, as rooms are not handed over.
    // This also claims the names granted while Redis was away.
    for (const auto& key : names)
        if (!run(c, {"SET", key, options_.advertise, "PX", ttl})) return false;
    // The first three entries are the command, the script and the count. Two users make five
    // entries, so the count becomes "2"; the address and the time to live follow the keys as
    // ARGV[1] and ARGV[2].
    if (users.size() > 3) {
        users[2] = text(users.size() - 3);
        users.push_back(options_.advertise);
        users.push_back(ttl);
        if (!run(c, users)) return false;
    }

    // The others, as they are now.
    if (!run(c, {"ZREMRANGEBYSCORE", kNodes, "-inf", text(now)})) return false;
    // Members of a sorted set do not expire by themselves, so each pass first drops those whose
    // score is past. That is how a node that died without cleaning up leaves the list.
    redisReply* members = command(c, {"ZRANGEBYSCORE", kNodes, text(now), "+inf"});
    if (members == nullptr) return false;
    std::vector<std::string> nodes;
    if (members->type == REDIS_REPLY_ARRAY)
        for (std::size_t k = 0; k < members->elements; ++k)
            if (members->element[k]->type == REDIS_REPLY_STRING)
                nodes.emplace_back(members->element[k]->str, members->element[k]->len);
    freeReplyObject(members);

    net::ClusterView view;
    // Starts with this node's own load, as its own key is left out of the MGET below.
    std::map<std::string, std::uint64_t> loads{{options_.advertise, selfLoad}};
    std::vector<std::string> keys{"MGET"};
    for (const auto& n : nodes)
        if (n != options_.advertise) keys.push_back("korvo:node:" + n);
    // MGET without a key is an error in Redis, so a node on its own skips the call and gets a view
    // without others.
    if (keys.size() > 1) {
        redisReply* values = command(c, keys);
        if (values == nullptr) return false;
        if (values->type == REDIS_REPLY_ARRAY)
            for (std::size_t k = 0; k < values->elements; ++k) {
                const redisReply* v = values->element[k];
                if (v->type != REDIS_REPLY_STRING) continue;  // expired meanwhile
                net::NodeSnapshot other;
                if (!net::decodeSnapshot({reinterpret_cast<const std::uint8_t*>(v->str), v->len},
                                         other) ||
                    other.node == options_.advertise)
                    continue;
                loads[other.node] = other.load;
                for (auto& r : other.rooms) view.rooms.push_back(std::move(r));
                for (auto& [id, p] : other.players) view.players.emplace(id, std::move(p));
                if (!other.chat.empty()) view.chat.push_back(std::move(other.chat));
            }
        freeReplyObject(values);
    }
    // New rooms go to the node with the fewest players; this one among equals, so that
    // an even cluster sends nobody away.
    std::uint64_t least = selfLoad;
    view.leastLoaded = options_.advertise;
    // Only a strictly lower load wins, and the map is sorted by address. With 4 here and 3 on both
    // "a" and "b", "a" is taken and "b" no longer beats it.
    for (const auto& [node, load] : loads)
        if (load < least) {
            least = load;
            view.leastLoaded = node;
        }
    std::lock_guard lock(mutex_);
    // Replaces a view nobody has taken yet, so takeView() returns the newest one and never a
    // backlog.
    view_ = std::move(view);
    return true;
}

void ClusterNode::runSubscriber() {
    while (!stopping_.load()) {
        // Needs a connection of its own, because a subscribed one accepts hardly any other
        // command. Redis does not store published messages, so those sent while this node is
        // disconnected do not reach it.
        redisContext* c = connectTo(host_, port_, 1000);
        if (c == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(refreshMs()));
            continue;
        }
        redisReply* reply = command(c, {"SUBSCRIBE", kChat, kPrivate});
        // The first channel's confirmation; the second's is read (and skipped) below.
        if (reply != nullptr) freeReplyObject(reply);
        // Waits without a time-out (a timed-out read would break the connection); a short
        // one lets the loop notice a stop.
        const timeval poll{0, 200 * 1000};
        redisSetTimeout(c, poll);
        while (!stopping_.load()) {
            void* raw = nullptr;
            if (redisGetReply(c, &raw) != REDIS_OK) {
                const bool timedOut =
                    c->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK);
                // Other errors, such as a closed connection, lead back to the outer loop, which
                // connects and subscribes again.
                if (!timedOut) break;
                // hiredis marks the context failed on a time-out: clear it and go on.
                c->err = 0;
                continue;
            }
            auto* r = static_cast<redisReply*>(raw);
            // A message is an array of its kind, the channel and the payload. The confirmation of
            // a subscription has three elements too, but the last is a number, so the type test
            // drops it.
            if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 &&
                r->element[1]->type == REDIS_REPLY_STRING &&
                r->element[2]->type == REDIS_REPLY_STRING) {
                const bool toUser =
                    std::string_view(r->element[1]->str, r->element[1]->len) == kPrivate;
                const std::string_view payload(r->element[2]->str, r->element[2]->len);
                // In "A\nlobby\nhi" the newlines stand at 1 and 7: the sender is "A", the target
                // the five characters from 2, the frame everything from 8.
                const auto first = payload.find('\n');
                const auto second =
                    first == std::string_view::npos ? first : payload.find('\n', first + 1);
                // Redis delivers a node's own messages back to it as well; the sender's address in
                // the first line is there to drop them. A payload with fewer than two newlines is
                // ignored.
                if (second != std::string_view::npos &&
                    payload.substr(0, first) != options_.advertise) {
                    ClusterChatMessage m;
                    (toUser ? m.user : m.channel) =
                        std::string(payload.substr(first + 1, second - first - 1));
                    m.frame.assign(payload.begin() + static_cast<std::ptrdiff_t>(second + 1),
                                   payload.end());
                    std::lock_guard lock(mutex_);
                    // Private messages are queued whatever the user id, so whoever calls
                    // takeChat() has to pick out those for users connected here.
                    chatIn_.push_back(std::move(m));
                }
            }
            freeReplyObject(r);
        }
        redisFree(c);
    }
}

}  // namespace roomd
