// The whole way of korvo-sim match's clients through the game's screens.
//
// [SECTION] reading screens
// [SECTION] the people and their door
// [SECTION] signing in
// [SECTION] the lobby and the waiting room
// [SECTION] after the match
#include "apps/sim/match_flow.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "account/kx_data_base.h"
#include "account/kx_veyra_data_base.h"
#include "account/veyra_crypto.h"
#include "apps/sim/run_backend.h"
#include "core/kx_game_data.h"
#include "game/account_scenes.h"
#include "game/main_menu_reader.h"
#include "game/main_menu_scene.h"
#include "game/menu_driver.h"
#include "match/kx_game_finish.h"
#include "match/kx_game_manager.h"
#include "match/kx_player_scoreboard.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/text.h"
#include "platform/http/client.h"
#include "platform/net/views/network_service.h"

namespace sim::match {

namespace mm = game::main_menu;
namespace menu = game::menu;
using Client = MatchTable::Client;

namespace {

// A step that cannot go on: ends the person's task with the reason.
struct FlowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Standard C++ before C++26 has no operator+ for string views, so the left part is copied into a
// string first. It is mostly used to put a panel prefix and a widget name together into one path.
std::string cat(std::string_view a, std::string_view b) {
    std::string out(a);
    out += b;
    return out;
}

bool shown(Client& c, std::string_view path) { return menu::Shown(*c.world, path); }

// The menu driver reports failure by its return value. Throwing here means a step that did not
// happen ends the task at once, with the widget's path in the message, rather than surfacing later
// as a wait that runs out.
void press(Client& c, std::string_view path) {
    if (!menu::Press(*c.world, path)) throw FlowError("cannot press " + std::string(path));
}

void type(Client& c, std::string_view path, std::string_view text) {
    if (!menu::Type(*c.world, path, text)) throw FlowError("cannot type into " + std::string(path));
}

// The option counts from 0, as optionWhere returns it, while the message counts from 1: a failed
// choice of 0 is reported as option 1.
void choose(Client& c, std::string_view path, int option) {
    if (!menu::Choose(*c.world, path, option))
        throw FlowError("cannot choose option " + std::to_string(option + 1) + " of " +
                        std::string(path));
}

// The first whole number in a text ("Kills: 14" -> 14, "+2 COINS" -> 2), or none.
std::optional<int> numberIn(const std::string& text, std::size_t from = 0) {
    // A start position of npos is allowed and finds nothing, so callers may pass the result of a
    // failed find straight in.
    std::size_t i = text.find_first_of("-0123456789", from);
    if (i == std::string::npos) return std::nullopt;
    bool negative = text[i] == '-';
    if (negative) ++i;
    // The character after a minus must be a digit. If it is not, the answer is none, even when
    // digits follow further on.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    long v = 0;
    // Reading stops at the first character that is not a digit, so "09:41" gives 9 and the caller
    // asks again from behind the colon for the 41.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = v * 10 + (text[i] - '0');
    return static_cast<int>(negative ? -v : v);
}

constexpr std::string_view kLog = "Login/Log";
// The prefixes end in a slash so that cat can append a bare widget name; kLog and kSignOut are
// whole paths and are used as they stand.
constexpr std::string_view kSignIn = "Login/SignIn/";
constexpr std::string_view kSignUp = "Login/SignUp/";
constexpr std::string_view kSignedIn = "Login/SignedIn/";
constexpr std::string_view kSignOut = "MainMenu/Windows/TopMenu/SignOut";

// The sign-in scene waits on nothing: no request out, no busy or loading window.
bool loginIdle(Client& c) {
    return http::Client::Of(*c.world).inFlight() == 0 && !shown(c, "Login/Busy") &&
           !shown(c, "Login/Loading");
}

bool inLobby(Client& c) {
    // The connection may be null, so it is tested before it is asked anything. Scene, connection
    // and window must all agree, because callers press lobby widgets as soon as this holds.
    net::Client* n = c.net();
    return c.world->scenes().activeSceneName() == game::kMainMenuScene && n && n->inLobby() &&
           shown(c, mm::RoomListWindow);
}

bool inWaitingRoom(Client& c) {
    return c.net() && c.net()->inRoom() && shown(c, mm::WaitingScreen);
}

}  // namespace

// [SECTION] reading screens

std::string Plain(const std::string& text) {
    std::string out;
    bool tag = false;
    for (char ch : text) {
        // The order of the three tests drops both brackets: '<' opens the tag before the append,
        // and '>' closes it after. "<b>Hi</b>" gives "Hi". A '<' that is not closed swallows the
        // rest of the text, while a '>' outside a tag is kept.
        if (ch == '<') tag = true;
        if (!tag) out += ch == '\n' ? ' ' : ch;
        if (ch == '>') tag = false;
    }
    return out;
}

std::optional<AccountFigures> ReadAccountFigures(engine::World& w) {
    // The Kills label stands for the whole panel. The result is all or nothing: one label without
    // a number gives none, which lets signIn poll this function until the figures have arrived.
    if (!menu::Shown(w, cat(kSignedIn, "Kills"))) return std::nullopt;
    AccountFigures f;
    auto number = [&](const char* label, int& into) {
        const auto n = numberIn(menu::TextOf(w, cat(kSignedIn, label)));
        if (!n) return false;
        into = *n;
        return true;
    };
    if (!number("Kills", f.kills) || !number("Deaths", f.deaths) || !number("Score", f.score) ||
        !number("Coins", f.coins))
        return std::nullopt;
    // "Play Time: 01h:09m"
    const std::string play = menu::TextOf(w, cat(kSignedIn, "PlayTime"));
    // The label's colon is followed by a blank and the one between hours and minutes is not, so
    // this finds the first: "Play Time: 01h:09m" leaves "01h:09m".
    const auto colon = play.find(": ");
    f.playText = colon == std::string::npos ? play : play.substr(colon + 2);
    const auto hours = numberIn(f.playText);
    // The search starts at the colon, so "01h:09m" gives 9 here and 1 for the hours, together 69
    // minutes. Without a colon the start is npos and the whole reading becomes none.
    const auto minutes = numberIn(f.playText, f.playText.find(':'));
    if (!hours || !minutes) return std::nullopt;
    f.playMinutes = *hours * 60 + *minutes;
    return f;
}

std::optional<SummaryFigures> ReadSummary(engine::World& w) {
    // The lookup by type takes no world as an argument, so the scope has to name w as the current
    // one before it.
    engine::World::Scope scope(w);
    kx_GameFinish* panel = engine::FindObjectOfType<kx_GameFinish>();
    if (!panel || !panel->isShown()) return std::nullopt;
    auto text = [](const engine::Handle<engine::ui::Text>& t) {
        return t ? Plain(t->shownText()) : std::string();
    };
    SummaryFigures s;
    const std::string kills = text(panel->KillsText), deaths = text(panel->DeathsText),
                      kdr = text(panel->KDRText), time = text(panel->TimePlayedText),
                      score = text(panel->ScoreText), heads = text(panel->HeadshotsText),
                      total = text(panel->TotalScoreText), coins = text(panel->CoinsText);
    // From here on a label that is missing or has no number counts as 0; none is returned just for
    // a panel that is absent or not shown.
    s.kills = numberIn(kills).value_or(0);
    s.deaths = numberIn(deaths).value_or(0);
    // The score shown leaves the head-shot bonus to its own line ("HEADSHOT 2 +100").
    const std::size_t plus = heads.rfind('+');
    // Searching from the last '+' skips the head-shot count: "HEADSHOT 2 +100" gives 100, not 2. A
    // shown score of 900 then becomes 1000, and that sum is what signIn compares with the
    // account's saved score.
    s.score = numberIn(score).value_or(0) +
              (plus == std::string::npos ? 0 : numberIn(heads, plus).value_or(0));
    s.coins = numberIn(coins).value_or(0);
    // "TIME PLAYED 09:41 +1743"
    if (const auto m = numberIn(time)) {
        // The colon is looked for behind the first digit, so one in the label cannot be taken for
        // the clock's. "TIME PLAYED 09:41 +1743" gives 9 * 60 + 41 = 581 seconds; the points after
        // the blank are not read.
        const std::size_t colon = time.find(':', time.find_first_of("0123456789"));
        s.timePlayed =
            *m * 60 + (colon == std::string::npos ? 0 : numberIn(time, colon + 1).value_or(0));
    }
    auto squeeze = [](std::string t) {
        // "KILLS: 14" -> "KILLS 14"; runs of blanks to one.
        for (std::size_t at = t.find(": "); at != std::string::npos; at = t.find(": ", at))
            t.erase(at, 1);
        std::string out;
        // A blank is kept only behind a character that is not a blank, which removes leading
        // blanks and shortens runs; the loop after it trims the end. The colon in "09:41" survives
        // because the step above erases just those followed by a blank.
        for (char ch : t)
            if (ch != ' ' || (!out.empty() && out.back() != ' ')) out += ch;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    };
    // "2 KDR" reads "KDR 2"; "2618 TOTAL SCORE" reads "TOTAL 2618"; "+2 COINS" reads "COINS +2".
    auto numberFirst = [&](const std::string& t, const char* name) {
        // The number is taken as everything up to the first blank, so the text must have gone
        // through squeeze already; a leading blank would leave an empty number.
        const std::size_t gap = t.find(' ');
        return std::string(name) + " " + (gap == std::string::npos ? t : t.substr(0, gap));
    };
    // Kills, deaths and time have their label in front and go in as they are, while the other
    // three are turned round. The score and head-shot texts are used for the figures but not for
    // this line.
    s.line = squeeze(kills) + " " + squeeze(deaths) + " " + numberFirst(squeeze(kdr), "KDR") + " " +
             squeeze(time) + " " + numberFirst(squeeze(total), "TOTAL") + " " +
             numberFirst(squeeze(coins), "COINS");
    return s;
}

std::vector<std::string> ReadScoreboard(engine::World& w, const std::string& teamScores) {
    engine::World::Scope scope(w);
    std::vector<std::string> out;
    kx_PlayerScoreboard* board = engine::FindObjectOfType<kx_PlayerScoreboard>(true);
    if (!board) return out;
    std::vector<kx_PlayerScoreboardTable*> tables;
    // The tables in order; the unused ones (teams in a one-team mode) hold no rows.
    for (const auto& t : board->TwoTeamScoreboards)
        if (t) tables.push_back(t.get());
    if (board->OneTeamScoreboard) tables.push_back(board->OneTeamScoreboard.get());
    auto text = [](const engine::Handle<engine::ui::Text>& t) {
        return t ? Plain(t->shownText()) : std::string();
    };
    // The count runs on through all tables, so the second team's rows continue the first team's
    // numbers.
    int n = 0;
    char line[160];
    for (kx_PlayerScoreboardTable* table : tables) {
        if (!table->panel) continue;
        for (engine::Transform* child : table->panel->transform().children()) {
            const auto* row = child->gameObject().GetComponent<kx_PlayerScoreboardUI>();
            // Skipped children are left out before the number is raised, so the numbering has no
            // gaps. A row on its way to destruction can still be among the children and would
            // otherwise show a player twice or too long.
            if (!row || row->isDestroying() || !child->gameObject().activeSelf()) continue;
            // The temporary strings behind the c_str() pointers live until the whole call has
            // ended. A text longer than its column widens the row, and snprintf cuts the row at
            // the buffer's size.
            std::snprintf(line, sizeof line, "%2d %-14s %3s %3s %6s %4s", ++n,
                          text(row->NameText).c_str(), text(row->KillsText).c_str(),
                          text(row->DeathsText).c_str(), text(row->ScoreText).c_str(),
                          text(row->levelNumberText).c_str());
            out.emplace_back(line);
        }
    }
    // Without rows there is no header either, so callers can take an empty result to mean that
    // there is nothing to show.
    if (out.empty()) return out;
    std::snprintf(line, sizeof line, "%2s %-14s %3s %3s %6s %4s", "#", "name", "K", "D", "score",
                  "lvl");
    // Both lines go in at the front, so the column header is inserted first and the title second
    // to end up above it.
    out.insert(out.begin(), line);
    out.insert(out.begin(), teamScores.empty() ? "scoreboard" : "scoreboard " + teamScores);
    return out;
}

// [SECTION] the people and their door

struct MatchFlow::Person {
    std::string login, password, email;
    // The baseline from the first sign-in, before the match. It stays empty for guests, and the
    // second sign-in compares nothing without it.
    std::optional<AccountFigures> before;
    // Filled by Settle before it starts the way back to the lobby, because the second sign-in
    // checks the account against it.
    std::optional<SummaryFigures> summary;
    std::string saved;  // the line of what the account saved
};

// Prepares each client's world and person in Open, then lets a late joiner through the flow's own
// tasks in Enter. Open appends one Person per call and person() looks them up by the client's
// index in the table, so the calls must come in the table's order.
class MatchFlow::Door final : public MatchTable::Door {
  public:
    explicit Door(MatchFlow& flow) : flow_(flow) {}

    void Open(MatchTable& t, Client& c) override {
        auto p = std::make_unique<Person>();
        std::string lower = c.nick;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::uint64_t seed = t.options().seed;
        // Nick "Ann" with seed 7 gives "ann7". The same seed gives the same login in a later run,
        // which is why register_ accepts a name that is already taken.
        p->login = lower + std::to_string(seed);
        // The .invalid ending is reserved and never resolves, so no mail can reach a real mailbox.
        p->email = p->login + "@players.invalid";
        RunBackend* backend = flow_.options_.backend;
        if (backend) {
            // Known again on a later run against the same installation, never printed, and
            // of no use to anyone without the installation's secret.
            p->password = Korvo::Veyra::Crypto::hexLower(
                              Korvo::Veyra::Crypto::sha256(backend->secretKey() + "|" + p->login))
                              .substr(0, 24);
        }
        // The pointer is moved away here, so every field has to be filled in before this line.
        flow_.people_.push_back(std::move(p));
        engine::World::Scope scope(*c.world);
        kx_GameData* data = kx_GameData::Instance();
        data->lobbyJoinMethod = flow_.options_.waitingRoom ? LobbyJoinMethod::WaitingRoom
                                                           : LobbyJoinMethod::DirectToMap;
        // Guests skip the login scene and start in the main menu, where the guest task of SignIn
        // waits for the name window.
        if (!backend) {
            // A guest, as the sign-in leaves one who plays without an account.
            kx_DataBase::Create(*c.world).isGuest = true;
            c.world->scenes().loadSceneNow(game::kMainMenuScene);
            return;
        }
        // The settings are gathered in a local object and handed over by SetInstance before the
        // login scene is loaded, so the scene starts with this installation's address and keys.
        kx_VeyraDataBase s = kx_VeyraDataBase::Instance();
        s.PhpHostPath = backend->baseUrl();
        s.SecretKey = backend->secretKey();
        s.LocalSalt = Korvo::Veyra::Crypto::toBytes(localSalt(backend->secretKey()));
        s.OnLoginLoadLevel = std::string(game::kMainMenuScene);
        kx_VeyraDataBase::SetInstance(s);
        c.world->scenes().loadSceneNow(game::kLoginScene);
    }

    bool Enter(MatchTable& t, Client& c, std::string& error) override {
        // A late joiner: its own way in while the match goes on.
        std::vector<std::pair<Client*, FlowTask>> tasks;
        tasks.emplace_back(&c, flow_.lateJoin(c));
        // runAll steps the whole table while it waits, so the other clients' match moves on during
        // the join. The error handed back is the first failure the flow ever recorded.
        if (flow_.runAll(tasks)) return true;
        error = flow_.failure_;
        (void)t;
        return false;
    }

  private:
    // The installation's 13-byte salt for what the game stores encrypted; made from the
    // run's secret so nothing fixed is built in.
    static std::string localSalt(const std::string& secret) {
        // Each hex digit is one byte, so 13 characters make the 13 bytes. The same secret gives
        // the same salt in a later run.
        return Korvo::Veyra::Crypto::hexLower(Korvo::Veyra::Crypto::sha256("salt|" + secret))
            .substr(0, 13);
    }
    MatchFlow& flow_;
};

// Both sets of scenes are registered here because the door loads them by name, and a door can be
// made only from a finished flow.
MatchFlow::MatchFlow(MatchTable& table, FlowOptions options, Print print)
    : table_(table), options_(std::move(options)), print_(std::move(print)) {
    game::RegisterAccountScenes();
    game::RegisterMainMenuScene();
}

// Defined in this file because the people are held by unique_ptr to a type the header only
// declares; destroying them needs the full definition.
MatchFlow::~MatchFlow() = default;

// The door keeps a reference to this flow, so the flow must outlive it.
std::unique_ptr<MatchTable::Door> MatchFlow::MakeDoor() { return std::make_unique<Door>(*this); }

// Relies on people_ and the table's clients having the same order; at() throws when a client has
// no person yet.
MatchFlow::Person& MatchFlow::person(const Client& c) { return *people_.at(table_.indexOf(c)); }

bool MatchFlow::fail(const Client& c, const std::string& why) {
    // Only the first reason is kept, so a later failure that follows from it does not hide the
    // cause.
    if (failure_.empty()) failure_ = c.nick + ": " + why;
    return false;
}

bool MatchFlow::runAll(std::vector<std::pair<Client*, FlowTask>>& tasks) {
    // Each round polls every task once and then steps the table by one frame, so all clients see
    // the same time. Finished tasks are polled again until the slowest is done, and the round that
    // finds none going returns without another step.
    for (;;) {
        bool going = false;
        for (auto& [c, task] : tasks) {
            if (task.Poll(table_.time())) {
                going = true;
            } else if (!task.ok()) {
                // One failure ends the whole run at once. The other tasks stay unfinished in the
                // caller's vector.
                return fail(*c, task.failure().empty() ? "stopped" : task.failure());
            }
        }
        if (!going) return true;
        table_.Step();
    }
}

// [SECTION] signing in

FlowTask MatchFlow::register_(Client& c) {
    Person& p = person(c);
    press(c, cat(kSignIn, "Register"));
    FLOW_UNTIL("the registration form", 10, [&] { return shown(c, cat(kSignUp, "SignUp")); });
    type(c, cat(kSignUp, "UserName"), p.login);
    type(c, cat(kSignUp, "NickName"), c.nick);
    type(c, cat(kSignUp, "Password"), p.password);
    type(c, cat(kSignUp, "RePassword"), p.password);
    type(c, cat(kSignUp, "Email"), p.email);
    press(c, cat(kSignUp, "SignUp"));
    FLOW_UNTIL("the registration", 30,
               [&] { return loginIdle(c) && !menu::TextOf(*c.world, kLog).empty(); });
    // The text decides the way on, compared word for word. A new account is counted and goes
    // through the registered panel, a known name goes back, and both lead to the sign-in form that
    // signIn waits for next; anything else ends the task.
    const std::string said = menu::TextOf(*c.world, kLog);
    if (said == "Register success!") {
        ++accountsCreated_;
        FLOW_UNTIL("the registered panel", 10, [&] { return shown(c, "Login/Registered/SignIn"); });
        press(c, "Login/Registered/SignIn");
    } else if (said == "User with this name already exist") {
        press(c, cat(kSignUp, "Back"));  // made on an earlier run: sign in with it
    } else {
        throw FlowError("registration refused: " + said);
    }
}

// Serves both sign-ins. The first registers, keeps the account's figures as the baseline and goes
// on to the lobby; with again set it skips registration and checks that the new figures equal the
// baseline plus the match's summary.
FlowTask MatchFlow::signIn(Client& c, bool again) {
    Person& p = person(c);
    FLOW_UNTIL("the sign-in form", 60,
               [&] { return loginIdle(c) && menu::Usable(*c.world, cat(kSignIn, "SignIn")); });
    if (!again) FLOW_AWAIT(register_(c));
    FLOW_UNTIL("the sign-in form", 10,
               [&] { return loginIdle(c) && menu::Usable(*c.world, cat(kSignIn, "SignIn")); });
    // The log may still hold registration's message, such as the one about a name already in use.
    // Remembering it keeps that text from being taken for the answer to this attempt.
    const std::string before = menu::TextOf(*c.world, kLog);
    type(c, cat(kSignIn, "UserName"), p.login);
    type(c, cat(kSignIn, "Password"), p.password);
    if (!menu::SetToggle(*c.world, cat(kSignIn, "Remember"), false))
        throw FlowError("cannot switch the remember toggle");
    press(c, cat(kSignIn, "SignIn"));
    // Counts idle polls in a row; one busy poll sets it back to 0, so a refusal is accepted at the
    // fourth quiet poll at the earliest. It lives in the coroutine's frame, so the condition can
    // refer to it across frames.
    int quiet = 0;
    FLOW_UNTIL("signing in", 30, [&] {
        if (shown(c, cat(kSignedIn, "Welcome"))) return true;
        // An answer that did not sign in: the log says why once all is quiet.
        quiet = loginIdle(c) ? quiet + 1 : 0;
        return quiet > 3 && menu::TextOf(*c.world, kLog) != before;
    });
    // The wait above ends on success and on refusal alike, so the welcome label is asked again to
    // tell them apart.
    if (!shown(c, cat(kSignedIn, "Welcome")))
        throw FlowError("sign-in refused: " + menu::TextOf(*c.world, kLog));
    FLOW_UNTIL("the account's figures", 10,
               [&] { return loginIdle(c) && ReadAccountFigures(*c.world).has_value(); });
    auto figures = ReadAccountFigures(*c.world);
    if (!again) {
        p.before = figures;
        press(c, cat(kSignedIn, "Continue"));
        FLOW_UNTIL("the lobby", 30, [&] { return inLobby(c); });
        co_return;
    }
    // A client whose summary was not read has nothing to compare. Its saved line stays empty and
    // Settle prints nothing for it.
    if (!p.summary || !p.before) co_return;
    const AccountFigures& b = *p.before;
    const AccountFigures& a = *figures;
    const SummaryFigures& s = *p.summary;
    auto arrow = [](int from, int to) { return std::to_string(from) + "->" + std::to_string(to); };
    const int coins = a.coins - b.coins;
    // Stored before the checks below, so that Settle can still print the figures when one of them
    // makes this task fail.
    p.saved = ("saved   " + c.nick + ": kills " + arrow(b.kills, a.kills) + " deaths " +
               arrow(b.deaths, a.deaths) + " score " + arrow(b.score, a.score) + " coins " +
               (coins >= 0 ? "+" : "") + std::to_string(coins) + " play time " + b.playText + "->" +
               a.playText);
    // The panel shows whole minutes: the played seconds fit between the two readings.
    const int lowest = (b.playMinutes * 60 + s.timePlayed - 2) / 60;
    // With 69 minutes before and 581 seconds played, the bounds are 4719 / 60 = 78 and 4782 / 60 =
    // 79, so either reading is accepted. The 59 covers seconds hidden by the first reading, and
    // the 2 on each side is slack.
    const int highest = (b.playMinutes * 60 + 59 + s.timePlayed + 2) / 60;
    std::string wrong;
    // Every mismatch is collected before the task fails, so one message names them all. Each name
    // brings a blank in front, and substr(1) drops the first.
    if (a.kills != b.kills + s.kills) wrong += " kills";
    if (a.deaths != b.deaths + s.deaths) wrong += " deaths";
    if (a.score != b.score + s.score) wrong += " score";
    if (coins != s.coins) wrong += " coins";
    if (a.playMinutes < lowest || a.playMinutes > highest) wrong += " play time";
    if (!wrong.empty())
        throw FlowError("the saved figures are not the summary's (" + wrong.substr(1) + ")");
}

bool MatchFlow::SignIn() {
    std::vector<std::pair<Client*, FlowTask>> tasks;
    for (auto& c : table_.clients()) {
        if (options_.backend) {
            tasks.emplace_back(c.get(), signIn(*c, false));
            continue;
        }
        // The lambda captures nothing and takes the client as a parameter. The closure is gone
        // after this statement, while the coroutine runs on; a parameter is kept in the
        // coroutine's frame, a capture would not be.
        tasks.emplace_back(c.get(), [](Client& g) -> FlowTask {
            FLOW_UNTIL("the name window", 30, [&] { return shown(g, mm::NameField); });
            type(g, mm::NameField, g.nick);
            press(g, mm::NameContinue);
            FLOW_UNTIL("the lobby", 30, [&] { return inLobby(g); });
        }(*c));
    }
    if (!runAll(tasks)) return false;
    if (options_.backend)
        say("[login] " + std::to_string(table_.size()) + " clients signed in (" +
            std::to_string(accountsCreated_) + " accounts created)");
    else
        say("[login] " + std::to_string(table_.size()) + " clients play as guests (no backend)");
    return true;
}

// [SECTION] the lobby and the waiting room

namespace {

// The option of a form's selector that reads as wanted; a failure listing what it offers.
int optionWhere(Client& c, std::string_view path, const std::string& what,
                const std::function<bool(const std::string&)>& wanted) {
    // Returns the first match, counted from 0 as choose expects. The options are read at the
    // moment of the call, so each choice is made from what the form offers by then.
    const std::vector<std::string> offered = menu::Options(*c.world, path);
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (wanted(offered[i])) return static_cast<int>(i);
    std::string list;
    for (const auto& o : offered) list += (list.empty() ? "" : ", ") + o;
    throw FlowError("the creation form offers no " + what + " (it offers " + list + ")");
}

bool startsWithNumber(const std::string& text, int n) {
    // The blank after the number keeps 1 from matching a text that starts with "10 ".
    return text.rfind(std::to_string(n) + " ", 0) == 0;
}

bool sameLetters(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal with three iterators reads as many
    // characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// How many names each team header lists: "Team1: Ann*, Cid READY | Team2: Ben".
std::pair<int, int> teamCounts(const std::string& rows) {
    std::pair<int, int> n{0, 0};
    std::size_t from = 0;
    while (from < rows.size()) {
        // The last part has no separator behind it; find then gives npos and min turns that into
        // the end of the text.
        const std::size_t end = std::min(rows.find(" | ", from), rows.size());
        const std::string part = rows.substr(from, end - from);
        const std::size_t colon = part.find(':');
        // Names are counted as commas plus one, and a header with nothing behind its colon adds
        // none. "Team1: Ann*, Cid READY | Team2: Ben" gives 2 and 1. Every header other than Team2
        // counts into the first number, including the "All:" of a mode without teams.
        if (colon != std::string::npos && colon + 1 < part.size()) {
            const int names =
                1 + static_cast<int>(std::count(part.begin() + colon, part.end(), ','));
            (part.rfind("Team2", 0) == 0 ? n.second : n.first) += names;
        }
        from = end + 3;
    }
    return n;
}

}  // namespace

// Fills the form from the table's options and leaves the room's name in roomName_, which join
// searches for. It must therefore be finished before any join starts. A wanted value the form does
// not offer ends the task before a room is made.
FlowTask MatchFlow::create(Client& c) {
    const MatchOptions& o = table_.options();
    const std::string form(mm::Form);
    press(c, mm::OpenCreate);
    FLOW_UNTIL("the creation form", 10, [&] { return shown(c, form + "Create"); });
    // These names are fallbacks. When the game's data has an entry for the mode or map, its
    // display name replaces them, since that is what the selectors are matched against.
    std::string modeName(enumName(o.mode)), mapName = o.map;
    {
        engine::World::Scope scope(*c.world);
        const kx_GameData* data = kx_GameData::Instance();
        for (const auto& m : data->gameModes)
            if (m.gameMode == o.mode) modeName = m.ModeName;
        for (const auto& scene : data->AllScenes)
            if (scene.RealSceneName == o.map) mapName = scene.ShowName;
    }
    choose(c, form + "GameMode",
           optionWhere(c, form + "GameMode", "mode " + modeName,
                       [&](auto& t) { return sameLetters(t, modeName); }));
    choose(c, form + "Map", optionWhere(c, form + "Map", "map " + mapName, [&](auto& t) {
               return sameLetters(t, mapName);
           }));
    choose(c, form + "MaxPlayers",
           optionWhere(c, form + "MaxPlayers", "room of " + std::to_string(o.size),
                       [&](auto& t) { return startsWithNumber(t, o.size); }));
    choose(c, form + "Goal",
           optionWhere(c, form + "Goal", "goal of " + std::to_string(o.goal),
                       [&](auto& t) { return startsWithNumber(t, o.goal); }));
    // The option is given in seconds and matched in minutes: 600 looks for a text starting with
    // "10 ". A time such as 90 matches nothing and ends in the error that lists the offers.
    choose(
        c, form + "TimeLimit",
        optionWhere(c, form + "TimeLimit", "time limit of " + std::to_string(o.time) + " s",
                    [&](auto& t) { return o.time % 60 == 0 && startsWithNumber(t, o.time / 60); }));
    {
        // A ping limit the shaped links stay under (else the high-ping kick takes everyone):
        // the form's own unless twice the round trip with its jitter reaches it (frames and
        // resends add to what a client measures); then the first offered above that, or the
        // largest.
        const int need = static_cast<int>(2 * (o.conditions.latencyMs + o.conditions.jitterMs)) * 2;
        // With 100 ms latency and 20 ms jitter, need is 2 * 120 * 2 = 480: a limit of 500 stays,
        // one of 300 is replaced. A label without a number reads as 0 and leaves the setting
        // alone.
        const int current = numberIn(menu::TextOf(*c.world, form + "MaxPing")).value_or(0);
        if (current > 0 && need >= current) {
            const std::vector<std::string> offered = menu::Options(*c.world, form + "MaxPing");
            int best = -1, bestValue = 0;
            for (std::size_t i = 0; i < offered.size(); ++i) {
                const int v = numberIn(offered[i]).value_or(0);
                const bool fits = v > need, bestFits = bestValue > need;
                // For offers of 200, 500 and 1000 with a need of 480, 200 is taken first, 500
                // replaces it because it fits, and 1000 loses because it is larger than needed.
                // With a need of 1200 nothing fits and the largest, 1000, wins.
                if (best < 0 || (fits && (!bestFits || v < bestValue)) ||
                    (!fits && !bestFits && v > bestValue)) {
                    best = static_cast<int>(i);
                    bestValue = v;
                }
            }
            if (best >= 0) choose(c, form + "MaxPing", best);
        }
    }
    // The bots selector is not on show in every case, so it is set only when visible. In both
    // selectors here the second option, index 1, switches the feature on.
    if (shown(c, form + "Bots")) choose(c, form + "Bots", o.bots ? 1 : 0);
    choose(c, form + "PerRound", o.style == RoundStyle::Rounds ? 1 : 0);
    if (!options_.password.empty()) {
        if (!menu::SetToggle(*c.world, form + "Private", true))
            throw FlowError("cannot make the room private");
        type(c, form + "Password", options_.password);
    }
    roomName_ = menu::TextOf(*c.world, form + "RoomName");
    std::string line =
        "[lobby] " + c.nick + " create \"" + roomName_ + "\" " + std::string(enumName(o.mode));
    // The line is built from the form's own texts after all choices, so it reports what the form
    // holds rather than what was asked for.
    for (const char* field : {"Map", "MaxPlayers", "TimeLimit", "Goal", "MaxPing"})
        line += " " + menu::TextOf(*c.world, form + field);
    if (!options_.password.empty()) line += " private";
    if (o.bots) line += " bots";
    say(line);
    // Checked before the press so that the error carries the form's notice instead of just naming
    // a button that cannot be pressed.
    if (!menu::Usable(*c.world, form + "Create"))
        throw FlowError("the form does not let the room be made: " +
                        menu::TextOf(*c.world, form + "Notice"));
    press(c, form + "Create");
    // Without a waiting room the task ends right after the press; intoMap does the waiting for the
    // map later.
    if (options_.waitingRoom) FLOW_UNTIL("the waiting room", 20, [&] { return inWaitingRoom(c); });
}

FlowTask MatchFlow::join(Client& c) {
    FLOW_UNTIL("the room in the list", 30,
               [&] { return !mm::ListedRoomPath(*c.world, roomName_).empty(); });
    press(c, mm::ListedRoomPath(*c.world, roomName_) + "/Join");
    // Four things can answer the press: the waiting room, a room entered directly, a password
    // prompt or a pop-up. The code below sorts them out, so all four must end this wait.
    FLOW_UNTIL("the answer to the join", 20, [&] {
        return inWaitingRoom(c) || (c.net() && c.net()->inRoom()) || shown(c, mm::RoomPassword) ||
               !mm::ShownPopUps(*c.world).empty();
    });
    if (shown(c, mm::RoomPassword)) {
        if (options_.password.empty()) throw FlowError("the room wants a password (--password)");
        type(c, mm::RoomPassword, options_.password);
        press(c, mm::RoomPasswordJoin);
        FLOW_UNTIL("the answer to the password", 20, [&] {
            return (c.net() && c.net()->inRoom()) ||
                   !menu::TextOf(*c.world, mm::RoomPasswordLog).empty();
        });
        if (!c.net() || !c.net()->inRoom())
            throw FlowError("the join was refused: " + menu::TextOf(*c.world, mm::RoomPasswordLog));
    }
    // Reached with or without a password prompt. Not being in a room here means that a pop-up
    // ended the wait, so the messages of all pop-ups on show become the reason.
    if (!c.net() || !c.net()->inRoom()) {
        std::string why;
        for (const auto& p : mm::ShownPopUps(*c.world))
            why += menu::TextOf(*c.world, cat(mm::PopUps, p) + "/Message");
        throw FlowError("the join was refused: " + why);
    }
}

FlowTask MatchFlow::ready(Client& c) {
    FLOW_UNTIL("the waiting room", 20, [&] { return inWaitingRoom(c); });
    press(c, cat(mm::Waiting, "Ready"));
}

FlowTask MatchFlow::waitAndStart(Client& c, std::size_t expected) {
    FLOW_UNTIL("everyone ready in the waiting room", 60, [&] {
        // Names and ready marks are counted in one copy of the rows, so both belong to the same
        // moment.
        const std::string rows = mm::WaitingRows(*c.world);
        const auto [one, two] = teamCounts(rows);
        std::size_t readyMarks = 0;
        for (std::size_t at = rows.find(" READY"); at != std::string::npos;
             at = rows.find(" READY", at + 1))
            ++readyMarks;
        // The master presses Start and needs no mark of its own: with 4 expected, 4 names and at
        // least 3 marks are enough. The number of names must match exactly, so an extra player
        // keeps the wait going too.
        return static_cast<std::size_t>(one + two) == expected && readyMarks + 1 >= expected;
    });
    std::vector<Client*> joined;
    for (auto& other : table_.clients())
        if (other.get() != &c) joined.push_back(other.get());
    // Said before Start is pressed because lobbyLine reads the waiting room's rows while every
    // client still shows them.
    say(lobbyLine(joined));
    press(c, cat(mm::Waiting, "Start"));
}

std::string MatchFlow::lobbyLine(const std::vector<Client*>& joined) {
    std::string line = "[lobby] ";
    for (std::size_t i = 0; i < joined.size(); ++i) {
        // Three names read "Ben, Cid and Dee": nothing before the first, "and" before the last, a
        // comma otherwise.
        line += (i == 0 ? "" : i + 1 == joined.size() ? " and " : ", ") + joined[i]->nick;
        if (joined[i]->touch) line += " (touch)";
    }
    line += joined.size() == 1 ? " joined" : " joined";
    if (!options_.waitingRoom) return line + "; straight to the map";
    Client& master = table_.client(0);
    const std::string rows = mm::WaitingRows(*master.world);
    int same = 0, present = 0;
    for (auto& c : table_.clients()) {
        // Counts how many clients in the waiting room show exactly the rows the first client
        // shows. With four present and one differing, the line ends in (3/4).
        if (!inWaitingRoom(*c)) continue;
        ++present;
        same += mm::WaitingRows(*c->world) == rows;
    }
    const auto [one, two] = teamCounts(rows);
    const bool teams = rows.rfind("All:", 0) != 0;
    line += teams ? "; Team1 " + std::to_string(one) + " : " + std::to_string(two) + " Team2"
                  : "; " + std::to_string(one) + " players";
    return line + "; START (" + std::to_string(same) + "/" + std::to_string(present) + ")";
}

FlowTask MatchFlow::intoMap(Client& c) {
    const std::string map = table_.options().map;
    FLOW_UNTIL("the map", 60, [&] {
        // The scene's name alone is not enough, since the game manager must exist before the match
        // can be driven. It is looked up in this client's world, hence the scope.
        if (c.world->scenes().activeSceneName() != map) return false;
        engine::World::Scope scope(*c.world);
        return kx_GameManager::Instance() != nullptr;
    });
}

// Works in phases, each run to its end before the next is built: create, join, ready, start, into
// the map. The vector is emptied in between so that runAll polls just the tasks of the current
// phase.
bool MatchFlow::Meet() {
    std::vector<std::pair<Client*, FlowTask>> tasks;
    Client& master = table_.client(0);
    if (options_.joinRoom.empty()) {
        tasks.emplace_back(&master, create(master));
        if (!runAll(tasks)) return false;
        tasks.clear();
    } else {
        roomName_ = options_.joinRoom;
    }
    // The creator is already in its room, so joining starts at client 1. When the room was made
    // elsewhere, client 0 joins like everyone else.
    for (std::size_t i = options_.joinRoom.empty() ? 1 : 0; i < table_.size(); ++i)
        tasks.emplace_back(&table_.client(i), join(table_.client(i)));
    if (!runAll(tasks)) return false;
    tasks.clear();
    if (options_.waitingRoom) {
        for (std::size_t i = 1; i < table_.size(); ++i)
            tasks.emplace_back(&table_.client(i), ready(table_.client(i)));
        if (!runAll(tasks)) return false;
        tasks.clear();
        if (options_.joinRoom.empty()) {
            tasks.emplace_back(&master, waitAndStart(master, table_.size()));
            if (!runAll(tasks)) return false;
            tasks.clear();
        }
    } else {
        std::vector<Client*> joined;
        for (std::size_t i = 1; i < table_.size(); ++i) joined.push_back(&table_.client(i));
        say(lobbyLine(joined));
    }
    for (auto& c : table_.clients()) tasks.emplace_back(c.get(), intoMap(*c));
    return runAll(tasks);
}

// The same steps as SignIn and Meet, but for one client and as a single task. It joins by
// roomName_, so the room must have been made or named before.
FlowTask MatchFlow::lateJoin(Client& c) {
    if (options_.backend)
        FLOW_AWAIT(signIn(c, false));
    else {
        FLOW_UNTIL("the name window", 30, [&] { return shown(c, mm::NameField); });
        type(c, mm::NameField, c.nick);
        press(c, mm::NameContinue);
        FLOW_UNTIL("the lobby", 30, [&] { return inLobby(c); });
    }
    FLOW_AWAIT(join(c));
    FLOW_AWAIT(intoMap(c));
}

// [SECTION] after the match

FlowTask MatchFlow::backToLobby(Client& c) {
    FLOW_UNTIL("the way back to the lobby", 90, [&] { return inLobby(c); });
    // Guests have no account to read back, so their way ends in the lobby.
    if (!options_.backend) co_return;
    press(c, kSignOut);
    FLOW_UNTIL("the sign-in scene", 20,
               [&] { return c.world->scenes().activeSceneName() == game::kLoginScene; });
    FLOW_AWAIT(signIn(c, true));
}

bool MatchFlow::Settle() {
    // All summaries are read before any task runs, because the way back to the lobby steps the
    // table and leaves the panels behind. Clients that have left are passed over here and below.
    for (auto& c : table_.clients()) {
        if (c->left) continue;
        if (auto s = ReadSummary(*c->world)) {
            person(*c).summary = s;
            summaries_.push_back("summary " + c->nick + ": " + s->line);
        }
    }
    for (const auto& s : summaries_) say(s);
    std::vector<std::pair<Client*, FlowTask>> tasks;
    for (auto& c : table_.clients())
        if (!c->left) tasks.emplace_back(c.get(), backToLobby(*c));
    // The result is held back so that the saved lines are printed even when a check failed; they
    // show the figures the failure is about.
    const bool back = runAll(tasks);
    for (auto& p : people_)
        if (!p->saved.empty()) say(p->saved);
    return back;
}

}  // namespace sim::match
