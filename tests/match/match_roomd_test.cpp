// Team deathmatch to the goal and a four-player kick vote against korvo-roomd over ENet on
// 127.0.0.1, in real time: the stamps, buffered calls and compare-and-set writes the match
// relies on, as the daemon delivers them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/kx_extensions.h"
#include "match/kx_kick_votation.h"
#include "match/kx_match_time_manager.h"
#include "platform/engine/input.h"
#include "platform/net/enet/enet_client_link.h"
#include "tests/match/match_fixture.h"
#include "tests/room/roomd_process.h"

using namespace match_test;

namespace {

// Owns the daemon process for the length of one test. Its settings set no clock, unlike the
// loopback ones, because time here is real time.
struct RoomdTransport final : Transport {
    roomtest::RoomdProcess daemon;
    // Waits until the daemon is ready before a peer asks for its address. A constructor cannot use
    // ASSERT_TRUE, hence EXPECT_TRUE.
    RoomdTransport() { EXPECT_TRUE(daemon.waitReady()); }
    net::ClientSettings settings(const std::string& nick) override {
        net::ClientSettings s;
        s.nickname = s.userId = nick;
        s.serverAddress = daemon.address();
        return s;
    }
    net::Client::LinkFactory links() override {
        return [] { return std::make_unique<net::EnetClientLink>(); };
    }
    // Sleeping is what lets the daemon and the network work between frames. The peers are still
    // stepped by the fixed frame length, whatever the sleep really took.
    void advance(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

class RoomdMatch : public MatchRoomTest {
  protected:
    // Set in the constructor so that it is in place when the test body calls StartRoom.
    RoomdMatch() : MatchRoomTest(std::make_unique<RoomdTransport>()) {
        configure = [](kx_GameData& d) {
            d.useCountDownOnStart = false;
            d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        };
    }
    // Asks each client in its own world, as every peer has its own time manager.
    bool clocksRunning() {
        for (std::size_t i = 0; i < size(); ++i)
            if (!in(i, [] { return kx_MatchTimeManager::Instance()->Initialized; })) return false;
        return true;
    }
};

TEST_F(RoomdMatch, TeamDeathMatchToTheGoalEndsTheRoundEverywhere) {
    StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM", 2, 300));
    ASSERT_TRUE(Until([&] { return clocksRunning(); }));
    SpawnAll({Team::Team1, Team::Team2, Team::Team1});
    // Ann and Cid kill Bob in the same frame: both points must reach "rTs1".
    Kill(0, 1);
    // No frame runs between the two kills, so neither client has seen the other's point when it
    // scores. If one write replaced the other, the score would stay at 1 and the goal of 2 would
    // not be reached.
    Kill(2, 1);
    ASSERT_TRUE(Until([&] {
        for (std::size_t i = 0; i < size(); ++i)
            if (!in(i, [] { return kx_MatchTimeManager::Instance()->isFinish; })) return false;
        return true;
    })) << "the goal of 2 ends the round on every client";
    // The score is read from each client's own copy of the room, so this also checks that the
    // final value was delivered.
    for (std::size_t i = 0; i < size(); ++i)
        EXPECT_EQ(kx_Extensions::GetRoomScore(peer(i).client().room(), Team::Team1), 2);
}

TEST_F(RoomdMatch, AFourPlayerVoteKicksTheTarget) {
    StartRoom({"Ann", "Bob", "Cid", "Dan"}, MatchRoomProps("TDM", 50, 300));
    ASSERT_TRUE(Until([&] { return clocksRunning(); }));
    // Bob asks to kick Dan. The target is looked up by actor number in Bob's room, since player
    // objects belong to one client.
    in(1, [&] {
        kx_KickVotation::Instance()->RequestKick(
            peer(1).client().room()->player(peer(3).client().localActor()));
    });
    ASSERT_TRUE(Until([&] { return in(2, [] { return kx_KickVotation::Instance()->IsOpen; }); }));
    ASSERT_TRUE(Until([&] { return in(0, [] { return kx_KickVotation::Instance()->IsOpen; }); }));
    // Ann and Cid vote yes: two of the three who may vote, which is enough without Bob's vote.
    for (std::size_t voter : {std::size_t(0), std::size_t(2)}) {
        engine::Input::of(peer(voter).world()).scripted().tap(engine::KeyCode::F1);
        Step(4);
    }
    ASSERT_TRUE(Until([&] { return !peer(3).client().inRoom(); }));
    ASSERT_TRUE(Until([&] { return !in(1, [] { return kx_KickVotation::Instance()->IsOpen; }); }));
}

}  // namespace
