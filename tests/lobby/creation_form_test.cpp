// The room-creation form on one world: its option texts, what the chosen options make (the
// mode's rules win over the form), the maps each mode may be played on, a form with nothing
// to choose, and the properties and options a created room carries.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_room_creator.h"
#include "lobby/kx_lobby_room_creator_ui.h"
#include "lobby/room_setup.h"
#include "platform/engine/ui/dropdown.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

using Strings = std::vector<std::string>;

// Each test starts signed in, in the lobby, with the creation form just opened. Choices go through
// the widgets, and built() then shows what room they would make without creating it.
class CreationForm : public ::testing::Test {
  protected:
    // The group owns the player that p refers to, so it must be declared, and so constructed,
    // first.
    Group g{MakeLoopbackService()};
    Player& p = g.add("Ann");
    const std::string f = path::Form;

    void SetUp() override {
        ASSERT_TRUE(g.signIn(p, "Ann"));
        p.press(path::OpenCreate);
    }
    // Asks the creator for the room the form describes at this moment, inside the player's world
    // because Instance() needs it. The result is empty when the form cannot make a room.
    std::optional<KorvoRoomInfo> built() {
        std::optional<KorvoRoomInfo> info;
        p.run([&] { info = kx_LobbyRoomCreator::Instance()->BuildRoomInfo(); });
        return info;
    }
    // Changes the lobby's modes and fills the form again, as a new lobby join does.
    void withModes(const std::function<void(std::vector<GameModeSettings>&)>& change) {
        // The change edits the lobby's own list in place. SetupSelectors must follow it, or the
        // form would still show the old options.
        p.run([&] {
            change(p.lobby().GameModes);
            kx_LobbyRoomCreatorUI::Instance()->SetupSelectors();
        });
    }
};

TEST_F(CreationForm, OptionsReadAsTheFormShowsThem) {
    EXPECT_EQ(p.options(f + "GameMode"),
              (Strings{"Team Death Match", "Free For All", "Capture The Flag", "Gun Race"}));
    // The list is not sorted: 8 comes first because option 0 is the one a fresh form or a mode
    // change selects.
    EXPECT_EQ(p.options(f + "MaxPlayers"), (Strings{"8 Players", "4 Players", "6 Players",
                                                    "10 Players", "12 Players", "16 Players"}));
    EXPECT_EQ(p.options(f + "TimeLimit"),
              (Strings{"10 Minute", "5 Minute", "15 Minute", "20 Minute"}));
    EXPECT_EQ(p.options(f + "Goal"), (Strings{"50 Kills", "75 Kills", "100 Kills", "150 Kills"}));
    EXPECT_EQ(p.options(f + "MaxPing"), (Strings{"100 ms", "200 ms", "500 ms", "1000 ms"}));
    EXPECT_EQ(p.options(f + "Map"), (Strings{"Yard", "Outpost"}));
    const std::string name = p.text(f + "RoomName");
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(name.rfind("Room ", 0), 0u) << name;
    EXPECT_EQ(p.text(f + "MapName"), "YARD");
}

TEST_F(CreationForm, TheModesRulesWinOverTheFormAndAModeChangeResetsTheChoices) {
    // These are option indices, not values: size 3 is "10 Players", goal 3 is "150 Kills", and
    // time 2 is "15 Minute", which is built as 15 * 60 = 900 seconds.
    p.choose(f + "MaxPlayers", 3);
    p.choose(f + "Goal", 3);
    p.choose(f + "TimeLimit", 2);
    p.choose(f + "Bots", 1);
    p.choose(f + "TeamSelection", 0);
    auto tdm = built();
    ASSERT_TRUE(tdm);
    EXPECT_EQ(tdm->maxPlayers, 10);
    EXPECT_EQ(tdm->goal, 150);
    EXPECT_EQ(tdm->time, 900);
    EXPECT_TRUE(tdm->withBots);
    EXPECT_FALSE(tdm->autoTeamSelection);

    p.choose(f + "GameMode", 1);  // FFA: automatic teams always
    // The indices 3, 3 and 2 chosen above belonged to the previous mode's lists, so they must not
    // carry over to lists that may be shorter or mean other values.
    EXPECT_EQ(p.find(f + "MaxPlayers")->GetComponent<engine::ui::Dropdown>()->value(), 0);
    EXPECT_EQ(p.find(f + "Goal")->GetComponent<engine::ui::Dropdown>()->value(), 0);
    EXPECT_EQ(p.find(f + "TimeLimit")->GetComponent<engine::ui::Dropdown>()->value(), 0);
    auto ffa = built();
    ASSERT_TRUE(ffa);
    // Team selection was set to option 0 above, which gave false for the first mode. True here
    // comes from the mode's rule.
    EXPECT_TRUE(ffa->autoTeamSelection);
    EXPECT_EQ(ffa->goal, 20);

    p.choose(f + "GameMode", 2);  // CTF: no bots
    // Bots were switched on earlier in this test, so hiding the selector is not enough: the built
    // room must have them off as well.
    EXPECT_FALSE(p.shown(f + "Bots"));
    auto ctf = built();
    ASSERT_TRUE(ctf);
    EXPECT_FALSE(ctf->withBots);
    EXPECT_EQ(ctf->gameMode, GameMode::CTF);
}

TEST_F(CreationForm, GoalsWithoutOptionsOrPastTheEndAndAnEmptyName) {
    // With no goals the selector keeps one entry, the bare unit without a number, and the goal is
    // built as 0.
    withModes([](auto& modes) { modes[0].GameGoalsOptions.clear(); });
    EXPECT_EQ(p.options(f + "Goal"), (Strings{"Kills"}));
    ASSERT_TRUE(built());
    EXPECT_EQ(built()->goal, 0);
    p.run([&] {
        // This reads the game data's modes, not the lobby's list cleared above, so its four goals
        // are still there. Index 7 is past the last index, 3, and gives the last goal, 150.
        EXPECT_EQ(kx_GameData::Instance()->gameModes[0].GetGoalValue(7), 150) << "the last option";
    });
    p.type(f + "RoomName", "");
    auto info = built();
    ASSERT_TRUE(info);
    p.run([&] { EXPECT_EQ(info->roomName, kx_LobbyRoomCreatorUI::Instance()->defaultRoomName); });
}

TEST_F(CreationForm, AModeIsOfferedOnlyTheMapsThatListIt) {
    // The form asks this hook which maps suit a mode. It is set before the mode is chosen because
    // that choice refills the map list.
    p.run([&] {
        p.lobby().Hooks.mapHasMode = [](const std::string& scene, GameMode mode) {
            return !(scene == "Outpost" && mode == GameMode::CTF);
        };
    });
    p.choose(f + "GameMode", 2);
    EXPECT_EQ(p.options(f + "Map"), (Strings{"Yard"}));
    p.choose(f + "GameMode", 0);
    EXPECT_EQ(p.options(f + "Map"), (Strings{"Yard", "Outpost"}));
    // Map 1 is Outpost, which the next mode does not offer. Its list holds just Yard, so index 1
    // would point past the end if the choice were kept.
    p.choose(f + "Map", 1);
    p.choose(f + "GameMode", 2);
    ASSERT_TRUE(built());
    EXPECT_EQ(built()->sceneName, "Yard") << "the chosen map went with the mode that lacked it";
}

TEST_F(CreationForm, NothingToChooseLeavesTheCreateButtonUnusableAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(std::vector<GameModeSettings>&)> change;
        const char* notice;
    };
    const Case cases[] = {
        {"no sizes", [](auto& m) { m[0].maxPlayers.clear(); }, "THIS GAME MODE HAS NO ROOM SIZES."},
        {"no times", [](auto& m) { m[0].timeLimits.clear(); },
         "THIS GAME MODE HAS NO TIME LIMITS."},
        {"no modes", [](auto& m) { m.clear(); }, "NO GAME MODE IS ENABLED."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lobby's list is copied before each case and put back after it. That lets every case
        // start from a complete form, and shows that the button and notice recover once the modes
        // are whole again.
        std::vector<GameModeSettings> saved;
        p.run([&] { saved = p.lobby().GameModes; });
        withModes(c.change);
        EXPECT_FALSE(p.usable(f + "Create"));
        EXPECT_EQ(p.text(f + "Notice"), c.notice);
        EXPECT_FALSE(built());
        withModes([&](auto& m) { m = saved; });
        EXPECT_TRUE(p.usable(f + "Create"));
        EXPECT_EQ(p.text(f + "Notice"), "");
    }
    p.run([&] { p.lobby().Hooks.mapHasMode = [](const std::string&, GameMode) { return false; }; });
    // Changes no mode. It is called for the refill, which makes the form consult the hook just
    // replaced.
    withModes([](auto&) {});
    EXPECT_FALSE(p.usable(f + "Create"));
    EXPECT_EQ(p.text(f + "Notice"), "NO MAP OFFERS THIS GAME MODE.");
}

TEST_F(CreationForm, ACreatedRoomCarriesItsSettingsButNeverItsPassword) {
    p.choose(f + "Goal", 2);
    p.choose(f + "MaxPing", 1);
    p.type(f + "Password", "hunter2");
    p.type(f + "RoomName", "Pass Room");
    auto info = built();
    ASSERT_TRUE(info);
    const net::RoomOptions o = kx_RoomSetup::Options(*info, true);
    EXPECT_EQ(o.password, "hunter2");
    // The order of the keys is compared too, so adding or moving a lobby key means updating this
    // list.
    EXPECT_EQ(o.customRoomPropertiesForLobby, (Strings{"rTr", "rGm", "rLn", "rGpr", "rAt", "rCsn",
                                                       "rG", "rFf", "rMp", "rPsw", "rWb"}));
    EXPECT_EQ(o.customRoomProperties.size(), 11u);
    // The real password travels in the options' own field; the property holds just a marker that
    // the room has one.
    EXPECT_EQ(o.customRoomProperties.at("rPsw").asString(), "*");
    for (const char* key : {"WaitingState", "rTs", "RoomTime", "rTr", "rWb"})
        EXPECT_NE(std::find(o.masterOnlyKeys.begin(), o.masterOnlyKeys.end(), key),
                  o.masterOnlyKeys.end())
            << key;
    for (const char* key : {"rTs1", "rTs2"})
        EXPECT_EQ(std::find(o.masterOnlyKeys.begin(), o.masterOnlyKeys.end(), key),
                  o.masterOnlyKeys.end())
            << key << " stays writable by every member";
    EXPECT_TRUE(o.uniqueNicknames);
    EXPECT_TRUE(o.publishUserId);
    EXPECT_EQ(o.emptyRoomTtlMs, 0u);

    // The form still holds the same choices, so the button takes them through the real path, and
    // the checks below read the room the client joined rather than the options.
    p.press(f + "Create");
    ASSERT_TRUE(g.until([&] { return p.inWaitingRoom(); }));
    // inWaitingRoom() is true only while the client is in a room, which is why the pointer can be
    // followed here.
    const net::Room& room = *p.client().room();
    EXPECT_EQ(room.name, "Pass Room");
    EXPECT_EQ(room.lobbyKeys, o.customRoomPropertiesForLobby);
    // Searches each property for the typed text, so a password copied under another key fails as
    // well.
    for (const auto& [key, value] : room.customProperties)
        EXPECT_EQ(value.asString().find("hunter2"), std::string::npos) << key;
    // Goal option 2 is "100 Kills" and ping option 1 is "200 ms"; the room carries the numbers.
    EXPECT_EQ(room.customProperties.at("rG").asInt(), 100);
    EXPECT_EQ(room.customProperties.at("rMp").asInt(), 200);
    EXPECT_EQ(room.customProperties.at("rGm").asString(), "TDM");
    EXPECT_EQ(room.customProperties.at("rGpr").asInt(), 1) << "one match";
}

}  // namespace
}  // namespace lobbytest
