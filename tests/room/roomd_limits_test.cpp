// korvo-roomd under a hostile client over ENet: the work a message costs, the share of the
// late-joiner cache a sender may take, the cache's bytes per room and in all, property
// sizes, guessed passwords and a relay flood. Each refusal is seen by the client and in
// the metrics; honest players in the same rooms are served as before.
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/message_codec.h"
#include "platform/net/wire.h"
#include "tests/room/metrics_page.h"
#include "tests/room/raw_room_client.h"
#include "tests/room/roomd_process.h"

namespace roomtest {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A client that said hello, optionally in a room of its own making or another's.
struct Player {
    RawRoomClient link;
    explicit Player(RoomdProcess& daemon, const std::string& nick) {
        EXPECT_TRUE(link.connect(daemon.address()));
        link.hello(nick);
        EXPECT_TRUE(link.waitFor(net::MsgType::Welcome));
    }
    void create(const std::string& room, std::uint8_t capacity = 0,
                const std::string& password = {}) {
        net::NetTable options{{"maxPlayers", static_cast<std::int32_t>(capacity)}};
        if (!password.empty()) options["password"] = password;
        net::msg::CreateRoom m;
        m.name = room;
        m.options.refer(options);
        link.send(m);
        EXPECT_TRUE(link.waitFor(net::MsgType::JoinedRoom));
    }
    void join(const std::string& room, const std::string& password = {}) {
        link.joinRoom(room, password);
        EXPECT_TRUE(link.waitFor(net::MsgType::JoinedRoom));
    }
};

// The code of the next message of `type` (OpRefused, JoinFailed, WriteRefused), or -1.
template <class R>
int nextCode(RawRoomClient& client, std::chrono::milliseconds timeout = 3s) {
    auto bytes = client.waitFor(R::kType, timeout);
    if (!bytes) return -1;
    net::msg::Incoming in;
    R r;
    if (!in.open(*bytes, {}) || !in.decode(r)) return -2;
    return static_cast<int>(r.code);
}

Bytes payloadOf(std::size_t bytes) {
    return net::encodeValue(net::NetValue(net::NetValue::Bytes(bytes, 7)));
}

net::msg::RaiseEvent event(std::span<const std::uint8_t> payload,
                           net::EventCaching caching = net::EventCaching::DoNotCache) {
    net::msg::RaiseEvent e;
    e.code = 1;
    e.payload = payload;
    e.receivers = net::ReceiverGroup::Others;
    e.caching = caching;
    return e;
}

double waitMetric(RoomdProcess& daemon, const std::string& sample, double atLeast) {
    double value = -1;
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        value = metric(scrape(daemon.metricsPort()), sample);
        if (value >= atLeast) break;
        std::this_thread::sleep_for(50ms);
    }
    return value;
}

// Sends `messages`, then a reliable ping behind them; the time until its answer.
std::chrono::milliseconds timeThrough(RawRoomClient& client, const std::vector<Bytes>& messages) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& m : messages) client.sendBytes(m);
    client.send(net::msg::Ping{.clientTime = 1});
    EXPECT_TRUE(client.waitFor(net::MsgType::Pong, 60s));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(RoomdLimits, AnEventToTheLongestListOfActorsCostsNoMoreThanItsSize) {
    RoomdProcess daemon;
    ASSERT_TRUE(daemon.waitReady());
    Player hostile(daemon, "hostile"), mate(daemon, "mate");
    hostile.create("flood");
    mate.join("flood");

    // Repeats and outsiders are dropped: the mate gets one copy of a list naming it thrice.
    std::vector<net::ActorNumber> thrice = {2, 99, 2, 2, -5};
    auto e = event({});
    e.receivers = net::ReceiverGroup::Actors;
    e.actors = net::msg::IntList(thrice);
    hostile.link.send(e);
    EXPECT_EQ(mate.link.count(net::MsgType::EventMsg, 1s), 1);

    // As many receivers as the size limit allows, all different and none in the room, so
    // nothing is delivered and every one is checked; against a list as long whose
    // repeats of one number any reader sees through at once.
    auto listEvent = [](const std::vector<net::ActorNumber>& actors) {
        auto e = event({});
        e.receivers = net::ReceiverGroup::Actors;
        e.actors = net::msg::IntList(actors);
        Bytes b;
        net::msg::encode(e, b);
        return b;
    };
    std::vector<net::ActorNumber> distinct;
    for (std::size_t size = listEvent({}).size() + 2;;) {  // + 2: the array grows to 16 bits
        const net::ActorNumber a = 100 + static_cast<net::ActorNumber>(distinct.size());
        size += a < 128 ? 1 : a < 256 ? 2 : 3;  // msgpack's widths
        if (size > 65536) break;
        distinct.push_back(a);
    }
    ASSERT_LE(listEvent(distinct).size(), 65536u);
    const std::vector<net::ActorNumber> same(distinct.size(), 99);
    ASSERT_GT(distinct.size(), 21000u);
    const std::vector<Bytes> worst(10, listEvent(distinct)), plain(10, listEvent(same));
    const auto plainTime = timeThrough(hostile.link, plain);
    const auto worstTime = timeThrough(hostile.link, worst);
    EXPECT_LT(worstTime, plainTime + 1s)
        << "ten lists of " << distinct.size() << " actors took " << worstTime.count()
        << " ms, ten of one repeated " << plainTime.count() << " ms";
}

TEST(RoomdLimits, ASenderFillsOnlyItsShareOfTheCache) {
    // 64 cached entries per room: a room of 4 gives each player other than the master 16.
    RoomdProcess daemon({"--max-cache", "64", "--metrics", "127.0.0.1:0"});
    ASSERT_TRUE(daemon.waitReady());
    Player master(daemon, "master"), hostile(daemon, "hostile");
    master.create("arena", 4);
    hostile.join("arena");

    // Buffered calls on a scene view may come from anyone.
    const Bytes args = net::encodeValue(net::NetValue(net::NetArray{net::NetValue(1)}));
    net::msg::Rpc junk;
    junk.viewId = 5;
    junk.method = "Junk";
    junk.args = args;
    junk.target = net::RpcTarget::OthersBuffered;
    for (int k = 0; k < 70; ++k) hostile.link.send(junk);
    EXPECT_EQ(nextCode<net::msg::OpRefused>(hostile.link), int(net::ErrorCode::NotAllowed));

    // The master's room object is taken all the same.
    net::msg::Instantiate obj;
    obj.viewId = 1001;
    obj.templateName = "Flag";
    obj.roomObject = true;
    master.link.send(obj);
    EXPECT_TRUE(master.link.waitFor(net::MsgType::Instantiated));
    EXPECT_EQ(master.link.count(net::MsgType::OpRefused, 300ms), 0);

    // A late joiner is replayed the hostile's share and the master's object, no more.
    Player late(daemon, "late");
    late.join("arena");
    EXPECT_EQ(late.link.count(net::MsgType::RpcMsg, 500ms), 16);
    EXPECT_GE(waitMetric(daemon, "korvo_roomd_dropped_total{reason=\"cache_full\"}", 54), 54);
}

TEST(RoomdLimits, TheDaemonsCacheIsBoundedInBytesOverAllRooms) {
    // No relay rate here: these events are large on purpose.
    RoomdProcess daemon({"--metrics", "127.0.0.1:0", "--max-cache-bytes-total", "300000",
                         "--max-relay-bytes-per-second", "0"});
    ASSERT_TRUE(daemon.waitReady());
    Player first(daemon, "first"), second(daemon, "second");
    first.create("one");
    second.create("two");
    const Bytes big = payloadOf(60000);
    // Four fit in 300 kB; the fifth does not, in this room or in another.
    for (int k = 0; k < 5; ++k) first.link.send(event(big, net::EventCaching::AddToRoomCache));
    EXPECT_EQ(nextCode<net::msg::OpRefused>(first.link), int(net::ErrorCode::CacheBytesFull));
    second.link.send(event(big, net::EventCaching::AddToRoomCache));
    EXPECT_EQ(nextCode<net::msg::OpRefused>(second.link), int(net::ErrorCode::CacheBytesFull));
    // A room that goes gives its bytes back.
    first.link.send(net::msg::LeaveRoom{.becomeInactive = false});
    ASSERT_TRUE(first.link.waitFor(net::MsgType::LeftRoom));
    std::this_thread::sleep_for(100ms);
    second.link.send(event(big, net::EventCaching::AddToRoomCache));
    EXPECT_EQ(second.link.count(net::MsgType::OpRefused, 500ms), 0);
    EXPECT_EQ(waitMetric(daemon, "korvo_roomd_dropped_total{reason=\"cache_bytes\"}", 2), 2);
}

TEST(RoomdLimits, OneRoomsCacheHoldsAtMostItsBytes) {
    RoomdProcess daemon({"--metrics", "127.0.0.1:0", "--max-relay-bytes-per-second", "0"});
    ASSERT_TRUE(daemon.waitReady());
    Player hostile(daemon, "hostile");
    hostile.create("room");
    const Bytes big = payloadOf(60000);
    for (int k = 0; k < 80; ++k) hostile.link.send(event(big, net::EventCaching::AddToRoomCache));
    EXPECT_EQ(nextCode<net::msg::OpRefused>(hostile.link, 5s), int(net::ErrorCode::CacheBytesFull));
    Player late(daemon, "late");
    late.join("room");
    const int replayed = late.link.count(net::MsgType::EventMsg, 3s, 80);
    EXPECT_GT(replayed, 60);
    EXPECT_LE(replayed * 60000, 4 << 20) << "the default bound of a room: 4 MiB";
}

TEST(RoomdLimits, PropertiesAreBoundedInKeysAndBytes) {
    RoomdProcess daemon({"--metrics", "127.0.0.1:0"});
    ASSERT_TRUE(daemon.waitReady());
    Player hostile(daemon, "hostile"), mate(daemon, "mate");
    hostile.create("props");
    mate.join("props");

    net::NetTable many;  // the default bound is 256 keys
    for (int k = 0; k < 300; ++k) many["k" + std::to_string(k)] = k;
    const net::NetTable large{{"blob", net::NetValue(std::string(40000, 'x'))}};  // 32 KiB
    const net::NetTable fine{{"rTs1", 3}};
    struct Case {
        const char* what;
        const net::NetTable* props;
        bool room;
        int expected;
    };
    const Case cases[] = {
        {"room: too many keys", &many, true, int(net::ErrorCode::PropertiesTooLarge)},
        {"room: too many bytes", &large, true, int(net::ErrorCode::PropertiesTooLarge)},
        {"player: too many keys", &many, false, int(net::ErrorCode::PropertiesTooLarge)},
        {"player: too many bytes", &large, false, int(net::ErrorCode::PropertiesTooLarge)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.room) {
            net::msg::SetRoomProps m;
            m.props.refer(*c.props);
            hostile.link.send(m);
        } else {
            net::msg::SetPlayerProps m;
            m.actor = 1;
            m.props.refer(*c.props);
            hostile.link.send(m);
        }
        EXPECT_EQ(nextCode<net::msg::WriteRefused>(hostile.link), c.expected);
    }
    // Nothing refused reached the room: the first change the mate hears is the fine one.
    net::msg::SetRoomProps ok;
    ok.props.refer(fine);
    hostile.link.send(ok);
    net::msg::SetPlayerProps mine;
    mine.actor = 1;
    mine.props.refer(fine);
    hostile.link.send(mine);
    for (auto type : {net::MsgType::RoomProps, net::MsgType::PlayerProps}) {
        auto bytes = mate.link.waitFor(type);
        ASSERT_TRUE(bytes);
        net::WireReader reader;
        ASSERT_TRUE(reader.parse(*bytes));
        const auto changed = reader.root()[type == net::MsgType::RoomProps ? 1 : 2].asTable();
        EXPECT_EQ(changed, fine);
    }

    // Joining with too much is refused too, and so is a room made with it.
    Player joiner(daemon, "joiner");
    net::msg::JoinRoom join;
    join.name = "props";
    join.playerProps.refer(many);
    joiner.link.send(join);
    EXPECT_EQ(nextCode<net::msg::JoinFailed>(joiner.link), int(net::ErrorCode::PropertiesTooLarge));
    const net::NetTable options{{"props", many}};
    net::msg::CreateRoom create;
    create.name = "big";
    create.options.refer(options);
    joiner.link.send(create);
    EXPECT_EQ(nextCode<net::msg::JoinFailed>(joiner.link), int(net::ErrorCode::PropertiesTooLarge));
    EXPECT_GE(waitMetric(daemon, "korvo_roomd_writes_refused_total", 4), 4);
}

TEST(RoomdLimits, WrongPasswordsAreSlowedThenTheConnectionIsClosed) {
    RoomdProcess daemon({"--metrics", "127.0.0.1:0"});
    ASSERT_TRUE(daemon.waitReady());
    Player owner(daemon, "owner");
    owner.create("locked", 0, "s3cret");

    // An honest typo or two: answered at once, then the right password lets one in.
    Player honest(daemon, "honest");
    honest.link.joinRoom("locked", "secret");
    EXPECT_EQ(nextCode<net::msg::JoinFailed>(honest.link), int(net::ErrorCode::WrongPassword));
    honest.join("locked", "s3cret");

    // Five typos: the next try must wait half a second, and then the right one gets in.
    Player patient(daemon, "patient");
    for (int k = 0; k < 5; ++k) {
        patient.link.joinRoom("locked", "nope");
        EXPECT_EQ(nextCode<net::msg::JoinFailed>(patient.link), int(net::ErrorCode::WrongPassword));
    }
    patient.link.joinRoom("locked", "s3cret");
    EXPECT_EQ(nextCode<net::msg::JoinFailed>(patient.link), int(net::ErrorCode::TooManyTries));
    std::this_thread::sleep_for(600ms);
    patient.join("locked", "s3cret");

    // A guesser at full speed: five wrong answers, then it must wait, then it is let go.
    Player guesser(daemon, "guesser");
    for (int k = 0; k < 60; ++k) guesser.link.joinRoom("locked", "guess" + std::to_string(k));
    int wrong = 0, slowed = 0;
    for (int k = 0; k < 60; ++k) {
        const int code = nextCode<net::msg::JoinFailed>(guesser.link, 1s);
        if (code == int(net::ErrorCode::WrongPassword)) ++wrong;
        if (code == int(net::ErrorCode::TooManyTries)) ++slowed;
        if (code < 0) break;
    }
    EXPECT_EQ(wrong, 5);
    EXPECT_EQ(wrong + slowed, 49) << "the fiftieth try in a minute closes the connection";
    EXPECT_EQ(guesser.link.waitClosed(), net::CloseReason::Refused);
    EXPECT_EQ(waitMetric(daemon, "korvo_roomd_passwords_total{result=\"slowed\"}", 45), 45)
        << "the guesser's 44 and the patient player's one";
    EXPECT_EQ(waitMetric(daemon, "korvo_roomd_passwords_total{result=\"closed\"}", 1), 1);
}

TEST(RoomdLimits, AFloodIsCutToTheRelayRate) {
    // 20 kB/s for the test; the default is far above a 60 Hz match.
    RoomdProcess daemon({"--metrics", "127.0.0.1:0", "--max-relay-bytes-per-second", "20000"});
    ASSERT_TRUE(daemon.waitReady());
    Player flooder(daemon, "flooder"), mate(daemon, "mate");
    flooder.create("flood");
    mate.join("flood");
    const Bytes kilobyte = payloadOf(1000);
    for (int k = 0; k < 200; ++k) flooder.link.send(event(kilobyte), net::Delivery::Unreliable);
    const int got = mate.link.count(net::MsgType::EventMsg, 1500ms, 200);
    EXPECT_LT(got, 60) << "a second and a half at 20 kB/s, a second's burst";
    EXPECT_GE(got, 15);
    EXPECT_GE(waitMetric(daemon, "korvo_roomd_dropped_total{reason=\"rate_limited\"}", 100), 100);
}

}  // namespace
}  // namespace roomtest
