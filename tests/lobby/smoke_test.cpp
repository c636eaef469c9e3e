/*
 * Signs one player in over the loopback service and checks the empty room list's label and the
 * player's name.
 */
#include <gtest/gtest.h>

#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
TEST(Smoke, SignIn) {
    Group g(MakeLoopbackService());
    Player& a = g.add("Ann");
    ASSERT_TRUE(g.signIn(a, "Ann"));
    EXPECT_EQ(a.text(path::RoomListLabel), "THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.");
    EXPECT_EQ(a.text(path::PlayerName), "Ann");
}
}  // namespace lobbytest
