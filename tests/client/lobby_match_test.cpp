// Two korvo-clients on one Xvfb screen against korvo-backend and korvo-roomd on loopback:
// one creates a room, the other finds it in the lobby and joins, the master starts, and
// both play on the map. What they show is checked in their widget dumps and, where it
// matters, in the pixels at the dumped rectangles and projected actor centres.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/client_fixture.h"

namespace {

using namespace clienttest;

std::string textOf(const Shot& shot, const std::string& path) {
    const auto w = shot.widget(path);
    return w ? (*w)["state"].value("text", std::string()) : std::string("(no widget)");
}

// The lit team colours keep their hue: blue for the first team, red for the second.
bool teamHue(Shot::Rgb p, const std::string& colour) {
    if (colour == "#3A7BFF") return p.b > p.r + 40 && p.b > p.g;
    if (colour == "#E8413A") return p.r > p.b + 40 && p.r > p.g;
    return false;
}

TEST(ClientMatch, ARoomIsListedJoinedStartedAndPlayed) {
    if (const std::string why = WhyNoDisplay(); !why.empty()) GTEST_SKIP() << why;
    const fs::path dir = FreshDir("match");
    Backend backend(dir / "backend");
    ASSERT_TRUE(backend.start()) << "korvo-backend did not start";
    RoomServer roomd;
    ASSERT_TRUE(roomd.start()) << "korvo-roomd did not start";

    const std::string master = SignUpAndEnterLobby("cato1", "Cato") + OpenRoomAndStart() + R"(
until visible RoomHUD/PlayerHUD/WeaponData/Weapon/Ammo 20
wait 5
shot a-match
hold W 1.5
shot a-moved
press
wait 0.05
release
wait 0.5
shot a-fired
hold D 4
wait 4
quit
)";
    const std::string joiner = SignUpAndEnterLobby("dale1", "Dale") + JoinFirstRoom() + R"(
wait 6
shot b-match
hold A 5
shot b-match2
wait 1
shot b-match3
quit
)";
    const auto runs = RunClients(dir, {master, joiner},
                                 {"--backend", backend.url(), "--server", roomd.address()});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].exitCode, 0) << runs[0].err;
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].err;
    const fs::path shots = dir / "shots";
    // The game's anti-aliasing setting (2 by default) reaches the scene's drawing; the
    // depth checks below read the resolved scene.
    EXPECT_NE(runs[0].err.find("drawn with 2x anti-aliasing"), std::string::npos) << runs[0].err;

    // The lobby lists the master's room with its texts, and its join button is drawn.
    const auto list = ReadShot(shots, "b-list");
    const auto aWaiting = ReadShot(shots, "a-waiting");
    ASSERT_TRUE(list && aWaiting);
    const std::string room = textOf(*aWaiting, "MainMenu/WaitingRoom/Screen/RoomName");
    EXPECT_EQ(textOf(*list, "MainMenu/Windows/RoomList/Rooms/RoomInfo/Name"), room);
    EXPECT_EQ(textOf(*list, "MainMenu/Windows/RoomList/Rooms/RoomInfo/Map"), "Yard");
    EXPECT_EQ(textOf(*list, "MainMenu/Windows/RoomList/Rooms/RoomInfo/Players"), "1/8");
    const auto join = list->widget("MainMenu/Windows/RoomList/Rooms/RoomInfo/Join");
    ASSERT_TRUE(join);
    const Shot::Rgb sky = list->at(5, 5);
    const Shot::Rgb button = list->meanIn((*join)["rect"]);
    EXPECT_GT(std::abs(button.r - sky.r) + std::abs(button.g - sky.g) + std::abs(button.b - sky.b),
              30);

    // The waiting room holds both players, one on each team, for both of them.
    for (const char* name : {"a-waiting", "b-waiting"}) {
        const auto waiting = ReadShot(shots, name);
        ASSERT_TRUE(waiting) << name;
        EXPECT_EQ(
            textOf(*waiting, "MainMenu/WaitingRoom/Screen/Players/Team1/Rows/WaitingPlayer/Name"),
            "Cato")
            << name;
        EXPECT_EQ(
            textOf(*waiting, "MainMenu/WaitingRoom/Screen/Players/Team2/Rows/WaitingPlayer/Name"),
            "Dale")
            << name;
    }

    // On the map: lit geometry in several shades, the HUD's health drawn, and the other
    // player in its team colour where the camera projects it.
    const auto aMatch = ReadShot(shots, "a-match");
    const auto bMatch = ReadShot(shots, "b-match");
    ASSERT_TRUE(aMatch && bMatch);
    EXPECT_GE(aMatch->shades(0.01), 4);
    const auto health = aMatch->widget("RoomHUD/PlayerHUD/PlayerStats/Health/HealthText");
    ASSERT_TRUE(health);
    EXPECT_EQ((*health)["state"].value("text", std::string()), "100");
    // The spawn points may put the middle block between the two: both step out to the same
    // side, the joiner looking on. Whenever the depth buffer says the other is in sight,
    // its pixels are its team colour.
    int shownActors = 0;
    for (const char* name : {"a-match", "b-match", "b-match2", "b-match3"}) {
        const auto view = ReadShot(shots, name);
        ASSERT_TRUE(view) << name;
        for (const auto& actor : view->scene.value("actors", nlohmann::json::array())) {
            if (!actor.value("shown", false)) continue;
            ++shownActors;
            const int x = static_cast<int>(actor["screen"]["x"].get<double>());
            const int y = static_cast<int>(actor["screen"]["y"].get<double>());
            const Shot::Rgb p = view->at(x, y);
            EXPECT_TRUE(teamHue(p, actor.value("colour", std::string())))
                << name << ": " << actor.dump() << " drawn as " << p.r << "," << p.g << "," << p.b;
        }
    }
    EXPECT_GE(shownActors, 1) << "the other player was never in sight";

    // Holding W walks the camera forward; a click fires one round from the magazine.
    const auto moved = ReadShot(shots, "a-moved");
    const auto fired = ReadShot(shots, "a-fired");
    ASSERT_TRUE(moved && fired);
    const auto& c0 = aMatch->scene["camera"];
    const auto& c1 = moved->scene["camera"];
    ASSERT_TRUE(c0.is_object() && c1.is_object());
    EXPECT_GT(std::hypot(c1["x"].get<double>() - c0["x"].get<double>(),
                         c1["z"].get<double>() - c0["z"].get<double>()),
              1.0);
    const std::string ammoBefore = textOf(*moved, "RoomHUD/PlayerHUD/WeaponData/Weapon/Ammo");
    const std::string ammoAfter = textOf(*fired, "RoomHUD/PlayerHUD/WeaponData/Weapon/Ammo");
    EXPECT_LT(std::atoi(ammoAfter.c_str()), std::atoi(ammoBefore.c_str()))
        << ammoBefore << " -> " << ammoAfter;
    // The HUD's texts are drawn where the dump puts them: white glyphs in their rectangles.
    for (const char* path : {"RoomHUD/PlayerHUD/WeaponData/Weapon/Ammo",
                             "RoomHUD/PlayerHUD/PlayerStats/Health/HealthText"}) {
        const auto w = fired->widget(path);
        ASSERT_TRUE(w) << path;
        EXPECT_GT(fired->whiteIn((*w)["rect"]), 40) << path << " is not drawn";
    }
}

}  // namespace
