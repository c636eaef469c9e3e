// The room menu and the ways out: menu states, the pause and scoreboard keys, team changes,
// the idle and high-ping kicks (back to the lobby), spectating, leaving with confirmation,
// and the kick vote with its outcomes and the messages a sender may not send.
#include <gtest/gtest.h>

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_afk.h"
#include "match/kx_kick_votation.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_room_menu.h"
#include "match/kx_room_menu_hud.h"
#include "match/kx_watch_mode.h"
#include "match/match_probe.h"
#include "match/room_props.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "tests/match/match_fixture.h"

using namespace match_test;
using engine::KeyCode;

namespace {

class MenuRoom : public MatchRoomTest {
  protected:
    // Both settings let a test begin without waiting: no countdown before the match, and players
    // go straight to the map. Tests that assign their own configure replace this one entirely and
    // must repeat both.
    MenuRoom() {
        configure = [](kx_GameData& d) {
            d.useCountDownOnStart = false;
            d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        };
    }
    // Instance() answers for the current world, so these accessors open peer i's scope for the
    // lookup. The reference remains usable afterwards, but calls that need a current world still
    // go through in().
    kx_RoomMenuHud& hud(std::size_t i) {
        return *in(i, [] { return kx_RoomMenuHud::Instance(); });
    }
    kx_UIReferences& frame(std::size_t i) {
        return *in(i, [] { return kx_UIReferences::Instance(); });
    }
    RoomMenuState state(std::size_t i) { return frame(i).menuState; }
    engine::ScriptedInput& keys(std::size_t i) {
        return engine::Input::of(peer(i).world()).scripted();
    }
    // The given properties overwrite the defaults, a goal of 50 and 300 seconds, which are high
    // enough that the match does not end during the vote and menu tests. Returns once Ann's match
    // clock is running.
    void start(const std::vector<std::string>& nicks, const std::string& mode = "TDM",
               net::NetTable props = {}) {
        net::NetTable room = MatchRoomProps(mode, 50, 300);
        for (auto& [k, v] : props) room[k] = v;
        StartRoom(nicks, room);
        // Every client goes back to its lobby scene once it has left the room.
        for (auto& p : peers_) p->world().scenes().addScene("MainMenu", [](engine::World&) {});
        ASSERT_TRUE(Until(
            [&] { return in(0, [] { return kx_MatchTimeManager::Instance()->Initialized; }); }));
    }
    // Every link made from now on has a round trip of 240 ms.
    void slowLinks() {
        // The cast holds because MenuRoom leaves the transport at its loopback default. The delay
        // of 120 ms applies in each direction. Call this before start(), since links that already
        // exist keep their old conditions.
        static_cast<LoopbackTransport&>(*transport_).service.network().setConditions({120, 0, 0});
    }
    bool inLobby(std::size_t i) { return peer(i).world().scenes().activeSceneName() == "MainMenu"; }
};

TEST_F(MenuRoom, MenuStatesFollowThePauseAndScoreboardKeys) {
    start({"Ann", "Bob"});
    EXPECT_EQ(state(0), RoomMenuState::Init);
    keys(0).tap(KeyCode::Escape);
    // A few frames for the key to be read and the menu to react.
    Step(3);
    EXPECT_EQ(state(0), RoomMenuState::Init) << "no pause before the first spawn";
    // Joining a team is also Ann's first spawn, which is what makes the pause key work below.
    in(0, [&] { hud(0).JoinTeam(Team::Team1); });
    EXPECT_EQ(state(0), RoomMenuState::Hidde);
    ASSERT_TRUE(peer(0).manager().FirstSpawnDone());
    keys(0).tap(KeyCode::Escape);
    Step(3);
    EXPECT_EQ(state(0), RoomMenuState::Full);
    EXPECT_TRUE(frame(0).BottomMenu->activeSelf());
    keys(0).tap(KeyCode::Escape);
    Step(3);
    EXPECT_EQ(state(0), RoomMenuState::Hidde);
    // Held down instead of tapped, because the scoreboard stays up only as long as the key is
    // down.
    keys(0).keyDown(KeyCode::N);
    Step(3);
    EXPECT_EQ(state(0), RoomMenuState::Scoreboard) << "shown while held";
    keys(0).keyUp(KeyCode::N);
    Step(3);
    EXPECT_EQ(state(0), RoomMenuState::Hidde);
    // Set by hand, which spares playing a whole match to reach its end.
    in(0, [] { kx_RoomMenu::Instance()->isFinish = true; });
    keys(0).keyDown(KeyCode::N);
    Step(3);
    EXPECT_EQ(state(0), RoomMenuState::Hidde) << "not once the match is over";
}

TEST_F(MenuRoom, ThreeTeamChangesAfterTheFirstJoinThenNoMore) {
    // Replaces the fixture's configuration, so its two settings are repeated here.
    configure = [](kx_GameData& d) {
        d.useCountDownOnStart = false;
        d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        d.CanChangeTeam = true;
        d.MaxChangeTeamTimes = 3;
    };
    start({"Ann", "Bob"});
    auto offered = [&] { return frame(0).ChangeTeamButton->gameObject().activeSelf(); };
    in(0, [&] { hud(0).JoinTeam(Team::Team1); });
    EXPECT_TRUE(offered());
    // Ann starts in Team1, so each entry differs from the team she is in and counts as a real
    // change.
    const Team teams[] = {Team::Team2, Team::Team1, Team::Team2};
    for (int change = 0; change < 3; ++change) {
        // Checked before each change: the button is still there after the first and second, and
        // gone after the third.
        EXPECT_TRUE(offered()) << "change " << change + 1;
        in(0, [&] {
            hud(0).ActiveChangeTeam();
            hud(0).JoinTeam(teams[change]);
        });
    }
    EXPECT_FALSE(offered()) << "after the third change";
    // Opening the menu again must not bring the button back.
    in(0, [&] { hud(0).ShowMenu(true); });
    EXPECT_FALSE(offered());
    // The third change itself still went through; only a fourth is refused.
    EXPECT_EQ(kx_Extensions::GetPlayerTeam(peer(0).client().localPlayer()), Team::Team2);
}

TEST_F(MenuRoom, AnIdlePlayerIsWarnedForTenSecondsAndKickedBackToTheLobby) {
    configure = [](kx_GameData& d) {
        d.useCountDownOnStart = false;
        d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        d.DetectAFK = true;
        d.AFKTimeLimit = 60;
    };
    start({"Ann", "Bob"});
    kx_AFK& afk = *in(1, [] { return engine::FindObjectOfType<kx_AFK>(); });
    // With a limit of 60 s, 49 s idle leaves 11, which is just too early for the warning. Two
    // seconds later 9 are left and it shows.
    StepSeconds(49.0f);
    EXPECT_EQ(afk.Warning(), "") << "not before the last ten seconds";
    StepSeconds(2.0f);
    EXPECT_EQ(afk.Warning().substr(0, 36), "You are AFK, you will be kicked in: ");
    // The sentence takes 36 characters and the time four, such as "8.99".
    EXPECT_EQ(afk.Warning().size(), 36u + 4u) << "two decimals: " << afk.Warning();
    keys(1).tap(KeyCode::W);
    Step(3);
    EXPECT_EQ(afk.Warning(), "") << "a key press resets the count";
    // Counted from the key press: 59 s is still inside the limit, and the 1.5 s after it cross the
    // 60.
    StepSeconds(59.0f);
    EXPECT_TRUE(peer(1).client().inRoom());
    StepSeconds(1.5f);
    EXPECT_FALSE(peer(1).client().inRoom());
    // The reason is kept on the network facade after the room is gone, so it can still be read on
    // the way to the lobby.
    EXPECT_TRUE(in(1, [] { return kx_NexoNetwork::Instance()->hasAFKKick(); }));
    ASSERT_TRUE(Until([&] { return inLobby(1); }, 4.0f));
    EXPECT_TRUE(peer(1).logged("Local client left the room"));
}

TEST_F(MenuRoom, OnATouchDeviceAFingerCountsAsInput) {
    configure = [](kx_GameData& d) {
        d.useCountDownOnStart = false;
        d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
        d.DetectAFK = true;
        d.AFKTimeLimit = 20;
    };
    start({"Ann", "Bob"});
    peer(1).world().setTouch(true);
    // Three rounds of 15 s make 45 s, more than twice the limit of 20, while no single gap reaches
    // it. Bob stays only if the touches reset the count.
    for (int i = 0; i < 3; ++i) {
        StepSeconds(15.0f);
        keys(1).touchBegin(0, {300, 300});
        Step(2);
        keys(1).touchEnd(0);
        Step(2);
    }
    EXPECT_TRUE(peer(1).client().inRoom()) << "45 s of touches only";
    // With no more touches he is kicked, which shows that the idle check was running all along.
    StepSeconds(21.0f);
    EXPECT_FALSE(peer(1).client().inRoom());
}

TEST_F(MenuRoom, AHighPingLeaves11SecondsAfterTheCheckThatSawIt) {
    // Before start(), so that the links of both peers are slow. The round trip of 240 ms is above
    // the room's limit of 150.
    slowLinks();
    start({"Ann", "Bob"}, "TDM", {{"rMp", 150}});
    StepSeconds(5.0f);  // the first check, 5 s after the HUD was enabled
    EXPECT_TRUE(in(1, [&] { return hud(1).pingKickPending(); }));
    // Ten seconds after the check Bob is still in the room; the kick falls in the two seconds that
    // follow.
    StepSeconds(10.0f);
    EXPECT_TRUE(peer(1).client().inRoom());
    ASSERT_TRUE(Until([&] { return !peer(1).client().inRoom(); }, 2.0f));
    EXPECT_TRUE(in(1, [] { return kx_NexoNetwork::Instance()->hasPingKick; }));
    ASSERT_TRUE(Until([&] { return inLobby(1); }, 4.0f));
}

TEST_F(MenuRoom, APingBelowTheLimitAgainCancelsThePendingKick) {
    slowLinks();
    start({"Ann", "Bob"}, "TDM", {{"rMp", 150}});
    StepSeconds(5.0f);
    ASSERT_TRUE(in(1, [&] { return hud(1).pingKickPending(); }));
    // Raises this client's limit instead of lowering the ping, because the links keep the delay
    // they were made with.
    frame(1).MaxRoomPing = 1000;  // the next check finds the ping below the limit
    // Reaches the next check, which clears the pending kick.
    StepSeconds(5.0f);
    EXPECT_FALSE(in(1, [&] { return hud(1).pingKickPending(); }));
    // Now 13 s after the check that saw the high ping, past the 11 s at which the kick would have
    // come.
    StepSeconds(8.0f);
    EXPECT_TRUE(peer(1).client().inRoom());
}

TEST_F(MenuRoom, WithoutAPingLimitNoCheckRuns) {
    slowLinks();
    start({"Ann", "Bob"}, "TDM", {{"rMp", 0}});
    // Long enough for a check at 5 s and the 11 s that follow it. The ping is 240 ms here too, so
    // it is the limit of 0 that keeps the kick away.
    StepSeconds(20.0f);
    EXPECT_FALSE(in(1, [&] { return hud(1).pingKickPending(); }));
    EXPECT_TRUE(peer(1).client().inRoom());
}

TEST_F(MenuRoom, LeavingAsksFirstThenGoesBackToTheLobby) {
    start({"Ann", "Bob"});
    // This call opens the confirmation window and leaves the room alone; pressing its button is
    // what starts the departure.
    in(1, [&] { hud(1).LeftRoom(false); });
    ASSERT_TRUE(frame(1).ConfirmWindow->activeSelf());
    // Frames pass to show that the open window does not leave by itself after a delay.
    Step(10);
    EXPECT_TRUE(peer(1).client().inRoom()) << "nothing before the confirmation";
    in(1, [&] { frame(1).ConfirmButton->Press(); });
    ASSERT_TRUE(Until([&] { return !peer(1).client().inRoom(); }));
    ASSERT_TRUE(Until([&] { return inLobby(1); }, 3.0f));
}

TEST_F(MenuRoom, LeavingSpectatorModeTurnsTheSpectatorOffAndBringsBackTheTeamButtons) {
    start({"Ann", "Bob"});
    kx_SpectatorMode& spectator = *in(1, [] { return kx_SpectatorMode::Instance(); });
    in(1, [&] { hud(1).SpectatorMode(true); });
    EXPECT_TRUE(spectator.isActive);
    EXPECT_TRUE(spectator.SpectatorObject->activeSelf());
    // The pause key leaves spectator mode here, although Bob has never spawned and it would not
    // open the pause menu for him.
    keys(1).tap(KeyCode::Escape);
    Step(3);
    EXPECT_FALSE(spectator.isActive);
    EXPECT_FALSE(spectator.SpectatorObject->activeSelf());
    EXPECT_EQ(state(1), RoomMenuState::Full) << "not joined yet: the menu is back";
}

// [SECTION] the kick vote

class VoteRoom : public MenuRoom {
  protected:
    kx_KickVotation& vote(std::size_t i) {
        return *in(i, [] { return kx_KickVotation::Instance(); });
    }
    // The target is looked up in the asker's own room by actor number, because the target's client
    // has a different player object for the same person.
    void request(std::size_t by, std::size_t target) {
        in(by, [&] {
            vote(by).RequestKick(
                peer(by).client().room()->player(peer(target).client().localActor()));
        });
    }
    // F1 is yes and F2 is no. The frames that follow let the tap be read before the test goes on
    // to the next voter.
    void press(std::size_t i, bool yes) {
        keys(i).tap(yes ? KeyCode::F1 : KeyCode::F2);
        Step(4);
    }
    // Peers who have left the room are skipped, so a kicked or departed target does not hold up
    // the wait for the others.
    bool allOpen(bool open) {
        for (std::size_t i = 0; i < size(); ++i)
            if (peer(i).client().inRoom() && vote(i).IsOpen != open) return false;
        return true;
    }
    // Counts the ends of votes that client i has recorded. The word is matched anywhere in the
    // text, so a vote that ended without a kick counts as well; the timeout test relies on that.
    std::size_t voteEnds(std::size_t i) {
        return in(i, [] {
            std::size_t n = 0;
            for (const auto& e : match::MatchProbe::Current().events())
                n += e.kind == match::ProbeKind::Vote && e.text.find("KICKED") != std::string::npos;
            return n;
        });
    }
};

TEST_F(VoteRoom, FourPlayersKickWithTwoYesVotesAndTheTargetCannotVote) {
    start({"Ann", "Bob", "Cid", "Dan"});
    request(1, 3);  // Bob asks to kick Dan
    ASSERT_TRUE(Until([&] { return allOpen(true); }));
    // Four players less the target leave three voters, and a majority of three is two.
    EXPECT_EQ(vote(0).AllVoters, 3);
    EXPECT_EQ(vote(0).YesNeeded(), 2);
    EXPECT_TRUE(vote(3).isAgainMy);
    EXPECT_FALSE(in(3, [] { return kx_KickVotationUI::Instance()->KeyInfoUI->activeSelf(); }));
    // Dan's no must not be counted, which the NoCount of 0 below confirms.
    press(3, false);  // the target's keys do nothing
    press(2, true);
    StepSeconds(0.3f);
    EXPECT_EQ(vote(0).YesCount, 1);
    EXPECT_EQ(vote(0).NoCount, 0);
    EXPECT_TRUE(vote(0).IsOpen);
    // Bob asked for the vote but had not voted by asking: his yes is the second and decides it.
    press(1, true);
    ASSERT_TRUE(Until([&] { return !peer(3).client().inRoom(); }));
    ASSERT_TRUE(Until([&] { return !vote(0).IsOpen && !vote(1).IsOpen && !vote(2).IsOpen; }));
    // Time for a second end message to arrive, if one were sent, before the ends are counted.
    StepSeconds(0.5f);
    EXPECT_EQ(voteEnds(2), 1u) << "exactly one end";
    EXPECT_NE(in(2, [] { return kx_KickVotationUI::Instance()->VoteConfirmation->text(); })
                  .find("HAS BEEN KICKED!"),
              std::string::npos);
    ASSERT_TRUE(Until([&] { return inLobby(3); }, 4.0f))
        << "the kicked player is back in the lobby";
}

TEST_F(VoteRoom, OutcomesOfTheVote) {
    // The cases run in one room, so the one that kicks Dan must be last; he is needed as the
    // target in the others.
    struct Case {
        std::vector<std::pair<std::size_t, bool>> votes;  // voter, yes
        bool kicked;
        const char* why;
    } cases[] = {
        {{{0, false}, {2, false}}, false, "a kick can no longer be reached"},
        {{{0, true}, {2, false}, {1, false}}, false, "all have voted, one yes"},
        {{{0, true}, {2, true}}, true, "a majority of the others"},
    };
    start({"Ann", "Bob", "Cid", "Dan"});
    for (const Case& c : cases) {
        request(1, 3);
        ASSERT_TRUE(Until([&] { return allOpen(true); })) << c.why;
        for (auto [voter, yes] : c.votes) press(voter, yes);
        ASSERT_TRUE(Until([&] { return allOpen(false); })) << c.why;
        // Dan is still in the room exactly when the case expects no kick.
        EXPECT_EQ(peer(3).client().inRoom(), !c.kicked) << c.why;
        StepSeconds(3.5f);  // the window hides
    }
}

TEST_F(VoteRoom, AVoteEndsAfter30SecondsAndWithATargetWhoLeaves) {
    start({"Ann", "Bob", "Cid", "Dan"});
    request(1, 3);
    ASSERT_TRUE(Until([&] { return allOpen(true); }));
    press(2, true);
    // One yes of the two needed keeps the vote open. With the frames of the key press this comes
    // to a little over 29 s, just short of the limit.
    StepSeconds(29.0f);
    EXPECT_TRUE(vote(2).IsOpen);
    // Two more seconds cover the end at 30 s.
    ASSERT_TRUE(Until([&] { return allOpen(false); }, 2.0f));
    EXPECT_TRUE(peer(3).client().inRoom());
    StepSeconds(3.5f);
    request(2, 3);
    ASSERT_TRUE(Until([&] { return allOpen(true); }));
    // Dan leaves by himself, and the vote must close without waiting for its time to run out.
    peer(3).client().leaveRoom();
    ASSERT_TRUE(Until([&] { return allOpen(false); }));
    // One end for the timeout and one for the departure, with none reported twice.
    EXPECT_EQ(voteEnds(1), 2u);
}

TEST_F(VoteRoom, ANewMasterClosesAVoteTheOldOneLeftOpen) {
    start({"Ann", "Bob", "Cid", "Dan"});
    request(1, 3);
    ASSERT_TRUE(Until([&] { return allOpen(true); }));
    // Bob's yes and Cid's no leave Ann's vote to decide, since two yes votes are needed.
    press(1, true);
    press(2, false);  // Ann, the master, still to vote: a kick is still possible
    StepSeconds(0.3f);
    EXPECT_TRUE(vote(1).IsOpen);
    // Ann leaves without voting and takes both the last possible yes and the master role with her.
    peer(0).client().leaveRoom();
    ASSERT_TRUE(Until([&] { return peer(1).client().isMasterClient(); }));
    ASSERT_TRUE(Until([&] { return !vote(1).IsOpen && !vote(2).IsOpen; }))
        << "with Ann gone one yes cannot become two; the new master ends it";
    // The vote ended without a kick: one yes was not enough.
    EXPECT_TRUE(peer(3).client().inRoom());
}

TEST_F(VoteRoom, VoteMessagesASenderMayNotSendAreIgnored) {
    start({"Ann", "Bob", "Cid", "Dan"});
    // Sends the raw event, past RequestKick and the voting keys, so that the checks of the
    // receiving clients are what stops it.
    auto sendAs = [&](std::size_t i, const net::NetTable& t) {
        in(i, [&] { kx_Korvo::Network::SendNetworkCall(PropertiesKeys::VoteEvent, t); });
    };
    // Messages name players by actor number, which is valid on each client.
    const auto ref = [&](std::size_t i) { return net::PlayerRef{peer(i).client().localActor()}; };
    sendAs(2, {{"type", 0}, {"player", ref(3)}, {"by", ref(1)}});  // "by" someone else
    sendAs(2, {{"type", 0}, {"player", ref(2)}, {"by", ref(2)}});  // against oneself
    sendAs(2, {{"type", 7}});
    StepSeconds(0.5f);
    // None of the three messages opened a vote. The log lines below show that each was refused for
    // its own reason.
    EXPECT_FALSE(vote(0).IsOpen);
    EXPECT_TRUE(peer(0).logged("\"by\" must be its sender"));
    EXPECT_TRUE(peer(0).logged("nobody votes on themselves"));
    EXPECT_TRUE(peer(0).logged("its \"type\" is missing or unknown"));

    request(1, 3);
    ASSERT_TRUE(Until([&] { return allOpen(true); }));
    // Four messages, of which one may count: Cid's first yes.
    sendAs(3, {{"type", 1}, {"vote", false}});  // the target
    sendAs(2, {{"type", 1}, {"vote", true}});
    sendAs(2, {{"type", 1}, {"vote", true}});  // a second vote
    sendAs(2, {{"type", 2}, {"kick", true}});  // an end from one who is not the master
    StepSeconds(0.5f);
    // One yes shows that the repeated vote was dropped, and no "no" shows that the target's vote
    // was too.
    EXPECT_EQ(vote(0).YesCount, 1);
    EXPECT_EQ(vote(0).NoCount, 0);
    EXPECT_TRUE(vote(1).IsOpen);
    EXPECT_TRUE(peer(3).client().inRoom());
    EXPECT_TRUE(peer(1).logged("the target does not vote"));
    EXPECT_TRUE(peer(1).logged("one vote per player"));
    // Cid is peer 2 but actor 3, since actor numbers start at 1 in the order of joining.
    EXPECT_TRUE(peer(1).logged("Ignored the vote's end from actor 3"));
}

TEST_F(VoteRoom, ARequestNeedsThreePlayersAndAnotherTarget) {
    start({"Ann", "Bob"});
    request(0, 1);
    // The target is valid here, so the refusal comes from the number of players alone.
    EXPECT_TRUE(peer(0).logged("there are not enough players."));
    // A third player makes the count sufficient, so the next request can fail only because of its
    // target.
    Peer& cid = Join("Cid");
    (void)cid;
    request(0, 0);
    EXPECT_TRUE(peer(0).logged("You can not send a vote for yourself."));
    // Leaves time for a message to reach Bob, had one been sent in spite of the refusal.
    StepSeconds(0.5f);
    EXPECT_FALSE(vote(1).IsOpen);
}

}  // namespace
