// The social walk. Sections: players and what they see; operating widgets; the walk (sign-in,
// clans, lobby chat, friends and a private room, waiting room, match).
#include "game/sim_social.h"

#include <map>
#include <memory>
#include <thread>

#include "account/kx_data_base.h"
#include "account/kx_veyra.h"
#include "core/properties_keys.h"
#include "game/account_scenes.h"
#include "game/clan_menu_scene.h"
#include "game/main_menu_reader.h"
#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"
#include "game/match_scene_hooks.h"
#include "game/menu_driver.h"
#include "game/social_menu_reader.h"
#include "game/social_scene_hooks.h"
#include "platform/connections/local_services.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "platform/http/client.h"
#include "platform/net/views/network_service.h"
#include "social/clan_requests.h"
#include "social/kx_chat_room.h"
#include "social/kx_clan_manager.h"
#include "social/kx_lobby_chat.h"
#include "social/kx_my_clan.h"

namespace game {
namespace {

namespace sm = social_menu;
namespace mm = main_menu;
using engine::KeyCode;
// Plays a scripted evening of four clients through the real menus and records what each of them
// sees. The stages run in a fixed order, and each starts from the screens and memberships the
// previous one left, so a stage that returns false ends the walk. Whenever a stage waits, step
// moves the services and all four worlds on and then lets watch print what changed on each screen.
// Lines therefore come from two sides: the stages say what they did, and watch reports chat,
// friends and match lines as they appear.
constexpr float kFrame = 0.02f;

// [SECTION] players and what they see

struct Player {
    std::string name;  // as the lines call it
    // Built from the name and the run's suffix: with suffix 7, alice signs in as alice17 and is
    // shown to others as alice7.
    std::string login, nick;
    std::unique_ptr<engine::World> world;
    // What was printed last, so that only changes come out.
    std::vector<std::string> friends, lobby, waiting, match;
    // For each private channel, how many of its messages were already printed; a channel met for
    // the first time starts at 0, so its earlier messages come out as well.
    std::map<std::string, std::size_t> privateSeen;
    std::uint64_t forgedSeen = 0;
    engine::World& w() { return *world; }
    net::Client* net() { return world->service<net::NetworkService>().client(); }
};

// Text without the marks that keep other players' text plain (the tags they typed stay).
std::string unmarked(std::string s) {
    // Each mark is searched again from the start until none is left, so several marked names in
    // one text all lose theirs: "<b>CLAN NAME:</b> <noparse>X</noparse>" becomes "<b>CLAN
    // NAME:</b> X".
    for (std::string_view mark : {"<noparse>", "</noparse>"})
        for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, mark.size());
    return s;
}

class Walk {
  public:
    Walk(const SocialWalkSetup& setup, const std::function<void(const std::string&)>& onLine)
        : setup_(setup), onLine_(onLine) {}
    SocialWalkResult run();

  private:
    bool start();
    bool signIn(Player& p);
    bool clans();
    bool lobby();
    bool friendsAndRoom();
    bool waitingRoom();
    bool match();

    void line(const std::string& text) {
        result_.lines.push_back(text);
        if (onLine_) onLine_(text);
    }
    void say(Player& p, const std::string& where, const std::string& text) {
        line(p.name + "/" + where + ": " + text);
    }
    // Returns false in every case, so that a stage can end with it and a widget helper can put it
    // behind an "or".
    bool fail(Player& p, const std::string& what) {
        result_.failures.push_back(p.name + ": " + what);
        return false;
    }
    void step();
    bool until(const std::function<bool()>& done, float seconds = 20.0f);
    // The condition never holds, so the full time is stepped through while watch keeps printing.
    void settle(float seconds) {
        until([] { return false; }, seconds);
    }
    // No request of the player's world out for a few frames.
    bool quiet(Player& p);
    void watch(Player& p);

    // [SECTION] operating widgets
    bool press(Player& p, std::string_view path) {
        return menu::Press(p.w(), path) || fail(p, "cannot press " + std::string(path));
    }
    bool type(Player& p, std::string_view path, std::string_view text) {
        return menu::Type(p.w(), path, text) || fail(p, "cannot type into " + std::string(path));
    }
    // The text as the component holds it, tags included, which is why the comparisons in clans
    // spell out the bold and noparse tags. A missing widget or one without a text gives an empty
    // string.
    std::string raw(Player& p, std::string_view path) {
        engine::GameObject* go = engine::ui::FindWidget(p.w(), path);
        auto* t = go ? go->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->text() : std::string();
    }
    template <class T, class F>
    auto in(Player& p, F f) {
        engine::World::Scope scope(p.w());
        return f(T::Instance());
    }
    bool matchSay(Player& p, KeyCode key, const std::string& text);
    // The row under `panel` whose name starts with `who`.
    std::string rowOf(Player& p, const std::string& panel, const std::string& who) {
        engine::GameObject* rows = engine::ui::FindWidget(p.w(), panel);
        if (!rows) return {};
        for (engine::Transform* t : rows->transform().children())
            if (!t->gameObject().isDestroying() &&
                menu::TextOf(p.w(), engine::ui::WidgetPath(t->gameObject()) + "/Name")
                        .rfind(who, 0) == 0)
                return engine::ui::WidgetPath(t->gameObject());
        return {};
    }

    // Held by reference, like the callback below, so both must outlive the Walk.
    const SocialWalkSetup& setup_;
    const std::function<void(const std::string&)>& onLine_;
    SocialWalkResult result_;
    std::vector<std::unique_ptr<Player>> players_;
    // These four point into players_ and are valid from the end of the setup loop in start until
    // run clears the list.
    Player* alice = nullptr;
    Player* bob = nullptr;
    Player* carol = nullptr;
    Player* dave = nullptr;
    std::string password_;
    bool watching_ = true;
};

void Walk::step() {
    // In-process services move on by exactly one frame, 20 ms. Against a running backend the
    // thread sleeps 3 ms while the worlds still advance 20, so game time runs faster than real
    // time: the default 20 seconds of until are about 1000 frames, but may be little more than 3
    // seconds of waiting for the server.
    const int ms = setup_.local ? 20 : 3;
    if (setup_.local)
        setup_.local->advance(static_cast<std::uint64_t>(ms));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    for (auto& p : players_) p->world->step();
    // Watching starts after all worlds have stepped, so the lines of one frame come out in the
    // order of the players.
    if (watching_)
        for (auto& p : players_) watch(*p);
}

// The condition is called before each frame and once after the last one, so it may keep a count of
// its own, as quiet does. Seconds here are game time.
bool Walk::until(const std::function<bool()>& done, float seconds) {
    for (float t = 0; t < seconds; t += kFrame) {
        if (done()) return true;
        step();
    }
    return done();
}

bool Walk::quiet(Player& p) {
    // Idle has to hold in three checks in a row, and a busy one starts the count again. A single
    // check could fall between an answer and a follow-up request that starts a frame later.
    int frames = 0;
    return until([&] {
        const bool idle = http::Client::Of(p.w()).inFlight() == 0 &&
                          !menu::Shown(p.w(), sm::ClanLoading) &&
                          !menu::Shown(p.w(), std::string(sm::MyClan) + "Loading");
        frames = idle ? frames + 1 : 0;
        return frames >= 3;
    });
}

void Walk::watch(Player& p) {
    auto diff = [&](std::vector<std::string>& seen, std::vector<std::string> now,
                    const std::string& where, bool tailOnly) {
        // An unchanged list prints nothing. As the remembered lists start empty, a list that is
        // empty from the beginning gives no "(none)" either.
        if (now == seen) return;
        if (tailOnly) {
            // New lines at the end (the list may also have lost lines at its start).
            std::size_t keep = 0;
            // Looks for the longest end of the old list that is also the start of the new one.
            // With a, b, c seen and b, c, d now, three lines do not match but two do, so only d is
            // printed. Without an overlap the whole new list counts as new. The shorter length
            // bounds k, which keeps both ranges inside their lists.
            for (std::size_t k = std::min(seen.size(), now.size()); k > 0; --k)
                if (std::equal(seen.end() - static_cast<long>(k), seen.end(), now.begin())) {
                    keep = k;
                    break;
                }
            for (std::size_t i = keep; i < now.size(); ++i) say(p, where, now[i]);
        } else {
            // A friend's line changes in place, for instance when a room is added to it, so the
            // whole list is printed again instead of its end.
            for (const auto& l : now) say(p, where, l);
            if (now.empty()) say(p, where, "(none)");
        }
        seen = std::move(now);
    };
    // The active scene decides which widgets are read; in the login and clan scenes nothing is
    // watched, and the stages print there themselves.
    const std::string scene = p.w().scenes().activeSceneName();
    if (scene == kMainMenuScene) {
        diff(p.friends, sm::FriendLines(p.w()), "friends", false);
        std::string channel = menu::TextOf(p.w(), sm::LobbyChatChannel);
        // Goes through unsigned char because tolower is undefined for negative values, which a
        // plain char can hold for letters outside ASCII.
        for (char& c : channel) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        diff(p.lobby, sm::ShownLines(p.w(), sm::LobbyChatMessages), "lobby " + channel, true);
        // As shown, with the colour its name is written in.
        std::vector<std::string> waiting;
        const auto raws = sm::WaitingChatRawLines(p.w());
        const auto shown = sm::ShownLines(p.w(), sm::WaitingChatText);
        // The raw and the shown lines are paired by index, and the loop ends with the shorter
        // list, so a line present in just one of them is not read past the end.
        for (std::size_t i = 0; i < raws.size() && i < shown.size(); ++i) {
            const bool coloured = raws[i].rfind("<color=#", 0) == 0;
            // The prefix tested above is eight characters long with its # at index 7, so nine
            // characters from there are the # and eight digits: "<color=#FF8800FF>" gives
            // "[#FF8800FF] ".
            waiting.push_back((coloured ? "[" + raws[i].substr(7, 9) + "] " : std::string()) +
                              shown[i]);
        }
        diff(p.waiting, std::move(waiting), "waiting", true);
        engine::World::Scope scope(p.w());
        if (kx_LobbyChat* chat = kx_LobbyChat::Instance())
            if (chat::ChatClient* c = chat->client())
                for (const auto& [name, ch] : c->privateChannels()) {
                    // A reference into the map, so counting up in the loop below also remembers
                    // the message as printed.
                    std::size_t& seen = p.privateSeen[name];
                    for (; seen < ch.messageCount(); ++seen)
                        say(p, "lobby private",
                            ch.senders()[seen] + ": " + ch.messages()[seen].toDisplayString());
                }
    } else if (scene == "Yard") {
        diff(p.match, sm::MatchChatLines(p.w()), "match", true);
        engine::World::Scope scope(p.w());
        if (kx_ChatRoom* chat = kx_ChatRoom::Instance();
            chat && chat->ForgedDropped > p.forgedSeen) {
            // Takes over the whole count, so several drops between two looks give one line.
            p.forgedSeen = chat->ForgedDropped;
            say(p, "match", "dropped a message that named another sender than the server's stamp");
        }
    }
}

// [SECTION] the walk

bool Walk::start() {
    RegisterAccountScenes();
    RegisterMainMenuScene();
    RegisterClanMenuScene();
    // Yard may already be registered in this process, for instance by an earlier walk, and is then
    // left as it is.
    if (!engine::SceneRegistry::has("Yard")) RegisterMapScene("Yard", "Yard");
    InstallMatchHooks();
    InstallSocialHooks();
    const char* names[] = {"alice", "bob", "carol", "dave"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto p = std::make_unique<Player>();
        p->name = names[i];
        p->login = p->name + "1" + setup_.nameSuffix;
        p->nick = p->name + setup_.nameSuffix;
        engine::WorldOptions o;
        // Leaves a hundred numbers to each run: seed 3 gives the players 300 to 303, which no walk
        // with another whole seed shares.
        o.seed = setup_.seed * 100 + i;
        o.frameTime = kFrame;
        o.name = p->name;
        o.dataDir = setup_.dataDir / p->name;
        o.replayable = true;
        p->world = std::make_unique<engine::World>(o);
        engine::World::Scope scope(*p->world);
        // This is a copy, so the changes below take effect only through SetInstance. That, like
        // the routes, has to come before the login scene loads, as the scene starts up with these
        // settings.
        kx_VeyraDataBase s = kx_VeyraDataBase::Instance();
        s.PhpHostPath = setup_.backendUrl;
        s.SecretKey = setup_.secretKey;
        s.OnLoginLoadLevel = std::string(kMainMenuScene);
        s.BanComprobationInMid = false;
        kx_VeyraDataBase::SetInstance(s);
        connections::ConnectionProvider::Of(*p->world).setRoutes(setup_.routes);
        p->world->scenes().loadSceneNow(kLoginScene);
        players_.push_back(std::move(p));
    }
    alice = players_[0].get(), bob = players_[1].get(), carol = players_[2].get();
    dave = players_[3].get();
    // The three accounts, registered through the game's request layer.
    for (Player* p : {alice, bob, carol}) {
        std::optional<VeyraResult> answer;
        {
            // The scope covers just the building and sending of the request and closes before the
            // wait, in which step runs the other worlds too.
            engine::World::Scope scope(p->w());
            auto* veyra = kx_Veyra::Instance();
            http::Form reg = veyra->CreateForm(FormHashParm::None, true);
            reg.AddField("name", p->login);
            reg.AddField("nick", p->nick);
            reg.AddField("password", p->login + "-pass");
            reg.AddField("coins", 1000);
            reg.AddField("email", p->login + "@example.org");
            reg.AddField("multiemail", 0);
            reg.AddField("emailVerification", 1);
            reg.AddField("uIP", "127.0.0.1");
            // Computed over the login followed directly by the password, here "alice1" and
            // "alice1-pass"; signIn builds the same password again from the login.
            reg.AddField("hash", kx_DataBaseUtils::CreateSecretHash(p->login + p->login + "-pass"));
            veyra->WebRequest().POST(veyra->GetURL(URLType::Register), reg,
                                     [&](VeyraResult& r) { answer = r; });
        }
        if (!until([&] { return answer.has_value(); }))
            return fail(*p, "no answer to the registration");
        if (answer->resultState != VeyraResult::Status::Success)
            return fail(*p, "registration refused: " + answer->RawTextReadable);
    }
    engine::RandomSource secrets(setup_.seed);
    // Drawn from the walk's seed, so a rerun with the same seed uses the same room password.
    password_ = "pw" + std::to_string(secrets.range(1000, 10000));
    // All four login screens must be idle at the same look, Dave's included, before the first
    // sign-in types anything.
    return until([&] {
        for (auto& p : players_) {
            engine::World::Scope scope(p->w());
            kx_Veyra* v = kx_Veyra::Instance();
            if (!v || !v->started() || v->IsLoadingShown() || v->isRequesting) return false;
        }
        return true;
    });
}

bool Walk::signIn(Player& p) {
    type(p, "Login/SignIn/UserName", p.login);
    type(p, "Login/SignIn/Password", p.login + "-pass");
    if (!press(p, "Login/SignIn/SignIn")) return false;
    // Waits for the panel and not for an answer; when it never comes, the login screen's own log
    // text becomes the failure.
    if (!until([&] {
            return in<kx_Veyra>(
                p, [](kx_Veyra* v) { return v && v->CurrentPanel() == kx_Veyra::kSignedInPanel; });
        }))
        return fail(p, "not signed in: " + menu::TextOf(p.w(), "Login/Log"));
    say(p, "login",
        menu::TextOf(p.w(), "Login/SignedIn/Welcome") + ", " +
            menu::TextOf(p.w(), "Login/SignedIn/Coins") + " coins, " +
            menu::TextOf(p.w(), "Login/SignedIn/Clan"));
    return true;
}

bool Walk::clans() {
    const std::string myClan(sm::MyClan);
    // A running backend keeps earlier runs' clans: the walk's carries the players' tag.
    const std::string clanName =
        "Korvo Crew" + (setup_.nameSuffix.empty() ? "" : " " + setup_.nameSuffix);
    // Signs the player in on the way, so each player may pass through here only once. It returns
    // when the clan menu has finished its first requests, and the lists read afterwards are
    // filled.
    auto openClans = [&](Player& p) {
        if (!signIn(p) || !press(p, "Login/SignedIn/Clans")) return false;
        return until([&] { return p.w().scenes().activeSceneName() == kClanMenuScene; }) &&
               quiet(p);
    };
    auto show = [&](Player& p, std::initializer_list<const char*> texts) {
        for (const char* t : texts) say(p, "clan", unmarked(raw(p, myClan + t)));
    };
    // Alice founds a private clan with exactly its price and invites Carol.
    if (!openClans(*alice)) return false;
    press(*alice, std::string(sm::ClanHome) + "Create");
    say(*alice, "clan", "price " + menu::TextOf(alice->w(), std::string(sm::ClanCreate) + "Price"));
    type(*alice, std::string(sm::ClanCreate) + "Name", clanName);
    type(*alice, std::string(sm::ClanCreate) + "Description", "We play at night");
    menu::SetToggle(alice->w(), std::string(sm::ClanCreate) + "Public", false);
    press(*alice, std::string(sm::ClanCreate) + "Create");
    const std::string createLog = std::string(sm::ClanCreate) + "Log";
    // Ends on either outcome: the new clan's name on the own-clan page, or a text in the creation
    // log. The name is compared with its tags, as raw returns it.
    until([&] {
        return raw(*alice, myClan + "Name") ==
                   "<b>CLAN NAME:</b> <noparse>" + clanName + "</noparse>" ||
               !menu::TextOf(alice->w(), createLog).empty();
    });
    if (const std::string refused = menu::TextOf(alice->w(), createLog); !refused.empty()) {
        // A backend whose players start with less than the price: no clan for this walk.
        say(*alice, "clan", refused + " (the clan part is left out)");
        // Bob and Carol normally sign in through openClans further down. On this short path they
        // do it here, because the lobby needs them signed in.
        return signIn(*bob) && signIn(*carol);
    }
    if (!quiet(*alice)) return fail(*alice, "the clan never showed");
    show(*alice, {"Name", "Leader", "Members", "State"});
    say(*alice, "coins",
        std::to_string(
            in<kx_DataBase>(*alice, [](kx_DataBase* db) { return db->LocalUser.Coins; })) +
            " left after one charge");
    type(*alice, myClan + "InviteName", carol->nick);
    press(*alice, myClan + "Invite");
    quiet(*alice);
    say(*alice, "clan",
        "invite " + carol->nick + ": " + menu::TextOf(alice->w(), myClan + "InviteLog"));

    // Carol accepts the invitation that came with her sign-in.
    if (!openClans(*carol)) return false;
    for (const auto& r : sm::ClanRows(carol->w(), std::string(sm::ClanHome) + "Invitations"))
        say(*carol, "clan invitations", r);
    press(*carol, rowOf(*carol, std::string(sm::ClanHome) + "Invitations", clanName) + "/Accept");
    // Read from Carol's own page: she and Alice make two.
    if (!until([&] { return raw(*carol, myClan + "Members") == "<b>MEMBERS:</b> 2 / 20"; }))
        return fail(*carol, "did not join");
    show(*carol, {"Members"});

    // Bob finds the private clan and asks to join; Alice accepts and promotes Carol.
    if (!openClans(*bob)) return false;
    press(*bob, std::string(sm::ClanHome) + "Search");
    type(*bob, std::string(sm::ClanSearch) + "Name", clanName);
    press(*bob, std::string(sm::ClanSearch) + "Search");
    quiet(*bob);
    say(*bob, "clan card",
        menu::TextOf(bob->w(), std::string(sm::ClanCard) + "Name") + ", " +
            menu::TextOf(bob->w(), std::string(sm::ClanCard) + "State") + ", " +
            menu::TextOf(bob->w(), std::string(sm::ClanCard) + "Members"));
    press(*bob, std::string(sm::ClanCard) + "Request");
    quiet(*bob);
    say(*bob, "clan card", menu::TextOf(bob->w(), std::string(sm::ClanCard) + "Log"));
    // Alice's page shows Bob's request only after it is loaded again. The waits between the
    // following steps matter too, since each button sits in a row that the previous answer may
    // have rebuilt.
    press(*alice, myClan + "Refresh");
    quiet(*alice);
    press(*alice, rowOf(*alice, myClan + "RequestRows", bob->nick) + "/Accept");
    quiet(*alice);
    press(*alice, rowOf(*alice, myClan + "MemberRows", carol->nick) + "/Promote");
    quiet(*alice);
    for (const auto& r : sm::ClanRows(alice->w(), myClan + "MemberRows"))
        say(*alice, "clan member", r);

    // The officer expels Bob, and her forged promotion of herself is refused.
    press(*carol, myClan + "Refresh");
    quiet(*carol);
    for (const auto& r : sm::ClanRows(carol->w(), myClan + "MemberRows"))
        say(*carol, "clan member", r);
    press(*carol, rowOf(*carol, myClan + "MemberRows", bob->nick) + "/Expel");
    press(*carol, sm::ClanConfirmYes);
    if (!until([&] { return raw(*carol, myClan + "Members") == "<b>MEMBERS:</b> 2 / 20"; }))
        return fail(*carol, "the expel did not take");
    show(*carol, {"Members"});
    std::optional<std::string> forged;
    {
        engine::World::Scope scope(carol->w());
        using namespace Korvo::Addon::Clan;
        kx_MyClan* mine = kx_ClanManager::Instance()->MyClan.get();
        // A copy, so the changed role exists only in the text that is sent and Carol's own clan
        // data stays as loaded.
        std::vector<ClanMember> members = mine->Info.Members;
        const int me = kx_ClanManager::UserId();
        for (auto& m : members)
            if (m.ID == me) m.Role = ClanMemberRole::Commander;
        // Posted straight to the backend, past the buttons of the page, so the decision rests with
        // the server. Its answer is printed as it comes, or "(no answer)" after the wait; the walk
        // does not judge it.
        PostClan(*mine, 14,
                 {{"clanID", std::to_string(mine->Info.ID)}, {"settings", MembersText(members)}},
                 [&](VeyraResult& r) { forged = r.RawTextReadable; });
    }
    until([&] { return forged.has_value(); });
    say(*carol, "clan", "forged role change: " + forged.value_or("(no answer)"));
    press(*alice, myClan + "Leave");
    say(*alice, "clan",
        menu::Shown(alice->w(), myClan + "CannotLeave")
            ? menu::TextOf(alice->w(), myClan + "CannotLeave/Message")
            : std::string("left the clan"));
    return true;
}

bool Walk::lobby() {
    // After the clan part Alice and Carol stand on their clan's page and Bob in the search, from
    // where he goes back through the clan home. When the clan part was left out, Bob and Carol are
    // still on the signed-in panel.
    for (Player* p : {alice, bob, carol}) {
        // From wherever the player is: the signed-in panel, the own clan, the search.
        if (menu::Shown(p->w(), "Login/SignedIn/Continue"))
            press(*p, "Login/SignedIn/Continue");
        else if (menu::Shown(p->w(), std::string(sm::MyClan) + "Lobby"))
            press(*p, std::string(sm::MyClan) + "Lobby");
        else if (press(*p, std::string(sm::ClanSearch) + "Back"))
            press(*p, std::string(sm::ClanHome) + "Lobby");
    }
    press(*dave, "Login/SignIn/Guest");
    if (!until([&] { return menu::Shown(dave->w(), mm::NameField); }))
        return fail(*dave, "no name window for the guest");
    type(*dave, mm::NameField, dave->name);
    press(*dave, mm::NameContinue);
    // All four must be in the lobby with the chat connected before anyone writes, so that the
    // first line can reach everybody.
    for (auto& p : players_)
        if (!until([&] {
                engine::World::Scope scope(p->w());
                kx_LobbyChat* chat = kx_LobbyChat::Instance();
                return p->net() && p->net()->inLobby() && chat && chat->isConnected();
            }))
            return fail(*p, "not in the lobby with its chat");
    settle(1.0f);
    // Prints nothing itself: the 0.4 seconds give the message time to arrive, and watch prints it
    // for each player who sees it.
    auto chatSay = [&](Player& p, const std::string& text) {
        type(p, sm::LobbyChatInput, text);
        press(p, sm::LobbyChatSend);
        settle(0.4f);
    };
    chatSay(*alice, "anyone up for a match?");
    chatSay(*bob, "\\msg " + alice->nick + " making a room, join me");
    chatSay(*alice, "\\msg " + bob->nick + ", on my way");
    chatSay(*carol, "\\s trade");
    chatSay(*carol, "\\j general");
    chatSay(*dave, "\\state 9");
    // The refusal is looked up in the log of Dave's world, not among the chat lines.
    say(*dave, "lobby",
        dave->w().log().contains("The command '\\state' is invalid.")
            ? "\\state 9: The command '\\state' is invalid."
            : "\\state 9 was taken");
    return true;
}

bool Walk::friendsAndRoom() {
    press(*alice, sm::OpenAddFriend);
    type(*alice, sm::AddFriendName, bob->nick);
    press(*alice, sm::AddFriendButton);
    // Compares what watch last stored for Alice, so this wait and the one for the room below
    // depend on watching being switched on. The list must hold exactly this one friend.
    if (!until([&] { return alice->friends == std::vector<std::string>{bob->nick + " [ONLINE]"}; }))
        return fail(*alice, "bob never showed online");
    const std::string form(mm::Form);
    press(*bob, mm::OpenCreate);
    type(*bob, form + "RoomName", "R1");
    menu::Choose(bob->w(), form + "MaxPing", 2);
    type(*bob, form + "Password", password_);
    press(*bob, form + "Create");
    // Both are needed: the network can report the room before the waiting screen is up, and the
    // next presses need the screen.
    if (!until([&] { return bob->net()->inRoom() && menu::Shown(bob->w(), mm::WaitingScreen); }))
        return fail(*bob, "not in the room");
    if (!until([&] {
            return alice->friends == std::vector<std::string>{bob->nick + " [ONLINE] room R1"};
        }))
        return fail(*alice, "bob's room never showed");
    press(*alice, sm::FriendRowPath(alice->w(), bob->nick) + "/Join");
    if (!until([&] { return menu::Shown(alice->w(), mm::RoomPassword); }))
        return fail(*alice, "no password window");
    type(*alice, mm::RoomPassword, password_);
    press(*alice, mm::RoomPasswordJoin);
    if (!until(
            [&] { return alice->net()->inRoom() && menu::Shown(alice->w(), mm::WaitingScreen); }))
        return fail(*alice, "could not join bob's room");
    say(*alice, "friends", "joined R1 from bob's row, through the password window");
    // Each one is in the room before the next tries, which fixes the order Bob, Alice, Dave,
    // Carol. The waiting room then expects Bob and Dave together in Team1.
    for (Player* p : {dave, carol}) {
        if (!until([&] { return !mm::ListedRoomPath(p->w(), "R1").empty(); }))
            return fail(*p, "R1 is not listed");
        press(*p, mm::ListedRoomPath(p->w(), "R1") + "/Join");
        type(*p, mm::RoomPassword, password_);
        press(*p, mm::RoomPasswordJoin);
        if (!until([&] { return p->net()->inRoom() && menu::Shown(p->w(), mm::WaitingScreen); }))
            return fail(*p, "could not join R1");
    }
    return true;
}

bool Walk::waitingRoom() {
    // The star stands behind Bob's name as the room's owner. Dave's name is read from his client,
    // because as a guest he typed his plain name, without the run's suffix that his nick field
    // has.
    const std::string rows = bob->nick + "*, " + dave->net()->nickname();
    if (!until([&] {
            // Checked in every world, since each builds its own list from what has reached it.
            // Only the start of the text is compared, so the other team's rows are free.
            for (auto& p : players_)
                if (mm::WaitingRows(p->w()).rfind("Team1: " + rows, 0) != 0) return false;
            return true;
        }))
        return fail(*bob, "the teams never agreed: " + mm::WaitingRows(bob->w()));
    say(*bob, "waiting", mm::WaitingRows(bob->w()));
    for (auto [p, text] :
         {std::pair{bob, "gl hf"}, std::pair{dave, "<b>hi</b>"}, std::pair{carol, "ready"}}) {
        type(*p, sm::WaitingChatInput, text);
        press(*p, sm::WaitingChatSend);
        settle(0.3f);
    }
    press(*bob, std::string(mm::Waiting) + "Start");
    if (!until(
            [&] {
                // The scene alone is not enough: a client whose message queue is still stopped
                // would not take in the first chat lines.
                for (auto& p : players_)
                    if (p->w().scenes().activeSceneName() != "Yard" ||
                        !p->net()->isMessageQueueRunning())
                        return false;
                return true;
            },
            30.0f))
        return fail(*bob, "the match did not start everywhere");
    line("all/match: loaded Yard");
    settle(0.5f);
    return true;
}

// The key decides the kind of message: T opens the chat for everybody, Y for the team. The tap is
// only seen in a later frame, so the text goes in after the input has opened, and the call returns
// once it has closed and the message had 0.4 seconds to arrive.
bool Walk::matchSay(Player& p, KeyCode key, const std::string& text) {
    {
        engine::World::Scope scope(p.w());
        engine::Input::of(p.w()).scripted().tap(key);
    }
    if (!until(
            [&] { return in<kx_ChatRoom>(p, [](kx_ChatRoom* c) { return c && c->isChating(); }); }))
        return fail(p, "the chat input did not open");
    {
        engine::World::Scope scope(p.w());
        kx_ChatRoom::Instance()->chatInputField->Type(text);
        engine::Input::of(p.w()).scripted().tap(KeyCode::Return);
    }
    until([&] { return in<kx_ChatRoom>(p, [](kx_ChatRoom* c) { return c && !c->isChating(); }); });
    settle(0.4f);
    return true;
}

bool Walk::match() {
    if (!matchSay(*bob, KeyCode::T, "hello all")) return false;
    // The counts are taken after the first message has settled, so any rise comes from the team
    // message. A client whose count stayed the same did not get it, and that is said explicitly,
    // as watch prints nothing for it.
    std::vector<std::uint64_t> before;
    for (auto& p : players_)
        before.push_back(in<kx_ChatRoom>(*p, [](kx_ChatRoom* c) { return c->ReceivedMessages; }));
    if (!matchSay(*bob, KeyCode::Y, "push B")) return false;
    for (std::size_t i = 0; i < players_.size(); ++i) {
        const auto got =
            in<kx_ChatRoom>(*players_[i], [](kx_ChatRoom* c) { return c->ReceivedMessages; });
        if (got == before[i])
            say(*players_[i], "match", "(the team message never reached this client)");
    }
    net::RaiseEventOptions all;
    all.receivers = net::ReceiverGroup::All;
    // Raised by hand through Carol's client with Bob's actor as the sender, past the chat's own
    // input. Clients that drop it count it in ForgedDropped, which watch turns into a line;
    // receivers is All, so Carol's client gets it too.
    carol->net()->raiseEvent(PropertiesKeys::ChatEvent,
                             net::NetTable{{"sender", net::PlayerRef{bob->net()->localActor()}},
                                           {"target", 0},
                                           {"chat", std::string("bob says: all go A")}},
                             all);
    settle(0.5f);
    for (int i = 1; i <= 4; ++i)
        if (!matchSay(*carol, KeyCode::T, "line " + std::to_string(i))) return false;
    // The master leaves; the switch line shows with the next message.
    bob->net()->leaveRoom();
    // Waits until Alice's client counts three players, so Dave speaks only after the departure has
    // reached the others.
    until([&] { return alice->net()->room() && alice->net()->room()->playerCount() == 3; });
    settle(0.5f);
    return matchSay(*dave, KeyCode::T, "gg");
}

SocialWalkResult Walk::run() {
    if (start()) {
        // The chain stops at the first stage that returns false, and the later ones are not tried.
        const bool done = clans() && lobby() && friendsAndRoom() && waitingRoom() && match();
        result_.finished = done;
    }
    watching_ = false;  // what the leaving players see is not the walk's
    for (auto& p : players_) {
        engine::World::Scope scope(p->w());
        if (net::Client* c = p->net()) c->disconnect();
    }
    // Gives the disconnects a few frames to go out while the worlds still exist; clearing the list
    // then destroys them and leaves alice, bob, carol and dave pointing at nothing.
    settle(0.2f);
    players_.clear();
    return result_;
}

}  // namespace

SocialWalkResult RunSocialWalk(const SocialWalkSetup& setup,
                               const std::function<void(const std::string&)>& onLine) {
    return Walk(setup, onLine).run();
}

}  // namespace game
