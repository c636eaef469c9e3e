// Server core rules, driven through real clients over loopback: join errors, expected-
// value writes, master-only writes, seats, lobby list, regions, friends, streams.
#include <gtest/gtest.h>

#include "platform/net/protocol.h"
#include "platform/net/wire.h"
#include "tests/net/test_client.h"

namespace net::test {
namespace {

// Checks the server's rules one at a time, with clients over each transport that
// scenarioTransports() lists. An ordinary request goes through a client, whose call only reports
// that it was sent; the server's answer shows up later in rec, so a test waits before it reads.
// Where a client would stop a request itself, the test writes the message by hand and sends it on
// the client's link, so that the server has to judge it. Within this namespace the name ServerCore
// means this fixture, not the server class.
class ServerCore : public ::testing::TestWithParam<ScenarioTransport> {};

TEST_P(ServerCore, JoinErrorsCarryTheirCodes) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    RoomOptions full;
    // The creator takes the only seat, so the room is full as soon as it exists.
    full.maxPlayers = 1;
    RoomOptions locked;
    locked.password = "s3cret";
    RoomOptions unique;
    unique.uniqueNicknames = true;
    ASSERT_TRUE(s.connect(a));
    ASSERT_TRUE(s.connect(b));
    auto make = [&](const std::string& name, RoomOptions o) {
        ASSERT_TRUE(a->createRoom(name, o));
        ASSERT_TRUE(s.until([&] { return a->inRoom(); }));
    };
    // One client can be in one room at a time: use more hosts.
    auto& h2 = s.add("Ann");
    // Hal sits in the room with unique nicknames; unique3 below carries the same name and must be
    // turned away there.
    auto& h3 = s.add("Hal");
    auto& h4 = s.add("Ivy");
    make("full", full);
    ASSERT_TRUE(s.connect(h2));
    ASSERT_TRUE(h2->createRoom("locked", locked));
    ASSERT_TRUE(s.connect(h3));
    ASSERT_TRUE(h3->createRoom("unique", unique));
    ASSERT_TRUE(s.connect(h4));
    ASSERT_TRUE(h4->createRoom("closed", {}));
    ASSERT_TRUE(s.until([&] { return h2->inRoom() && h3->inRoom() && h4->inRoom(); }));
    ASSERT_TRUE(h4->setRoomOpen(false));
    // The close must reach the server before Bob tries the room, or his join would succeed.
    s.settle(20);

    struct Case {
        const char* what;
        // Returns whether the request went out, not whether it was granted; the refusal arrives
        // later in lastError.
        std::function<bool()> act;
        ErrorCode expected;
    };
    auto& unique3 = s.add("Hal");
    ASSERT_TRUE(s.connect(unique3));
    const std::vector<Case> cases = {
        {"missing", [&] { return b->joinRoom("nope"); }, ErrorCode::RoomMissing},
        {"full", [&] { return b->joinRoom("full"); }, ErrorCode::RoomFull},
        {"closed", [&] { return b->joinRoom("closed"); }, ErrorCode::RoomClosed},
        {"duplicate", [&] { return b->createRoom("full", {}); }, ErrorCode::RoomExists},
        {"no password", [&] { return b->joinRoom("locked"); }, ErrorCode::WrongPassword},
        {"wrong password", [&] { return b->joinRoom("locked", "guess"); },
         ErrorCode::WrongPassword},
        {"nickname taken", [&] { return unique3->joinRoom("unique"); }, ErrorCode::NicknameTaken},
        {"random finds none",
         [&] {
             // None of the four rooms sets rGm, so the filter matches nothing.
             return b->joinRandomRoom({{"rGm", "CTF"}});
         },
         ErrorCode::NoMatchFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are reset because the wait below takes any value other than Ok as the answer to
        // this row.
        b.rec.lastError = unique3.rec.lastError = ErrorCode::Ok;
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(s.until([&] {
            return b.rec.lastError != ErrorCode::Ok || unique3.rec.lastError != ErrorCode::Ok;
        }));
        // Only one of the two clients acts in a row, so the one that is not Ok holds the answer.
        EXPECT_EQ(b.rec.lastError == ErrorCode::Ok ? unique3.rec.lastError : b.rec.lastError,
                  c.expected);
        EXPECT_FALSE(b->inRoom());
    }
    // The right password lets Bob in; random join never picks the locked room.
    ASSERT_TRUE(b->joinRoom("locked", "s3cret"));
    ASSERT_TRUE(s.until([&] { return b->inRoom(); }));
    ASSERT_TRUE(b->leaveRoom());
    // Bob has to be back on the master before he can ask for another room.
    ASSERT_TRUE(
        s.until([&] { return !b->inRoom() && b->state() == ClientState::ConnectedToMaster; }));
    // One candidate remains: "full" has no seat, "closed" is shut and "locked" needs a password,
    // while Bob's nickname is free in "unique".
    ASSERT_TRUE(b->joinRandomRoom());
    ASSERT_TRUE(s.until([&] { return b->inRoom(); }));
    EXPECT_EQ(b->room()->name, "unique");
}

TEST_P(ServerCore, ExpectedValueWritesLetOnlyOneStartTakeEffect) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    RoomOptions o;
    o.customRoomProperties = {{"WaitingState", 0}};
    ASSERT_TRUE(s.room("r", a, {&b}, o));
    // Both writes carry the same condition. Ann's is sent first and turns 0 into 1, so Bob's no
    // longer matches when the server checks it.
    NetTable expected{{"WaitingState", 0}};
    ASSERT_TRUE(a->setRoomProperties({{"WaitingState", 1}, {"by", "Ann"}}, &expected));
    ASSERT_TRUE(b->setRoomProperties({{"WaitingState", 1}, {"by", "Bob"}}, &expected));
    EXPECT_EQ(a->room()->customProperties.at("WaitingState"), NetValue(0))
        << "an expected-value write waits for the server";
    ASSERT_TRUE(s.until([&] { return b.rec.refusedWrites == 1; }));
    // Leaves time for a wrong refusal to reach Ann and for her values to reach both clients.
    s.settle(30);
    EXPECT_EQ(a.rec.refusedWrites, 0);
    EXPECT_EQ(b.rec.lastError, ErrorCode::ExpectedValueMismatch);
    // A refused write must change none of its keys: had Bob's been applied in part, "by" would
    // read Bob.
    for (auto* t : {&a, &b}) EXPECT_EQ((*t)->room()->customProperties.at("by"), NetValue("Ann"));
}

TEST_P(ServerCore, MasterOnlyKeysAndRoomStateRefuseOthersAndCount) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    RoomOptions o;
    o.masterOnlyKeys = {"rTs"};
    ASSERT_TRUE(s.room("r", a, {&b}, o));
    // Bob's client would refuse locally; a forged message must be refused by the server.
    std::vector<std::uint8_t> forged;
    WireWriter(forged).array(3).u(std::uint8_t(MsgType::SetRoomProps)).table({{"rTs", 2}}).nil();
    // Sending on the link goes beneath Bob's client and its own checks.
    b.link->send(forged, Delivery::Reliable);
    std::vector<std::uint8_t> close;
    WireWriter(close).array(2).u(std::uint8_t(MsgType::SetRoomState)).table({{"open", false}});
    b.link->send(close, Delivery::Reliable);
    std::vector<std::uint8_t> others;  // Bob writing Ann's player properties
    // The 1 is Ann's actor number; Bob is actor 2, so this targets a player other than the sender.
    WireWriter(others)
        .array(4)
        .u(std::uint8_t(MsgType::SetPlayerProps))
        .i(1)
        .table({{"Kills", 99}})
        .nil();
    b.link->send(others, Delivery::Reliable);
    s.settle(60);
    EXPECT_EQ(a->room()->customProperties.count("rTs"), 0u);
    EXPECT_TRUE(a->room()->isOpen);
    EXPECT_EQ(a->room()->player(1)->customProperties.count("Kills"), 0u);
    // The server counts all three refusals, while Bob's client records two as refused writes.
    // Reading the counter needs an environment whose stats() is not nullptr.
    EXPECT_EQ(s.env().stats()->refusedWrites, 3u);
    EXPECT_EQ(b.rec.refusedWrites, 2);

    // The same key and the same room state, now changed by the master, go through and reach Bob.
    // This shows that the refusals depended on the sender.
    ASSERT_TRUE(a->setRoomProperties({{"rTs", 1}}));
    ASSERT_TRUE(a->setRoomOpen(false));
    ASSERT_TRUE(
        s.until([&] { return b->room()->customProperties.count("rTs") && !b->room()->isOpen; }));
}

TEST_P(ServerCore, RejoinWithinTheSeatTimeKeepsTheActorNumber) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    RoomOptions o;
    o.playerTtlMs = 2000;
    ASSERT_TRUE(s.room("r", a, {&b}, o));
    ASSERT_TRUE(b->setPlayerProperties({{"Kills", 4}}));
    s.settle(30);
    // Passing true keeps the seat for playerTtlMs, here 2000 ms, instead of giving it up.
    ASSERT_TRUE(b->leaveRoom(true));
    // playerCount() leaves out inactive players: it drops to 1 while player(2) is still there,
    // marked inactive.
    ASSERT_TRUE(s.until([&] { return a->room()->playerCount() == 1; }));
    EXPECT_TRUE(a->room()->player(2)->isInactive);
    ASSERT_TRUE(s.until([&] { return b->state() == ClientState::ConnectedToMaster; }));
    ASSERT_TRUE(b->rejoinRoom());
    ASSERT_TRUE(s.until([&] { return b->inRoom(); }));
    EXPECT_EQ(b->localActor(), 2);
    // Kills was set before the leave and not again, so the value comes from the kept seat.
    EXPECT_EQ(b->localPlayer()->customProperties.at("Kills"), NetValue(4));
    EXPECT_TRUE(s.until([&] { return a->room()->playerCount() == 2; }));

    // Past the seat time the seat is gone and the rest see a final leave.
    ASSERT_TRUE(b->leaveRoom(true));
    ASSERT_TRUE(s.until([&] { return b->state() == ClientState::ConnectedToMaster; }));
    // 100 ms beyond the 2000 ms seat time, so the seat has expired when Bob tries again.
    s.settle(2100);
    EXPECT_EQ(a->room()->player(2), nullptr);
    // Cleared so that the wait below sees the answer to this rejoin and not an older error.
    b.rec.lastError = ErrorCode::Ok;
    ASSERT_TRUE(b->rejoinRoom());
    ASSERT_TRUE(s.until([&] { return b.rec.lastError != ErrorCode::Ok; }));
    EXPECT_EQ(b.rec.lastError, ErrorCode::SeatMissing);
}

TEST_P(ServerCore, LobbyListsOpenRoomsAndMarksTheRemovedOnes) {
    ServerConfig config;
    // Shorter than the 300 ms settle further down, so at least one statistics push falls within
    // it.
    config.lobbyStatsIntervalMs = 200;
    Scenario s(GetParam(), config);
    auto &a = s.add("Ann"), &b = s.add("Bob"), &l = s.add("Lou");
    RoomOptions o;
    o.customRoomProperties = {{"rGm", "TDM"}, {"secret", 1}};
    o.customRoomPropertiesForLobby = {"rGm"};
    o.password = "pw";
    ASSERT_TRUE(s.connect(l));
    ASSERT_TRUE(l->joinLobby());
    ASSERT_TRUE(s.until([&] { return l->inLobby(); }));
    ASSERT_TRUE(s.connect(a));
    ASSERT_TRUE(a->createRoom("r", o));
    ASSERT_TRUE(s.until([&] { return l->roomList().count("r") == 1; }));
    l->joinRoom("r", "wrong");
    ASSERT_TRUE(s.until([&] { return l.rec.lastError == ErrorCode::WrongPassword; }));
    EXPECT_TRUE(l->inLobby()) << "a failed join leaves the client in the lobby";
    // A reference into Lou's own list, so it is read before the waits below let that list change.
    const RoomInfo& info = l->roomList().at("r");
    EXPECT_EQ(info.customProperties, (NetTable{{"rGm", "TDM"}})) << "only lobby keys are listed";
    EXPECT_TRUE(info.hasPassword);
    EXPECT_EQ(info.playerCount, 1);
    ASSERT_TRUE(s.connect(b));
    ASSERT_TRUE(b->createRoom("r2", {}));
    ASSERT_TRUE(s.until([&] { return l->roomList().count("r2") == 1; }));
    s.settle(300);  // the statistics push
    EXPECT_EQ(l->lobbyStats().rooms, 2);
    // Three players are online: Ann and Bob each in a room, Lou in the lobby.
    EXPECT_EQ(l->lobbyStats().players, 3);
    EXPECT_EQ(l->lobbyStats().playersInRooms, 2);
    EXPECT_EQ(l->lobbyStats().playersInLobby, 1);

    ASSERT_TRUE(a->setRoomVisible(false));  // hidden
    ASSERT_TRUE(b->leaveRoom());            // emptied
    ASSERT_TRUE(s.until([&] { return l->roomList().empty(); }));
    int removed = 0;
    for (const auto& e : l.rec.lastList) removed += e.removedFromList;
    // The two removals may come in one update or in two, so the last update is sure to hold only
    // one of them.
    EXPECT_GE(removed, 1);
}

TEST_P(ServerCore, VersionsAndRegionsNeverMeet) {
    ServerConfig config;
    // Region "asia" is left out, so Dee's connection has to be refused.
    config.regions = {"eu", "us"};
    Scenario s(GetParam(), config);
    auto& a = s.add("Ann", "1.0", "eu");
    auto& b = s.add("Bob", "2.0", "eu");
    auto& c = s.add("Cid", "1.0", "us");
    auto& d = s.add("Dee", "1.0", "asia");
    ASSERT_TRUE(s.connect(a) && s.connect(b) && s.connect(c));
    ASSERT_TRUE(a->createRoom("r", {}));
    ASSERT_TRUE(s.until([&] { return a->inRoom(); }));
    // Bob differs from Ann only in version and Cid only in region. Both get RoomMissing, as if the
    // room did not exist.
    for (auto* t : {&b, &c}) {
        ASSERT_TRUE((*t)->joinRoom("r"));
        ASSERT_TRUE(s.until([&] { return t->rec.lastError != ErrorCode::Ok; }));
        EXPECT_EQ(t->rec.lastError, ErrorCode::RoomMissing);
    }
    // Called on the client itself, because ending up disconnected is the expected result here.
    ASSERT_TRUE(d->connect());
    ASSERT_TRUE(s.until([&] { return d->state() == ClientState::Disconnected; }));
    EXPECT_EQ(d.rec.cause, DisconnectCause::Refused);
    EXPECT_NE(d.rec.causeMessage.find("region 'asia'"), std::string::npos) << d.rec.causeMessage;
}

TEST_P(ServerCore, FriendLookupTellsOnlineAndRoom) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob"), &c = s.add("Cid");
    ASSERT_TRUE(s.room("r", a, {}));
    ASSERT_TRUE(s.connect(b) && s.connect(c));
    ASSERT_TRUE(c->findFriends({"Ann", "Bob", "Zed"}));
    ASSERT_TRUE(s.until([&] { return c.rec.friends.size() == 3; }));
    // Answers come in the order of the names asked for. Zed was never added as a client, yet still
    // gets an entry, marked offline.
    const auto& f = c.rec.friends;
    EXPECT_TRUE(f[0].isOnline && f[0].isInRoom);
    EXPECT_EQ(f[0].room, "r");
    EXPECT_TRUE(f[1].isOnline && !f[1].isInRoom);
    EXPECT_FALSE(f[2].isOnline);
}

// Writes one entry for its view whenever the client collects stream data, counting 1, 2, 3, so a
// receiver can tell order and repeats from the value alone. The view must be set before the
// listener is added.
struct Streamer : ClientListener {
    ViewId view = 0;
    int value = 0;
    void onStreamWrite(StreamEntries& out) override { out.add(view).emplace_back(++value); }
};

TEST_P(ServerCore, StreamsFlowFromOwnersAtTheSendRate) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r", a, {&b}));
    auto obj = a->instantiate("Player", {}, {});
    Streamer mine, notMine;
    mine.view = obj->viewId;
    notMine.view = obj->viewId;  // Bob claims Ann's view: his client drops it
    a->addListener(&mine);
    b->addListener(&notMine);
    const std::uint64_t start = s.env().nowMs();
    s.settle(1000);
    // 10 per second by default. Over a real transport a loaded machine stretches the
    // settling second, so the upper bound follows the time that really passed.
    const std::uint64_t elapsedMs = s.env().nowMs() - start;
    EXPECT_GE(b.rec.streams.size(), 9u);
    // One stream per 100 ms plus one for the edge: 1000 ms allows 11, and a run stretched to 1500
    // ms allows 16.
    EXPECT_LE(b.rec.streams.size(), elapsedMs / 100 + 1);
    EXPECT_TRUE(a.rec.streams.empty());
    int last = 0;
    for (auto& [v, values] : b.rec.streams) {
        EXPECT_EQ(v, obj->viewId);
        // Strictly rising values rule out repeats and reordering, but allow gaps, since a stream
        // update may be lost.
        EXPECT_GT(values[0].asInt(), last);
        last = values[0].asInt();
    }
    // A forged stream for a view Bob does not own is dropped by the server.
    std::vector<std::uint8_t> forged;
    // Built by hand because Bob's client drops views he does not own, so only a raw message puts
    // the server's ownership check to the test.
    WireWriter w(forged);
    w.array(3)
        .u(std::uint8_t(MsgType::Stream))
        .u(9999)
        .array(1)
        .array(2)
        .i(obj->viewId)
        .bin(encodeValue(NetArray{NetValue(-1)}));
    auto before = a.rec.streams.size();
    b.link->send(forged, Delivery::UnreliableSequenced);
    s.settle(50);
    EXPECT_EQ(a.rec.streams.size(), before);
    // The streamers are declared after s and destroyed before it, so the clients must let go of
    // them first.
    a->removeListener(&mine);
    b->removeListener(&notMine);
}

TEST_P(ServerCore, AnEmptiedRoomGoesWhenItsLastSeatExpires) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &l = s.add("Lou"), &b = s.add("Bob");
    ASSERT_TRUE(s.connect(l) && s.connect(b));
    ASSERT_TRUE(l->joinLobby());
    RoomOptions o;
    o.playerTtlMs = 500;
    ASSERT_TRUE(s.room("r", a, {}, o));
    ASSERT_TRUE(s.until([&] { return l->roomList().count("r") == 1; }));
    // With the seat held for 500 ms, the room has no active player but still exists, which
    // separates leaving the list from leaving the server.
    ASSERT_TRUE(a->leaveRoom(true));
    ASSERT_TRUE(s.until([&] { return l->roomList().empty(); }))
        << "an empty room leaves the list at once";
    // The 1000 ms limit leaves room for the 500 ms seat time.
    ASSERT_TRUE(s.until([&] { return s.env().stats()->rooms == 0; }, 1000))
        << "and the server once the seat expires";
    ASSERT_TRUE(b->joinRoom("r"));
    ASSERT_TRUE(s.until([&] { return b.rec.lastError != ErrorCode::Ok; }));
    EXPECT_EQ(b.rec.lastError, ErrorCode::RoomMissing);
}

TEST_P(ServerCore, HiddenRoomsNeverReachTheLobby) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &l = s.add("Lou");
    ASSERT_TRUE(s.connect(l));
    ASSERT_TRUE(l->joinLobby());
    RoomOptions o;
    o.isVisible = false;
    ASSERT_TRUE(s.room("secret", a, {}, o));
    ASSERT_TRUE(a->leaveRoom());
    std::vector<std::string> names;
    struct Watch : ClientListener {
        std::vector<std::string>* names;
        void onRoomListUpdate(const std::vector<RoomInfo>& r) override {
            for (const auto& e : r) names->push_back(e.name);
        }
    } watch;
    // Watch is a local struct and cannot use the test's variables directly, so it gets a pointer
    // to the vector.
    watch.names = &names;
    l->addListener(&watch);
    s.settle(200);
    l->removeListener(&watch);
    EXPECT_TRUE(names.empty());
    // No seat time is set in this room, so Ann's leave ends it within the settle above.
    EXPECT_EQ(s.env().stats()->rooms, 0u);
}

TEST_P(ServerCore, CallsThroughTheServerComeBackInTheSameOrderEverywhere) {
    Scenario s(GetParam());
    auto &a = s.add("Ann"), &b = s.add("Bob");
    ASSERT_TRUE(s.room("r", a, {&b}));
    // View 1 has no object behind it; the test is about the order of the calls, not about an
    // object.
    ASSERT_TRUE(b->rpc(1, "fromBob", {}, RpcTarget::AllViaServer));
    ASSERT_TRUE(a->rpc(1, "fromAnn", {}, RpcTarget::AllViaServer));
    EXPECT_TRUE(a.rec.rpcs.empty()) << "not run locally before the server's copy";
    ASSERT_TRUE(s.until([&] { return a.rec.rpcs.size() == 2 && b.rec.rpcs.size() == 2; }));
    // The calls come from two links and either may reach the server first, so the logs are
    // compared with each other and not with a fixed order.
    EXPECT_EQ(a.rec.only({"rpc"}), b.rec.only({"rpc"}));
    // Whoever did not come first must be second: after "fromBob" the sender is Ann, actor 1,
    // otherwise Bob, actor 2.
    EXPECT_EQ(a.rec.rpcs[1].info.sender, a.rec.rpcs[0].method == "fromBob" ? 1 : 2);
}

// A full name reads Transports/ServerCore.HiddenRoomsNeverReachTheLobby/Loopback, which helps when
// filtering for one transport.
INSTANTIATE_TEST_SUITE_P(Transports, ServerCore, ::testing::ValuesIn(scenarioTransports()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace net::test
