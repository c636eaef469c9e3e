// The 2v2 room over UDP, against a korvo-roomd process on a free loopback port, in real time.
#include <gtest/gtest.h>

#include "tests/room/roomd_process.h"
#include "two_vs_two.h"

namespace progression_test {
namespace {

TEST(ProgressionRoomOverUdp, TwoVsTwoLevelsStreaksAbilitiesAndAForgedEvent) {
    roomtest::RoomdProcess roomd;
    ASSERT_TRUE(roomd.waitReady());
    ProgressionRoom r(GameMode::TDM, game::ServerConnection(roomd.address()));
    TwoVsTwoStreaksAndLevels(r, false);
    if (HasFatalFailure()) return;
    TwoVsTwoHelicopterAndStrike(r, false);
}

}  // namespace
}  // namespace progression_test
