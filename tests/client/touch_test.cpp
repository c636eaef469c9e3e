// The touch HUD in a window: a `--touch` client plays a two-player room with the mouse
// standing in for fingers (the left button is finger 0; the right button pins a second
// finger at the pointer). Its controls are drawn at their dumped rectangles, a drag on the
// stick walks, and a pinned finger on the stick plus a left-button drag turns the view.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/client_fixture.h"

namespace {

using namespace clienttest;

double planarDistance(const nlohmann::json& a, const nlohmann::json& b) {
    return std::hypot(a["x"].get<double>() - b["x"].get<double>(),
                      a["z"].get<double>() - b["z"].get<double>());
}

TEST(ClientTouch, TheStickWalksAndAPinnedFingerLetsTheMouseLook) {
    if (const std::string why = WhyNoDisplay(); !why.empty()) GTEST_SKIP() << why;
    const fs::path dir = FreshDir("touch");
    Backend backend(dir / "backend");
    ASSERT_TRUE(backend.start()) << "korvo-backend did not start";
    RoomServer roomd;
    ASSERT_TRUE(roomd.start()) << "korvo-roomd did not start";

    // The stick's centre is at (200, 530) in window pixels: its rectangle is 260 wide at
    // (70, 60) from the bottom left of the 720-high window.
    const std::string toucher = SignUpAndEnterLobby("tara1", "Tara") + OpenRoomAndStart() + R"(
until visible TouchHUD/Joystick 20
wait 5
shot t-hud
mouse TouchHUD/Joystick
press
wait 0.05
mouse 200 470
wait 0.05
mouse 200 410
wait 1.5
shot t-walked
release
wait 0.5
shot t-stopped
click TouchHUD/Joystick right
wait 0.3
mouse 700 300
press
wait 0.05
mouse 740 300
wait 0.05
mouse 780 300
wait 0.05
mouse 820 300
wait 0.05
mouse 860 300
wait 0.3
release
wait 0.3
shot t-turned
click 860 300 right
quit
)";
    const std::string other = SignUpAndEnterLobby("theo1", "Theo") + JoinFirstRoom() + R"(
wait 20
quit
)";
    const auto runs =
        RunClients(dir, {toucher, other}, {"--backend", backend.url(), "--server", roomd.address()},
                   {{"--touch"}, {}});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].exitCode, 0) << runs[0].err;
    const fs::path shots = dir / "shots";

    // The controls are drawn where the dump puts them: their outlines and labels in white.
    const auto hud = ReadShot(shots, "t-hud");
    ASSERT_TRUE(hud);
    for (const char* path : {"TouchHUD/Joystick", "TouchHUD/Fire", "TouchHUD/Jump",
                             "TouchHUD/Reload", "TouchHUD/Crouch"}) {
        const auto w = hud->widget(path);
        ASSERT_TRUE(w) << path;
        const auto& r = (*w)["rect"];
        EXPECT_GT(hud->whiteIn(r), static_cast<int>(r["w"].get<double>() + r["h"].get<double>()))
            << path << " is not drawn at its rectangle";
    }

    // Dragging the stick forward walks; the view keeps its direction while walking.
    const auto walked = ReadShot(shots, "t-walked");
    const auto stopped = ReadShot(shots, "t-stopped");
    const auto turned = ReadShot(shots, "t-turned");
    ASSERT_TRUE(walked && stopped && turned);
    const auto& c0 = hud->scene["camera"];
    const auto& c1 = walked->scene["camera"];
    ASSERT_TRUE(c0.is_object() && c1.is_object());
    EXPECT_GT(planarDistance(c0, c1), 1.0) << c0.dump() << " -> " << c1.dump();

    // With finger 1 pinned on the stick, finger 0 dragged across the look area turns the
    // camera; the pinned finger at the stick's centre does not walk.
    const auto& f0 = stopped->scene["camera"]["forward"];
    const auto& f1 = turned->scene["camera"]["forward"];
    const double turn = std::acos(std::clamp(f0["x"].get<double>() * f1["x"].get<double>() +
                                                 f0["z"].get<double>() * f1["z"].get<double>(),
                                             -1.0, 1.0));
    EXPECT_GT(turn, 0.1) << f0.dump() << " -> " << f1.dump();
    EXPECT_LT(planarDistance(stopped->scene["camera"], turned->scene["camera"]), 0.5);
}

}  // namespace
