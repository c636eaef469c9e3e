// The room-service scenarios every transport must pass: properties, receivers, late
// joiners, master hand-over, kicks, time-outs and hostile packets.
#include <gtest/gtest.h>

#include "platform/net/protocol.h"
#include "platform/net/wire.h"
#include "tests/net/test_client.h"

namespace net::test {
namespace {

// Runs the same room scenarios over each transport that scenarioTransports() lists. A test builds
// its own Scenario, adds clients, brings them into a room and acts through ->, while what a client
// hears collects in its rec for the checks. Effects arrive over the network, so a step is followed
// by s.until() for something that must happen, or s.settle() for a span in which something must
// not. The checks rely on actor numbers following join order: the room's creator is 1, then the
// others as listed.
class Scenarios : public ::testing::TestWithParam<ScenarioTransport> {};

TEST_P(Scenarios, ThreeClientsSeeEachOthersProperties) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r1", a, {&b, &c}));

    // With n running 0, 1, 2, Ann gets Team1 and Kills 0, Bob Team2 and Kills 1, Cid Team1 and
    // Kills 2. The final checks look these up by actor number.
    int n = 0;
    for (auto* t : {&a, &b, &c}) {
        ASSERT_TRUE((*t)->setPlayerProperties(
            {{"Team", NetValue("Team" + std::to_string(1 + n % 2))}, {"Kills", n}}));
        // A client's own write reads back at once.
        EXPECT_EQ((*t)->localPlayer()->customProperties.at("Kills"), NetValue(n));
        ++n;
    }
    ASSERT_TRUE(a->setRoomProperties({{"rTs1", 0}, {"rGm", "TDM"}}));
    // The property writes come from three different clients, so waiting for the last one sent
    // would not prove the others arrived. The wait therefore asks every client for the room key
    // and for all three players' Kills.
    ASSERT_TRUE(s.until([&] {
        for (auto* t : {&a, &b, &c}) {
            if ((*t)->room()->customProperties.count("rGm") == 0) return false;
            for (ActorNumber actor = 1; actor <= 3; ++actor)
                if ((*t)->room()->player(actor)->customProperties.count("Kills") == 0) return false;
        }
        return true;
    }));
    for (auto* t : {&a, &b, &c}) {
        EXPECT_EQ((*t)->room()->player(1)->customProperties.at("Team"), NetValue("Team1"));
        EXPECT_EQ((*t)->room()->player(2)->customProperties.at("Team"), NetValue("Team2"));
        EXPECT_EQ((*t)->room()->player(3)->customProperties.at("Kills"), NetValue(2));
        EXPECT_EQ((*t)->room()->customProperties.at("rGm"), NetValue("TDM"));
        EXPECT_EQ((*t)->room()->player(2)->nickName, "Bob");
    }
}

// Each row sends one event and then inspects all three clients, so a missing delivery and an
// unwanted one both fail the row.
TEST_P(Scenarios, EventsReachTheRightReceivers) {
    struct Case {
        const char* name;
        int sender;  // index into clients
        ReceiverGroup receivers;
        // Actor numbers, which are one higher than the client indexes: target 3 is the client at
        // index 2.
        std::vector<ActorNumber> targets;
        std::vector<int> expected;  // indexes that receive it
    };
    const std::vector<Case> cases = {
        {"others", 0, ReceiverGroup::Others, {}, {1, 2}},
        {"all through the server", 0, ReceiverGroup::All, {}, {0, 1, 2}},
        {"master from a non-master", 1, ReceiverGroup::MasterClient, {}, {0}},
        {"chosen actors", 0, ReceiverGroup::Actors, {3}, {2}},
        {"chosen actors with the sender", 2, ReceiverGroup::Actors, {2, 3}, {1, 2}},
    };
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r1", a, {&b, &c}));
    std::vector<TestClient*> all{&a, &b, &c};
    // Each row uses its own code, 10 to 14, so an event left over from an earlier row cannot pass
    // for the current one.
    std::uint8_t code = 10;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Emptied per row because the check below counts events, 1 or 0, for this row alone.
        for (auto* t : all) t->rec.events.clear();
        RaiseEventOptions o;
        o.receivers = k.receivers;
        o.targetActors = k.targets;
        ASSERT_TRUE((*all[k.sender])->raiseEvent(code, NetTable{{"n", int(code)}}, o));
        // A fixed span rather than until(): the clients that must receive nothing offer no
        // condition to wait for.
        s.settle(60);
        for (int i = 0; i < 3; ++i) {
            bool expect = std::find(k.expected.begin(), k.expected.end(), i) != k.expected.end();
            ASSERT_EQ(all[i]->rec.events.size(), expect ? 1u : 0u) << "client " << i;
            if (expect) {
                const auto& e = all[i]->rec.events[0];
                EXPECT_EQ(e.code, code);
                EXPECT_EQ(e.info.sender, k.sender + 1);
                // Ann, at index 0, created the room and stays its master in all rows, so only her
                // events carry the flag.
                EXPECT_EQ(e.info.senderWasMaster, k.sender == 0);
                EXPECT_EQ(e.payload.get<NetTable>()->at("n"), NetValue(int(code)));
            }
        }
        ++code;
    }
    EXPECT_FALSE(a->raiseEvent(200, {}, {})) << "codes are 0..199";
}

TEST_P(Scenarios, LateJoinerGetsCachedEventsObjectsAndBufferedCallsInOrder) {
    Scenario s(GetParam());
    // Late is added here but connects only after the history has been made, so whatever it records
    // comes from the server's replay.
    auto &a = s.add("Ann"), &b = s.add("Bob"), &late = s.add("Late");
    ASSERT_TRUE(s.room("r1", a, {&b}));
    RaiseEventOptions cached;
    cached.caching = EventCaching::AddToRoomCache;
    ASSERT_TRUE(a->raiseEvent(1, NetTable{{"k", 1}}, cached));
    auto obj = a->instantiate("Player", {1, 2, 3}, {}, {NetValue("Team1")});
    ASSERT_TRUE(obj);
    s.settle(20);
    ASSERT_TRUE(b->rpc(obj->viewId, "SyncDamage", {NetValue(25.f), NetValue("Bob")},
                       RpcTarget::AllBuffered));
    // This call and event 3 below are the counterexamples: members may get them live, but neither
    // may appear in what Late is sent.
    ASSERT_TRUE(a->rpc(obj->viewId, "NotBuffered", {}, RpcTarget::Others));
    ASSERT_TRUE(a->raiseEvent(2, NetTable{{"k", 2}}, cached));
    RaiseEventOptions uncached;
    ASSERT_TRUE(a->raiseEvent(3, {}, uncached));
    s.settle(50);
    // Taken from Bob's copy, which came over the network, to compare with the creation time Late
    // receives.
    const std::uint32_t createdAt = b->object(obj->viewId)->createdAt;

    ASSERT_TRUE(s.connect(late));
    ASSERT_TRUE(late->joinRoom("r1"));
    // Event 2 comes last in the expected order, so once two events are in, the object and the
    // buffered call before it have arrived too.
    ASSERT_TRUE(s.until([&] { return late->inRoom() && late.rec.events.size() == 2; }));
    EXPECT_EQ(
        late.rec.only({"event", "instantiate", "rpc"}),
        (std::vector<std::string>{"event 1", "instantiate Player", "rpc SyncDamage", "event 2"}));
    // Replayed items keep their original stamp, marked as replays, and the object its
    // creation time; what members saw live is not marked.
    EXPECT_EQ(late.rec.rpcs[0].info.sender, 2);
    EXPECT_FALSE(late.rec.rpcs[0].info.senderWasMaster);
    EXPECT_TRUE(late.rec.rpcs[0].info.replayed);
    EXPECT_TRUE(late.rec.events[0].info.replayed);
    EXPECT_TRUE(late.rec.events[1].info.replayed);
    // Bob received event 1 live, so equal stamps show that the replay carries the original time
    // and not the time of Late's join.
    EXPECT_EQ(late.rec.events[0].info.serverTime, b.rec.events[0].info.serverTime);
    EXPECT_FALSE(b.rec.events[0].info.replayed);
    EXPECT_FALSE(b.rec.rpcs[0].info.replayed);
    EXPECT_EQ(late.rec.rpcs[0].args[0], NetValue(25.f));
    EXPECT_EQ(late.rec.instantiated[0].createdAt, createdAt);
    EXPECT_EQ(late.rec.instantiated[0].data[0], NetValue("Team1"));
    EXPECT_EQ(late.rec.instantiated[0].position, (Vec3{1, 2, 3}));
    EXPECT_EQ(late->viewOwner(obj->viewId), 1);

    // Destroying the object drops its buffered calls for the next joiner.
    ASSERT_TRUE(a->destroy(obj->viewId));
    auto& later = s.add("Later");
    // Gives the destroy time to reach the server before Later joins; otherwise the replay could
    // still contain the object.
    s.settle(50);
    ASSERT_TRUE(s.connect(later));
    ASSERT_TRUE(later->joinRoom("r1"));
    // The two cached events stay, since they belong to the room and not to the destroyed object.
    ASSERT_TRUE(s.until([&] { return later.rec.events.size() == 2; }));
    EXPECT_EQ(later.rec.only({"event", "instantiate", "rpc"}),
              (std::vector<std::string>{"event 1", "event 2"}));
    EXPECT_EQ(late->viewOwner(obj->viewId), 1) << "a view's owner stays known after destruction";
}

TEST_P(Scenarios, MasterLeavesAndTheNextTakesOverRoomObjects) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r1", a, {&b, &c}));
    // The final true makes the bot a room object, which passes from master to master. The Player
    // below is created without it and belongs to Ann, so it must go when she does.
    auto bot = a->instantiate("Bot", {}, {}, {NetValue("BOT A"), NetValue(1)}, true);
    auto own = a->instantiate("Player", {}, {});
    ASSERT_TRUE(bot && own);
    ASSERT_TRUE(a->rpc(bot->viewId, "RpcSync", {NetValue(1)}, RpcTarget::AllBuffered));
    // Cid must hold both objects before Ann leaves. Otherwise a null lookup later could mean that
    // the Player never arrived, not that it was cleaned up.
    ASSERT_TRUE(s.until([&] { return c->object(bot->viewId) && c->object(own->viewId); }));
    EXPECT_TRUE(a->isMine(bot->viewId));
    EXPECT_FALSE(b->isMine(bot->viewId));

    ASSERT_TRUE(a->leaveRoom());
    ASSERT_TRUE(s.until([&] {
        return b->isMasterClient() && c->masterClient() && c->masterClient()->actorNumber == 2;
    }));
    // Extra time lets a repeated notice show up, since the lists below must hold exactly one leave
    // and one switch, in that order.
    s.settle(30);
    for (auto* t : {&b, &c})
        EXPECT_EQ(t->rec.only({"player left", "master switched"}),
                  (std::vector<std::string>{"player left 1", "master switched 2"}));
    EXPECT_TRUE(b->isMine(bot->viewId)) << "room objects pass to the new master";
    EXPECT_NE(b->object(bot->viewId), nullptr);
    EXPECT_EQ(c->object(own->viewId), nullptr) << "the leaver's own objects are cleaned up";

    // The room object's buffered call outlived its sender.
    auto& late = s.add("Late");
    ASSERT_TRUE(s.connect(late));
    ASSERT_TRUE(late->joinRoom("r1"));
    // Ann has left by now, so this call can only come from the server's buffer, which keeps it
    // with the bot and not with its sender.
    ASSERT_TRUE(s.until([&] { return late.rec.rpcs.size() == 1; }));
    EXPECT_EQ(late.rec.rpcs[0].method, "RpcSync");
    EXPECT_TRUE(late->object(bot->viewId));
    EXPECT_FALSE(late->object(own->viewId));

    // The new master destroys the room object by id, even with no local copy left.
    ASSERT_TRUE(b->destroy(bot->viewId, true));
    ASSERT_TRUE(b->destroy(bot->viewId));
    ASSERT_TRUE(s.until(
        [&] { return c->object(bot->viewId) == nullptr && late->object(bot->viewId) == nullptr; }));
}

TEST_P(Scenarios, MasterKicksAPlayerOthersCannot) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r1", a, {&b, &c}));
    // The request itself succeeds on Bob's side; the refusal comes back from the server as
    // MasterOnly.
    ASSERT_TRUE(b->kickPlayer(3));
    s.settle(50);
    EXPECT_TRUE(c->inRoom()) << "a kick from a non-master is refused";
    EXPECT_EQ(b.rec.lastError, ErrorCode::MasterOnly);

    ASSERT_TRUE(a->kickPlayer(3));
    // Waits on both ends, because Cid's exit and Bob's smaller player count travel over different
    // links.
    ASSERT_TRUE(s.until([&] { return !c->inRoom() && b->room()->playerCount() == 2; }));
    EXPECT_EQ(c.rec.only({"kicked", "left room"}),
              (std::vector<std::string>{"kicked", "left room"}));
    EXPECT_TRUE(a.rec.saw("player left 3"));
    EXPECT_TRUE(c->isConnected()) << "a kicked client is back on the master, not disconnected";
}

TEST_P(Scenarios, VanishedClientIsTimedOutAndLeaves) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r1", a, {&b, &c}));
    auto obj = c->instantiate("Player", {}, {});
    // Ann must have Cid's object first, so that its absence at the end proves removal.
    ASSERT_TRUE(s.until([&] { return a->object(obj->viewId) != nullptr; }));
    s.env().vanish(*c.link);
    // The server notices only after its own time-out, so the limit follows the transport: with
    // ENet's 2000 ms the wait may last 7000 ms.
    ASSERT_TRUE(
        s.until([&] { return a->room()->playerCount() == 2 && b->room()->playerCount() == 2; },
                s.env().timeoutMs() + 5000));
    EXPECT_TRUE(a.rec.saw("player left 3"));
    EXPECT_EQ(a->object(obj->viewId), nullptr);
}

TEST_P(Scenarios, BadPacketsAreDroppedAndTheServerKeepsServing) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r1", a, {&b}));

    // A peer that sends garbage after a proper hello.
    auto raw = s.env().makeLink();
    ASSERT_TRUE(raw->connect(s.env().address()));
    ASSERT_TRUE(s.until([&] { return raw->state() == LinkState::Connected; }));
    std::vector<std::uint8_t> hello;
    // The hello is an array of six: message type, protocol version and four strings.
    WireWriter(hello)
        .array(6)
        .u(static_cast<std::uint8_t>(MsgType::Hello))
        .u(kProtocolVersion)
        .str("1.0")
        .str("eu")
        .str("Eve")
        .str("Eve");
    // Sent first on the same reliable delivery as the garbage, so the server already knows this
    // peer when the bad messages come.
    raw->send(hello, Delivery::Reliable);
    // The entries fail at different depths. The fourth is well-formed msgpack, an array holding 13
    // and nil, so decoding alone does not reject it; the last is 71,680 bytes long.
    const std::vector<std::vector<std::uint8_t>> garbage = {
        {0xc1},                                      // never-used msgpack byte
        {0x93, 0x0d},                                // array of 3 with one element
        {0xdd, 0xff, 0xff, 0xff, 0xff},              // array claiming 4 billion elements
        {0x92, 0xcc, 0x0d, 0xc0},                    // raise event with nothing in it
        std::vector<std::uint8_t>(70 * 1024, 0x90),  // oversized
    };
    for (const auto& g : garbage) raw->send(g, Delivery::Reliable);
    s.settle(100);
    // An environment may return nullptr when its server is out of reach, and then only the later
    // checks apply. The bound is "at least", five for this list, so other drops do not fail it.
    if (auto* st = s.env().stats()) {
        EXPECT_GE(st->droppedTotal(), garbage.size());
    }

    // A peer of another protocol version is refused with a reason it can show.
    std::vector<std::uint8_t> oldHello;
    WireWriter(oldHello)
        .array(6)
        .u(static_cast<std::uint8_t>(MsgType::Hello))
        .u(kProtocolVersion + 1)
        .str("1.0")
        .str("eu")
        .str("Old")
        .str("Old");
    auto old = s.env().makeLink();
    ASSERT_TRUE(old->connect(s.env().address()));
    ASSERT_TRUE(s.until([&] { return old->state() == LinkState::Connected; }));
    old->send(oldHello, Delivery::Reliable);
    std::vector<LinkEvent> got;
    // The refusal has to arrive before the link closes, so the link is polled during the wait and
    // the messages are searched afterwards.
    ASSERT_TRUE(s.until([&] {
        old->poll(got);
        return old->state() == LinkState::Disconnected;
    }));
    std::string reason;
    for (auto& e : got) {
        if (e.kind == LinkEvent::Kind::Received) {
            WireReader r;
            ASSERT_TRUE(r.parse(e.bytes));
            // A Refused message has its type at index 0 and its readable text at index 2.
            if (r.root()[0].asUint() == static_cast<std::uint8_t>(MsgType::Refused))
                reason = std::string(*r.root()[2].asStr());
        }
    }
    EXPECT_NE(reason.find("protocol version"), std::string::npos) << reason;

    // The room still works.
    ASSERT_TRUE(a->raiseEvent(5, NetTable{{"ok", true}}, {}));
    // Bob's list was empty until now, so a count of exactly one also shows that none of the
    // garbage reached him as an event.
    ASSERT_TRUE(s.until([&] { return b.rec.events.size() == 1; }));
}

// The transport's name becomes the test name's suffix, so it must be unique in the list and hold
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Transports, Scenarios, ::testing::ValuesIn(scenarioTransports()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace net::test
