// Regions: the drop-down's mapping to region codes (an unknown or "none" stored region
// shows the default), the stored region shown on the drop-down, and a choice that moves the
// connection to that region.
#include <gtest/gtest.h>

#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/server_region.h"
#include "platform/engine/prefs.h"
#include "platform/engine/ui/dropdown.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

TEST(Region, DropDownEntriesMapToCodesAroundTheMissingNone) {
    using S = SeverRegionCode;
    struct Case {
        int entry;
        S code;
    };
    // Each row is checked in both directions, so an entry shifted in only one of the two mappings
    // is caught. Entry 12 is the last of the 13.
    for (const Case& c :
         {Case{0, S::eu}, Case{3, S::jp}, Case{4, S::au}, Case{5, S::usw}, Case{12, S::za}}) {
        EXPECT_EQ(kx_ServerRegion::FromDropdown(c.entry), c.code) << c.entry;
        EXPECT_EQ(kx_ServerRegion::ToDropdown(c.code), c.entry) << c.entry;
    }
    // Entry 40 lies past the last entry, 12, and so gives that entry's code.
    EXPECT_EQ(kx_ServerRegion::FromDropdown(40), S::za) << "clamped";
    // There is no entry for none, so the result is an empty optional that callers have to handle
    // before using it as an index.
    EXPECT_EQ(kx_ServerRegion::ToDropdown(S::none), std::nullopt);
    EXPECT_EQ(kx_ServerRegion::DropdownOptions().size(), 13u);

    struct Stored {
        const char* token;
        int entry;
    };
    // "au" and "jp" find their own entries. The other three name no entry and fall back to the
    // second argument, usw, which sits at entry 5.
    for (const Stored& s :
         {Stored{"au", 4}, Stored{"jp", 3}, Stored{"none", 5}, Stored{"mars", 5}, Stored{"", 5}})
        EXPECT_EQ(kx_ServerRegion::DropdownForStored(s.token, S::usw), s.entry) << s.token;
}

TEST(Region, TheStoredRegionIsShownAndAChoiceReconnectsThere) {
    net::ServerConfig config;
    // The service must offer both regions, because Ann's stored choice, Ben's first connection and
    // his later move all have to succeed.
    config.regions = {"eu", "au"};
    Group g(MakeLoopbackService(config));
    Player& ann = g.add("Ann");
    // Stored before signIn(), so it is in place by the time the lobby fills the drop-down and
    // connects.
    ann.run([] { engine::PlayerPrefs::SetString(PropertiesKeys::PreferredRegion, "au"); });
    Player& ben = g.add("Ben");
    ASSERT_TRUE(g.signIn(ann, "Ann"));
    ASSERT_TRUE(g.signIn(ben, "Ben"));
    EXPECT_EQ(ann.find(path::Region)->GetComponent<engine::ui::Dropdown>()->value(), 4);
    EXPECT_EQ(ben.find(path::Region)->GetComponent<engine::ui::Dropdown>()->value(), 5)
        << "nothing stored: the default region";
    // What is shown and what is used differ here: the drop-down stands on entry 5, while the
    // client connected to "eu".
    EXPECT_EQ(ben.client().settings().region, "eu");

    ben.choose(path::Region, 4);
    // Ben is already in the lobby, so waiting for inLobby() alone could succeed before the move
    // began. The log line marks its start, and only then does the lobby check mean the new region.
    ASSERT_TRUE(g.until([&] { return ben.world().log().contains("Changing server!"); }));
    ASSERT_TRUE(g.until([&] { return ben.inLobby(); }));
    EXPECT_EQ(ben.client().settings().region, "au");
    ben.run(
        [] { EXPECT_EQ(engine::PlayerPrefs::GetString(PropertiesKeys::PreferredRegion), "au"); });
}

}  // namespace
}  // namespace lobbytest
