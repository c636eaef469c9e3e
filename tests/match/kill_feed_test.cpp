// The kill feed: its pool of rows, colours and weapon parts, the local kill notice and list,
// and messages a sender may not send or that are malformed.
#include <gtest/gtest.h>

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/kx_kill_feed.h"
#include "match/kx_kill_feed_ui.h"
#include "match/kx_local_kill_ui.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/color_utility.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "tests/match/match_fixture.h"

using namespace match_test;
using Korvo::Internal::Structures::KillFeed;

namespace {

// Three clients share one room, and index i picks a client: 0 is Ann, the master, 1 is Bob and 2
// is Cid. Ann and Cid are in Team1 and Bob in Team2, which the expected colours below depend on.
class FeedRoom : public MatchRoomTest {
  protected:
    void SetUp() override {
        configure = [](kx_GameData& d) { d.lobbyJoinMethod = LobbyJoinMethod::DirectToMap; };
        StartRoom({"Ann", "Bob", "Cid"}, MatchRoomProps("TDM"));
        for (std::size_t i = 0; i < size(); ++i)
            in(i, [&] {
                // Each client sets the team of its own local player, from inside its own context.
                kx_Extensions::SetPlayerTeam(peer(i).client().localPlayer(),
                                             i == 1 ? Team::Team2 : Team::Team1);
            });
        // Time for the team changes to travel between the clients before a test reads colours.
        StepSeconds(0.5f);
    }
    // Instance() gives the object of the client whose context is current, so it has to be asked
    // for inside in(i).
    kx_KillFeed& feed(std::size_t i) {
        return *in(i, [] { return kx_KillFeed::Instance(); });
    }
    kx_KillFeedUI& view(std::size_t i) {
        return *in(i, [] { return kx_KillFeedUI::Instance(); });
    }
    std::vector<std::string> rows(std::size_t i) {
        return in(i, [&] { return view(i).ShownRows(); });
    }
    // The newest row's binding on client i.
    kx_KillFeedUIBinding& top(std::size_t i) {
        // New rows go to the front of the panel's children, so the first child is the latest
        // message. Call this once a row has been shown. The row may be used again for a later
        // message, so read what you need before showing more.
        return *view(i)
                    .KillfeedPanel->transform()
                    .children()
                    .front()
                    ->gameObject()
                    .GetComponent<kx_KillFeedUIBinding>();
    }
    // Hands the feed straight to client i's view without the network event, so the other clients
    // show nothing.
    void showHere(std::size_t i, const KillFeed& f) {
        in(i, [&] { view(i).SetKillFeed(f); });
    }
    // A gun id from zero up is an index into AllWeapons, and a negative one stands for a custom
    // icon. The message can name a custom icon instead.
    static KillFeed kill(std::string killer, std::string killed, int gun, Team team,
                         bool hs = false, std::string message = {}) {
        KillFeed f;
        f.messageType = KillFeedMessageType::WeaponKillEvent;
        f.Killer = std::move(killer);
        f.Killed = std::move(killed);
        f.GunID = gun;
        f.KillerTeam = team;
        f.HeadShot = hs;
        f.Message = std::move(message);
        return f;
    }
    // Takes a raw table rather than a KillFeed so that a test can leave out a key or give it the
    // wrong type. True means the event was sent, not that a receiver accepted it.
    bool sendsAs(std::size_t sender, const net::NetTable& t) {
        return in(sender, [&] {
            return kx_NexoNetwork::SendDataOverNetwork(PropertiesKeys::KillFeedEvent, t);
        });
    }
};

TEST_F(FeedRoom, AKillReachesEveryClientAndTheJoinAndLeaveNoticesShow) {
    in(0, [&] { feed(0).SendKillMessageEvent("Ann", "Bob", 0, Team::Team1, true); });
    ASSERT_TRUE(Until(
        [&] { return !rows(2).empty() && rows(2).front().find("Bob") != std::string::npos; }));
    // Gun id 0 is the first entry of AllWeapons, so the expected row takes the name from there and
    // survives a change of the weapon table.
    const std::string weapon = in(2, [] { return kx_GameData::Instance()->AllWeapons[0].Name; });
    EXPECT_EQ(rows(2).front(), "Ann [" + weapon + "] Bob headshot");
    // The kill now sits above the older notices, so the join notice is looked for in every row.
    bool joined = false;
    for (const auto& r : rows(1)) joined |= r == "Cid Joined in the match";
    EXPECT_TRUE(joined);
    peer(2).client().leaveRoom();
    ASSERT_TRUE(Until([&] { return rows(0).front() == "Cid Left of match"; }));
}

TEST_F(FeedRoom, TheSeventhMessageReusesTheOldestRowAndMovesItToTheTop) {
    StepSeconds(11.5f);  // the join notices have faded
    // Rows are compared by address: the same object has to come back for the seventh message.
    const kx_KillFeedUIBinding* first = nullptr;
    for (int i = 1; i <= 7; ++i) {
        KillFeed f;
        f.messageType = KillFeedMessageType::Message;
        f.Message = "m" + std::to_string(i);
        showHere(0, f);
        // Taken right after "m1" is shown, while its row is still at the top.
        if (i == 1) first = &top(0);
    }
    // The pool holds six rows: m1 to m6 fill it, then m7 takes over m1's row and leaves m2 as the
    // oldest.
    auto shown = rows(0);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.front(), "m7");
    EXPECT_EQ(shown.back(), "m2");
    EXPECT_EQ(first, &top(0)) << "the first message's row, reused";
    // No time passed between the seven messages, so their rows age together. At 10.5 seconds they
    // are fading but still count as shown, and at 11.7 they are gone.
    StepSeconds(10.5f);
    EXPECT_EQ(rows(0).size(), 6u) << "still showing after ten seconds, fading";
    StepSeconds(1.2f);
    EXPECT_TRUE(rows(0).empty()) << "faded out a second later";
}

TEST_F(FeedRoom, KillColoursFollowTheTeamsAndTheLocalPlayer) {
    const engine::Color team1 = in(0, [] { return kx_Extensions::GetTeamColor(Team::Team1); });
    const engine::Color team2 = in(0, [] { return kx_Extensions::GetTeamColor(Team::Team2); });
    const engine::Color highlight = peer(0).data().highLightColor;
    // The local player's name takes the highlight colour in place of a team colour, whether as
    // killer or victim. Team::None turns both names white, although Bob and Cid do have teams.
    struct Case {
        const char *killer, *killed;
        Team team;
        engine::Color killerColour, killedColour;
    } cases[] = {
        {"Bob", "Ann", Team::Team2, team2, highlight},  // the local player killed
        {"Ann", "Bob", Team::Team1, highlight, team2},  // the local player's kill
        {"Cid", "Bob", Team::Team1, team1, team2},
        {"Bob", "Cid", Team::None, engine::Color::white(), engine::Color::white()},
    };
    for (const Case& c : cases) {
        showHere(0, kill(c.killer, c.killed, 0, c.team));
        const auto& row = top(0);
        EXPECT_EQ(row.KillerText->color.g, c.killerColour.g) << c.killer;
        EXPECT_EQ(row.KillerText->color.b, c.killerColour.b) << c.killer;
        EXPECT_EQ(row.KilledText->color.g, c.killedColour.g) << c.killed;
        EXPECT_EQ(row.KilledText->color.b, c.killedColour.b) << c.killed;
    }
    // A highlight puts name and message into one text, so the team colour comes from a colour tag.
    // The noparse tags keep markup typed into a name or message from taking effect.
    KillFeed highlightRow;
    highlightRow.messageType = KillFeedMessageType::TeamHighlightMessage;
    highlightRow.Killer = "Cid";
    highlightRow.Message = "Has capture Flag";
    highlightRow.KillerTeam = Team::Team1;
    showHere(0, highlightRow);
    EXPECT_EQ(top(0).KillerText->text(),
              "<color=#" + engine::ColorUtility::ToHtmlStringRGB(team1) +
                  "><noparse>Cid</noparse></color> <noparse>Has capture Flag</noparse>");
}

TEST_F(FeedRoom, WeaponIconsNamesAndCustomIcons) {
    kx_KillFeed& f = feed(0);
    f.AddCustomIcon("Airstrike", "icon_air");
    f.AddCustomIcon("Heli", "icon_heli");
    f.AddCustomIcon("Spy", "icon_spy");
    f.AddCustomIcon("Heli", "ignored");  // a name is added once
    ASSERT_EQ(f.customIcons.size(), 3u);
    // Expected values come from client 0's own weapon table, the one its view reads.
    const kx_GunInfo& gun3 = peer(0).data().AllWeapons[3];
    const int tableSize = static_cast<int>(peer(0).data().AllWeapons.size());
    // A negative id counts from one into the custom icons: -1 is index 0, Airstrike, and -3 is
    // index 2, Spy. Id -9 matches no icon, so the message "Heli" decides, and with no message the
    // row has neither icon nor name. The table's size is one past the last weapon and gives
    // nothing either.
    struct Case {
        int gunId;
        const char* message;
        std::string icon, name;
    } cases[] = {{3, "", gun3.GunIcon, gun3.Name},
                 {-1, "", "icon_air", "Airstrike"},
                 {-3, "", "icon_spy", "Spy"},
                 {-9, "Heli", "icon_heli", "Heli"},
                 {-9, "", "", ""},
                 {tableSize, "", "", ""}};
    // Each case is shown once per mode, twelve messages through six rows. Later cases therefore
    // land on used rows, and the checks on the hidden part prove that the earlier icon or name was
    // switched off.
    for (const Case& c : cases) {
        peer(0).data().killFeedWeaponShowMode = KillFeedWeaponShowMode::WeaponIcon;
        showHere(0, kill("Ann", "Bob", c.gunId, Team::Team1, false, c.message));
        const auto& row = top(0);
        EXPECT_EQ(row.WeaponIconImg->gameObject().activeSelf(), !c.icon.empty()) << c.gunId;
        // Without an icon the image object is off, so its sprite is not compared.
        if (!c.icon.empty()) {
            EXPECT_EQ(row.WeaponIconImg->sprite, c.icon);
        }
        EXPECT_FALSE(row.WeaponText->gameObject().activeSelf());
        peer(0).data().killFeedWeaponShowMode = KillFeedWeaponShowMode::WeaponName;
        showHere(0, kill("Ann", "Bob", c.gunId, Team::Team1, false, c.message));
        EXPECT_EQ(top(0).WeaponText->text(), c.name) << "the weapon's name, id " << c.gunId;
        EXPECT_FALSE(top(0).WeaponIconImg->gameObject().activeSelf());
    }
}

TEST_F(FeedRoom, NamesFromOtherPlayersAreCappedAndShownAsTyped) {
    // 3 + 40 + 4 = 47 characters, well over the cap of 32.
    const std::string longName = "<b>" + std::string(40, 'x') + "\nend";
    showHere(0, kill(longName, "Bob", 0, Team::Team1));
    // shownText() is what a player reads, without the noparse tags that text() would include.
    const std::string shown = top(0).KillerText->shownText();
    EXPECT_EQ(shown.substr(0, 3), "<b>") << "the tag reads literally";
    EXPECT_EQ(shown.size(), 32u);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
}

TEST_F(FeedRoom, MessagesASenderMayNotSendOrThatAreMalformedAreDropped) {
    // The join notices have to be gone first, or one fading during the test would change the row
    // count.
    StepSeconds(11.5f);
    const auto before = rows(0).size();
    // Each table breaks one rule, and the warning is the text that client 0 must log for it. In
    // the tables, "mt" 0 is a kill, 1 a highlight and 2 a plain message.
    struct Case {
        std::size_t sender;
        net::NetTable table;
        const char* warning;
    } cases[] = {
        // Cid tells of a kill between Bob and Ann; Bob highlights Ann's name.
        {2,
         {{"mt", 0},
          {"killer", "Bob"},
          {"killed", "Ann"},
          {"gunid", 0},
          {"team", 2},
          {"headshot", false}},
         "a kill can only be told by its killer or victim"},
        {1,
         {{"mt", 1}, {"killer", "Ann"}, {"message", "Has capture Flag"}, {"team", 1}},
         "a highlight must carry the sender's own name"},
        {1, {{"mt", 7}, {"message", "x"}}, "kind 7 is unknown"},
        {1,
         {{"mt", 0}, {"killer", "Bob"}, {"killed", "Ann"}, {"team", 2}, {"headshot", false}},
         "\"gunid\" is missing or not an integer"},
        {1,
         {{"mt", 0},
          {"killer", "Bob"},
          {"killed", "Ann"},
          {"gunid", "AK"},
          {"team", 2},
          {"headshot", false}},
         "\"gunid\" is missing or not an integer"},
        {1,
         {{"mt", 1}, {"killer", "Bob"}, {"message", "hi"}, {"team", 9}},
         "team 9 is out of range"},
        {1, {{"mt", 2}, {"message", 5}}, "\"message\" is missing or not a text"},
        {1, {{"message", "no kind"}}, "\"mt\" is missing or not an integer"},
    };
    // Sending succeeds even for these tables, because the checks are made by the receiver.
    for (const Case& c : cases) EXPECT_TRUE(sendsAs(c.sender, c.table));
    // Delivery needs time; without this wait an unchanged row count would prove nothing.
    StepSeconds(0.5f);
    EXPECT_EQ(rows(0).size(), before) << "nothing shown";
    for (const Case& c : cases) EXPECT_TRUE(peer(0).logged(c.warning)) << c.warning;
    // The master may tell of any kill (a bot's death).
    EXPECT_TRUE(sendsAs(0, {{"mt", 0},
                            {"killer", "Bob"},
                            {"killed", "Bot Ron"},
                            {"gunid", 1},
                            {"team", 2},
                            {"headshot", false}}));
    // Exactly one row on Cid's client: the master's kill arrived and none of Bob's dropped
    // messages left a row there.
    ASSERT_TRUE(Until([&] { return rows(2).size() == 1; }));
}

class LocalKills : public FeedRoom {
  protected:
    // Ann is client 0's local player, so these count as her own kills.
    KillInfo info(std::string killed, bool hs) {
        KillInfo k;
        k.Killer = "Ann";
        k.Killed = std::move(killed);
        k.KillMethod = "Rifle";
        k.byHeadShot = hs;
        return k;
    }
    std::vector<std::string> listEntries() {
        return in(0, [] {
            std::vector<std::string> out;
            engine::GameObject* panel = kx_UIReferences::Instance()->LocalKillListPanel.get();
            // A missing panel reads as an empty list.
            if (!panel) return out;
            for (engine::Transform* t : panel->transform().children())
                out.push_back(
                    t->gameObject().GetComponentsInChildren<engine::ui::Text>()[0]->text());
            return out;
        });
    }
};

// Both kills arrive in the same frame, yet Cid's notice has to wait until Bob's has finished,
// somewhere between 3.2 and 3.7 seconds.
TEST_F(LocalKills, OneNoticeAtATimeInTheQueue) {
    // The mode decides where NewLocalKill sends a kill, so it is set before the first one.
    peer(0).data().localKillsShowMode = LocalKillsShowMode::Queqe;
    kx_LocalKillUI& notice = *in(0, [] { return kx_LocalKillUI::Instance(); });
    in(0, [&] {
        feed(0).NewLocalKill(info("Bob", true));
        feed(0).NewLocalKill(info("Cid", false));
    });
    EXPECT_EQ(notice.NameText->shownText(), "Bob");
    EXPECT_EQ(notice.ValueText->text(), "HEADSHOT!");
    // The kill method is shown in capitals, and a headshot adds a second line with its own bonus.
    EXPECT_EQ(notice.ExtraText->text(), "RIFLE <b>+50</b>\nHEADSHOT! +25");
    StepSeconds(3.2f);
    EXPECT_EQ(notice.NameText->shownText(), "Bob") << "hiding, not yet done";
    StepSeconds(0.5f);
    EXPECT_EQ(notice.NameText->shownText(), "Cid");
    EXPECT_EQ(notice.ValueText->text(), "KILLED IN ACTION");
    // Longer than one notice lasts, so Cid's ends too and the queue runs empty.
    StepSeconds(4.0f);
    EXPECT_TRUE(feed(0).localKillsQueque.empty());
    EXPECT_FALSE(notice.isShowing());
}

// New entries go on top. Bob's kill brings two entries, the name above its bonus, and Cid's then
// lands above both.
TEST_F(LocalKills, TheListShowsEveryKillAtOnceWithTheKillAboveItsBonus) {
    peer(0).data().localKillsShowMode = LocalKillsShowMode::List;
    in(0, [&] {
        feed(0).NewLocalKill(info("Bob", true));
        feed(0).NewLocalKill(info("Cid", false));
    });
    EXPECT_EQ(listEntries(),
              (std::vector<std::string>{"<noparse>Cid</noparse>", "<noparse>Bob</noparse>",
                                        "HeadShot Bonus"}));
    StepSeconds(8.5f);
    EXPECT_TRUE(listEntries().empty()) << "faded and gone";
}

}  // namespace
