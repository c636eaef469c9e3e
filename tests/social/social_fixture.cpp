// The social tests' accounts and sign-in.
#include "tests/social/social_fixture.h"

#include "account/kx_clan_sign_in.h"
#include "account/kx_data_base.h"
#include "game/account_scenes.h"
#include "game/clan_menu_scene.h"
#include "game/match_scene_hooks.h"
#include "game/menu_driver.h"
#include "game/social_scene_hooks.h"
#include "lobby/kx_lobby_ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "servers/backend/accounts.h"

namespace socialtest {

namespace {

// Posts the sign-in screen's form with the client's own request layer.
struct SignInProbe : kx_VeyraBase {
    // done means that an answer was handled, good or bad, while ok is set only after the clan
    // step. SignIn waits for the first and returns the second.
    bool done = false;
    bool ok = false;
    void signIn(const std::string& login, const std::string& password) {
        http::Form form = CreateForm(FormHashParm::None, true);
        kx_DataBaseUtils::AddSecureField(form, "name", login);
        kx_DataBaseUtils::AddSecureField(form, "password", password);
        form.AddField("appAuth", "veyra");
        // The answer comes later, when the probe may already be destroyed. The callbacks hold a
        // handle, not this, and do nothing once it is empty.
        engine::Handle<SignInProbe> self(this);
        WebRequest().POST(GetURL(URLType::Login), form, [self](VeyraResult& r) {
            SignInProbe* me = self.get();
            if (!me) return;
            auto pairs = LoginUserInfo::ParseSignInAnswer(r.RawTextReadable);
            auto user = pairs ? LoginUserInfo::FromKeyValues(*pairs) : std::nullopt;
            // An answer that can't be parsed and one without a usable user both end here. Setting
            // done without ok makes SignIn fail at once instead of waiting out its ten seconds.
            if (!user) {
                me->done = true;
                return;
            }
            // The clan step has its own callback, so the handle is checked again there. The login
            // is handed to the database object if there is one, and only then is the probe marked
            // as finished.
            kx_ClanSignIn::Run(*me, *user, [self](LoginUserInfo u) {
                SignInProbe* p = self.get();
                if (!p) return;
                if (kx_DataBase* db = kx_DataBase::Instance()) db->OnLogin(u);
                p->ok = true;
                p->done = true;
            });
        });
    }
};

struct Setup {
    Setup() {
        game::InstallMatchHooks();
        game::InstallSocialHooks();
        game::RegisterClanMenuScene();
        game::RegisterAccountScenes();
    }
};

}  // namespace

std::string TransportName(Transport t) { return t == Transport::Loopback ? "Loopback" : "Roomd"; }

// A static local is built once per process, so the hooks and scenes are registered a single time
// however many tests create accounts.
Accounts::Accounts() { static Setup setup; }

// The const_cast lets this method stay const, which UseBackend needs because it takes the accounts
// by const reference.
std::string Accounts::url() const {
    return "http://127.0.0.1:" + std::to_string(const_cast<Accounts*>(this)->server_.port()) +
           "/game/";
}

// Either service gets the public half of the backend's ticket key, as a file path for korvo-roomd
// and as a value for the loopback one.
std::unique_ptr<lobbytest::RoomService> Accounts::services(Transport t) {
    if (t == Transport::Roomd)
        return lobbytest::MakeRoomdService(
            {"--ticket-key", (server_.dir() / "ticket.public").string()});
    net::ServerConfig config;
    config.ticketKey = server_.ticketKeys.publicKey;
    // The clock is the test server's, so both sides agree on the time. The lambda keeps this, so
    // the accounts must outlive the service.
    config.unixNow = [this] { return server_.clock(); };
    return lobbytest::MakeLoopbackService(config);
}

void Accounts::add(const std::string& login, const std::string& nick) {
    server_.registerUser(login, nick, "secret1");
}

// The amount replaces the old balance, and the row is found by login name, not by nickname.
void Accounts::setCoins(const std::string& login, int coins) {
    server_.backend().storage().write([&](backend::SqlTransaction& tx) {
        tx.run("UPDATE accounts SET coins = ? WHERE login = ?", {std::int64_t{coins}, login});
        return true;
    });
}

// The settings are copied, changed and put back inside the player's run. This must happen before
// SignIn, which builds its request from them.
void UseBackend(Player& p, const Accounts& accounts) {
    p.run([&] {
        kx_VeyraDataBase s = kx_VeyraDataBase::Instance();
        s.PhpHostPath = accounts.url();
        s.SecretKey = backend::testing::TestServer::kSecret;
        s.BanComprobationInMid = false;
        kx_VeyraDataBase::SetInstance(s);
    });
}

bool SignIn(Group& g, Player& p, const std::string& login, const std::string& password) {
    SignInProbe* probe = nullptr;
    p.run([&] {
        engine::GameObject& go = engine::GameObject::Create("SignIn");
        // The object has to survive a scene change, or the probe could vanish before its answer
        // comes.
        engine::DontDestroyOnLoad(go);
        probe = &go.AddComponent<SignInProbe>();
        probe->signIn(login, password);
    });
    engine::Handle<SignInProbe> h(probe);
    // The wait also ends if the probe is gone. That case and a timeout both return false.
    if (!g.until([&] { return !h || h->done; }, 10.0f)) return false;
    return h && h->ok;
}

// The lobby counts as reached only when the cover has faded out completely, so that what follows
// acts on an uncovered screen.
bool ReachLobby(Group& g, Player& p) {
    return g.until([&] { return p.inLobby() && p.ui().coverAlpha() == 0.0f; });
}

// Empty lines are skipped: "a\n\nb" gives "a" and "b". An empty text passes through the loop once
// and gives an empty list.
std::vector<std::string> Lines(Player& p, std::string_view path) {
    std::vector<std::string> out;
    std::string text = p.text(path);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace socialtest

namespace socialtest {
std::string LogOf(Player& p, std::size_t lastLines) {
    const auto& entries = p.world().log().entries();
    std::string out;
    // The comparison comes before the subtraction because the sizes are unsigned. With 100 entries
    // and a limit of 40 it starts at 60; with 5 entries it starts at 0 instead of wrapping.
    for (std::size_t i = entries.size() > lastLines ? entries.size() - lastLines : 0;
         i < entries.size(); ++i)
        out += "  " + entries[i].text + "\n";
    return out;
}
}  // namespace socialtest
