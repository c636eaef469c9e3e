// The room list on one world, fed updates as the service sends them: what an entry shows
// (and "?" for what a room lists wrongly), which rooms the cache keeps, the room this
// client just asked for, and names from other clients shown as they were typed.
#include <gtest/gtest.h>

#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

net::RoomInfo listed(std::string name, net::NetTable props, int players = 1, int max = 8) {
    net::RoomInfo r;
    r.name = std::move(name);
    r.playerCount = players;
    r.maxPlayers = max;
    r.customProperties = std::move(props);
    return r;
}

net::NetTable tdm() {
    return {{"rGm", "TDM"}, {"rCsn", "Yard"}, {"rG", 100}, {"rMp", 200}, {"rTr", 600}};
}

class RoomList : public ::testing::Test {
  protected:
    Group g{MakeLoopbackService()};
    Player& p = g.add("Ann");
    void SetUp() override { ASSERT_TRUE(g.signIn(p, "Ann")); }
    void update(std::vector<net::RoomInfo> rooms) {
        p.run([&] { p.lobby().ServerList(rooms); });
    }
};

TEST_F(RoomList, EntriesShowTheRoomsFieldsAndWhatTheyLackAsAQuestionMark) {
    net::RoomInfo secret = listed("Secret", tdm(), 8, 8);
    secret.hasPassword = true;
    net::NetTable broken{{"rGm", "Quidditch"}, {"rG", "many"}, {"rTr", 600}};
    update({listed("Open", tdm()), secret, listed("Broken", broken, 2, 4)});
    EXPECT_EQ(p.listedRooms(),
              (std::vector<std::string>{
                  "Broken | ? | ? | 2/4 | ? | ?",
                  "Open | Yard | TDM | 1/8 | 100 Kills | 200 ms",
                  "Secret | Yard | TDM | 8/8 | 100 Kills | 200 ms | private | full",
              }));
    EXPECT_FALSE(p.shown(path::Rooms + "/RoomInfo[2]/Join")) << "a full room has no join button";
    // One warning per room, however often the list comes.
    update({listed("Broken", broken, 2, 4)});
    std::size_t warnings = 0;
    for (const auto& e : p.world().log().entries())
        warnings +=
            e.text.find("The room 'Broken' is listed without a readable") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

TEST_F(RoomList, ClosedHiddenAndRemovedRoomsLeaveTheListAndOurOwnNeverShows) {
    update({listed("A", tdm()), listed("B", tdm()), listed("C", tdm()), listed("Mine", tdm())});
    p.run([&] { p.lobby().justCreatedRoomName = "Mine"; });
    update({});
    EXPECT_EQ(p.listedRooms().size(), 3u) << "the room just asked for is left out";

    net::RoomInfo closed = listed("A", tdm());
    closed.isOpen = false;
    net::RoomInfo hidden = listed("B", tdm());
    hidden.isVisible = false;
    net::RoomInfo removed = listed("C", tdm());
    removed.removedFromList = true;  // even though it says it is open
    update({closed, hidden, removed});
    EXPECT_TRUE(p.listedRooms().empty());
    EXPECT_EQ(p.text(path::RoomListLabel), "") << "the cache still holds our own room";
    net::RoomInfo gone = listed("Mine", tdm());
    gone.removedFromList = true;
    update({gone});
    EXPECT_EQ(p.text(path::RoomListLabel), "THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.");
}

TEST_F(RoomList, NamesFromOtherClientsAreCutAndShownAsTyped) {
    net::NetTable props = tdm();
    props.insert_or_assign("rCsn", "<color=red>Yard</color>");
    const std::string longName(80, 'n');
    update({listed("<b>Bold</b>", props), listed(longName, tdm())});
    const auto rooms = p.listedRooms();
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0], "<b>Bold</b> | <color=red>Yard</color> | TDM | 1/8 | 100 Kills | 200 ms");
    EXPECT_EQ(rooms[1].substr(0, rooms[1].find(' ')), std::string(64, 'n'));
}

}  // namespace
}  // namespace lobbytest
