// Start-up, registration, sign-in, sessions, password changes and resets, provider
// sign-in and the encrypted conversation, over HTTP on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/identity/identity_token.h"
#include "platform/identity/room_ticket.h"
#include "servers/backend/crypto.h"
#include "tests/backend/raw_http.h"
#include "tests/backend/test_server.h"

namespace backend::testing {
namespace {

Fields registration(const TestServer& s, const std::string& login, const std::string& nick,
                    const std::string& password, const std::string& email = "none") {
    return {{"name", login},
            {"nick", nick},
            {"password", password},
            {"email", email},
            {"coins", "999999"},
            {"multiemail", "1"},
            {"emailVerification", "1"},
            {"uIP", "6.6.6.6"},
            {"hash", s.hash(login + password)}};
}

TEST(SignIn, InitAnswersTheConnectionsAddressAndTheGameVersion) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.gameVersion = "2.5"; });
    auto a = s.get("kx_Init", "");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "127.0.0.1|2.5");
}

TEST(SignIn, RegistrationAppliesTheRulesAndTheServersOwnSettings) {
    TestServer s;
    struct Case {
        std::string login, nick, password, answer;
    } cases[] = {
        {"Alice", "AliceNick", "secret1", "success"},
        {"alice", "Another", "secret1", "3"},      // login taken, whatever the case
        {"Bobby", "alicenick", "secret1", "008"},  // nickname taken
        {"Carol", "Admin", "secret1", "008"},      // a staff name, whatever the case
        {"Carol", "moderator", "secret1", "008"},
        {"Al", "AlNick", "secret1", "Login name need have at least 3 or more characters length."},
        {"Jürgen", "JNick", "secret1", "Login Name contain not allowed characters."},
        {"Carol", "Ca", "secret1", "Nick name need to have at least 3 or more characters length."},
        {"Carol", "my badword", "secret1",
         "Your nick name is or contain an word that is not allowed."},
        {"Carol", "Carol", "secret1", "Nick name can't be same as Login Name."},
        {"Carol", "CarolNick", "abc", "your password must be at least <b>5</b> characters"},
        {"x'; DROP TABLE accounts;--", "Nick1", "secret1",
         "Login Name contain not allowed characters."},
    };
    for (const auto& c : cases) {
        auto a = s.post("kx_Register", registration(s, c.login, c.nick, c.password));
        EXPECT_EQ(a.body, c.answer) << c.login << " / " << c.nick;
    }
    // Coins and address come from the settings and the connection, not the form.
    Answer in;
    ASSERT_FALSE(s.signIn("Alice", "secret1", &in).empty());
    auto lines = TestServer::keyLines(in.body);
    EXPECT_EQ(lines["coins"], "1000");
    EXPECT_EQ(lines["ip"], "127.0.0.1");
}

TEST(SignIn, WrongRegistrationHashIsRefused) {
    TestServer s;
    auto f = registration(s, "Alice", "AliceNick", "secret1");
    f["hash"] = s.hash("something else");
    EXPECT_EQ(s.post("kx_Register", f).body, "Request hash doesn't match.");
}

TEST(SignIn, EmailVerificationKeepsTheAccountInactiveUntilTheMailedLinkIsOpened) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.requireEmailVerification = true; });
    EXPECT_EQ(
        s.post("kx_Register", registration(s, "Alice", "AliceNick", "secret1", "not-an-email"))
            .body,
        "4");
    EXPECT_EQ(
        s.post("kx_Register", registration(s, "Alice", "AliceNick", "secret1", "a@example.com"))
            .body,
        "success");
    EXPECT_EQ(
        s.post("kx_Register", registration(s, "Bobby", "BobbyNick", "secret1", "A@example.com"))
            .body,
        "5");
    Answer in;
    s.signIn("Alice", "secret1", &in);
    EXPECT_EQ(in.body, "7");

    std::string mail = s.lastMail();
    auto at = mail.find("verify=");
    ASSERT_NE(at, std::string::npos) << mail;
    std::string key = mail.substr(at + 7, mail.find_first_of("\r\n", at) - at - 7);
    EXPECT_EQ(s.get("kx_Register", "verify=" + key).body,
              "Your account is active now, you can sign in.");
    EXPECT_FALSE(s.signIn("Alice", "secret1").empty());
    EXPECT_EQ(s.get("kx_Register", "verify=" + key).body,
              "This verification link is not valid (any more).");
}

TEST(SignIn, AnswerCarriesTheRecordASessionAndASignedRoomTicket) {
    TestServer s;
    s.registerUser("Alice", "AliceNick", "secret1");
    Answer in;
    std::string token = s.signIn("Alice", "secret1", &in);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(in.body.substr(0, 8), "success\n");
    auto lines = TestServer::keyLines(in.body);
    for (const char* key :
         {"name", "nick", "id", "kills", "deaths", "score", "coins", "playtime", "ip", "meta",
          "friends", "status", "user_date", "clan", "clan_invitations", "purchases"}) {
        EXPECT_TRUE(lines.count(key)) << key;
    }
    EXPECT_EQ(lines["nick"], "AliceNick");
    EXPECT_EQ(lines["clan"], "-1");
    auto ticket =
        identity::verifyRoomTicket(lines["roomticket"], s.ticketKeys.publicKey, s.clock());
    ASSERT_TRUE(ticket) << ticket.reason();
    EXPECT_EQ(ticket.record.accountId, lines["id"]);
    EXPECT_EQ(ticket.record.nickname, "AliceNick");
    EXPECT_EQ(ticket.record.role, 0);
}

TEST(SignIn, WrongPasswordsAnswer401AndBlockTheAccountForAWhile) {
    TestServer s;
    s.registerUser("Alice", "AliceNick", "secret1");
    Answer a;
    for (int i = 0; i < 5; ++i) {
        s.signIn("Alice", "wrong", &a);
        EXPECT_EQ(a.status, 401);
    }
    // Blocked even with the right password, until the block ends.
    EXPECT_TRUE(s.signIn("Alice", "secret1", &a).empty());
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("Too many failed sign-ins"), std::string::npos) << a.body;
    s.clock() += 301;
    EXPECT_FALSE(s.signIn("Alice", "secret1").empty());
    // Unknown accounts answer like wrong passwords.
    s.signIn("Nobody", "secret1", &a);
    EXPECT_EQ(a.status, 401);
}

// A password sign-in from `address`.
Answer signInFrom(TestServer& s, const std::string& address, const std::string& login,
                  const std::string& password) {
    return postFrom(address, s.port(), "kx_Login",
                    {{"name", login}, {"password", password}, {"appAuth", "veyra"}});
}

bool blocked(const Answer& a) {
    return a.body.find("Too many failed sign-ins") != std::string::npos;
}

TEST(SignIn, AStrangersWrongPasswordsBlockTheStrangerNotTheOwner) {
    TestServer s;
    s.registerUser("Alice", "AliceNick", "secret1");  // from 127.0.0.1
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signInFrom(s, "127.0.0.20", "Alice", "wrong").status, 401);
    EXPECT_TRUE(blocked(signInFrom(s, "127.0.0.20", "Alice", "secret1")));
    EXPECT_FALSE(s.signIn("Alice", "secret1").empty()) << "the owner at home";
    EXPECT_EQ(signInFrom(s, "127.0.0.21", "Alice", "secret1").status, 200) << "and elsewhere";
}

TEST(SignIn, GuessesFromManyAddressesMeetTheLimitAcrossAddresses) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.maxAccountAttempts = 12; });
    const std::string token = s.newPlayer("Alice");  // signed in last from 127.0.0.1
    for (int address = 30; address < 34; ++address)
        for (int i = 0; i < 3; ++i)
            signInFrom(s, "127.0.0." + std::to_string(address), "Alice", "wrong");
    const Answer elsewhere = signInFrom(s, "127.0.0.40", "Alice", "secret1");
    EXPECT_EQ(elsewhere.body, "Too many failed sign-ins, try again in 3600 seconds.");
    // Not from the address the owner last signed in from, nor with a remembered session.
    EXPECT_FALSE(s.signIn("Alice", "secret1").empty());
    EXPECT_EQ(signInFrom(s, "127.0.0.41", "Alice", token).status, 200);
    s.clock() += 3601;
    EXPECT_EQ(signInFrom(s, "127.0.0.40", "Alice", "secret1").status, 200);
}

TEST(SignIn, RequestsNeedAValidSessionThatExpiresAndEndsAtSignOut) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.sessionLifetimeSeconds = 3600; });
    std::string token = s.newPlayer("Alice");
    Fields ranking = {{"top", "10"}};
    EXPECT_EQ(s.post("kx_Ranking", ranking).status, 401);
    EXPECT_EQ(s.post("kx_Ranking", ranking, "forged-token").status, 401);
    EXPECT_EQ(s.post("kx_Ranking", ranking, token).status, 200);
    // A remembered sign-in sends the token in place of the password and keeps the session.
    EXPECT_EQ(s.signIn("Alice", token), token);
    EXPECT_EQ(s.post("kx_Login", {{"signout", "1"}}, token).body, "done");
    EXPECT_EQ(s.post("kx_Ranking", ranking, token).status, 401);
    EXPECT_TRUE(s.signIn("Alice", token).empty());

    std::string second = s.signIn("Alice", "secret1");
    s.clock() += 3601;
    EXPECT_EQ(s.post("kx_Ranking", ranking, second).status, 401);
}

TEST(SignIn, PasswordChangeNeedsTheCurrentPasswordAndEndsOtherSessions) {
    TestServer s;
    std::string token = s.newPlayer("Alice");
    std::string other = s.signIn("Alice", "secret1");
    std::string id = TestServer::keyLines([&] {
        Answer a;
        s.signIn("Alice", "secret1", &a);
        return a.body;
    }())["id"];
    Fields f = {{"id", id},
                {"type", "1"},
                {"password", "wrong"},
                {"data", "newpass1"},
                {"hash", s.hash(id)}};
    EXPECT_EQ(s.post("kx_Account", f, token).body, "2");
    f["password"] = "secret1";
    EXPECT_EQ(s.post("kx_Account", f, token).body, "success");
    EXPECT_EQ(s.post("kx_Ranking", {{"top", "1"}}, other).status, 401);
    EXPECT_EQ(s.post("kx_Ranking", {{"top", "1"}}, token).status, 200);
    EXPECT_TRUE(s.signIn("Alice", "secret1").empty());
    EXPECT_FALSE(s.signIn("Alice", "newpass1").empty());
}

TEST(SignIn, NicknameChangesFollowTheRegistrationRules) {
    TestServer s;
    s.newPlayer("Bobby");
    std::string token = s.newPlayer("Alice");
    auto change = [&](const std::string& nick) {
        return s
            .post("kx_Account",
                  {{"id", "Alice"}, {"type", "4"}, {"data", nick}, {"hash", s.hash("Alice")}},
                  token)
            .body;
    };
    EXPECT_EQ(change("BobbyNick"), "008");
    EXPECT_EQ(change("A|b"), "Nick Name contain not allowed characters.");
    EXPECT_EQ(change("Alice"), "Nick name can't be same as Login Name.");
    EXPECT_EQ(change("ADMIN"), "008") << "staff names are for staff";
    // A change answers a fresh room ticket for the new nickname, which the room service
    // checks against the one a client connects with.
    auto ticketNick = [&](const std::string& body) {
        auto lines = TestServer::keyLines(body);
        auto v = identity::verifyRoomTicket(lines["roomticket"], s.ticketKeys.publicKey, s.clock());
        return v ? v.record.nickname : std::string("(no valid ticket)");
    };
    std::string answer = change("Ace Of Spades");
    EXPECT_EQ(answer.substr(0, answer.find('\n')), "success");
    EXPECT_EQ(ticketNick(answer), "Ace Of Spades");
    s.makeStaff("Alice", 2);
    answer = change("Moderator");
    EXPECT_EQ(ticketNick(answer), "Moderator") << "staff may take one";
    EXPECT_EQ(
        s.post("kx_Account",
               {{"id", "Bobby"}, {"type", "4"}, {"data", "Stolen"}, {"hash", s.hash("Bobby")}},
               token)
            .body,
        "8");
}

TEST(SignIn, PasswordResetNeedsTheMailedConfirmationAndWorksOnce) {
    TestServer s(Engine::SQLite, [](BackendSettings& b) { b.resetKeyLifetimeSeconds = 600; });
    s.registerUser("Alice", "AliceNick", "secret1");
    auto request = [&](const std::string& email) {
        return s.post("kx_Account", {{"id", "Alice"},
                                     {"email", email},
                                     {"data", "LS-abcd1234"},
                                     {"type", "2"},
                                     {"hash", s.hash("Alice")},
                                     {"sid", "5"}});
    };
    auto reset = [&](const std::string& key, const std::string& pass) {
        return s.post("kx_Account", {{"id", "Alice"},
                                     {"password", pass},
                                     {"data", key},
                                     {"type", "3"},
                                     {"hash", s.hash("Alice")},
                                     {"sid", "5"}});
    };
    EXPECT_EQ(request("other@example.com").body, "9");
    EXPECT_EQ(request("Alice@example.com").body, "success");
    // A second request within the minute answers the same and mails nothing more.
    EXPECT_EQ(request("Alice@example.com").body, "success");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir() / "outbox"), {}), 1);
    // The client's own key alone is not enough: anyone could have sent it.
    EXPECT_NE(reset("LS-abcd1234", "newpass1").body, "success");

    std::string mail = s.lastMail();
    EXPECT_NE(mail.find("To: Alice@example.com"), std::string::npos);
    EXPECT_NE(mail.find("LS-abcd1234"), std::string::npos);
    auto at = mail.find("confirm=");
    ASSERT_NE(at, std::string::npos);
    std::string link = mail.substr(at + 8, mail.find_first_of("\r\n", at) - at - 8);
    EXPECT_NE(s.get("kx_Account", "confirm=" + link).body.find("Reset confirmed"),
              std::string::npos);
    EXPECT_EQ(reset("LS-abcd1234", "newpass1").body, "success");
    EXPECT_NE(reset("LS-abcd1234", "newpass2").body, "success");  // single use
    EXPECT_TRUE(s.signIn("Alice", "secret1").empty());
    EXPECT_FALSE(s.signIn("Alice", "newpass1").empty());

    // The mailed key of the backend works directly, and not after it expired.
    request("alice@example.com");
    mail = s.lastMail();
    auto k = mail.find("this key: ");
    std::string serverKey = mail.substr(k + 10, mail.find(')', k) - k - 10);
    s.clock() += 601;
    EXPECT_NE(reset(serverKey, "newpass3").body, "success");
}

TEST(SignIn, ProviderAccountsNeedASignedMatchingIdentityToken) {
    TestServer s;
    identity::IdentityToken t{"dev", "uid-123", "PlayerOne", s.clock() - 10, s.clock() + 600};
    std::string token = identity::sign(t, s.providerKeys.secretKey);
    const std::string password = "321-diu";  // the unique id reversed
    Fields login = {
        {"name", "PlayerOne"}, {"password", password}, {"appAuth", "dev"}, {"idtoken", token}};
    EXPECT_EQ(s.post("kx_Login", login).status, 401);  // no account yet

    auto reg = registration(s, "PlayerOne", "PlayerOneNick", password);
    reg["idtoken"] = token;
    EXPECT_EQ(s.post("kx_Register", reg).body, "success");
    auto a = s.post("kx_Login", login);
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(TestServer::keyLines(a.body).count("session"));

    // The same name and password without the provider's signature get nothing.
    std::string bad = identity::sign(t, identity::KeyPair::generate().secretKey);
    login["idtoken"] = bad;
    EXPECT_NE(s.post("kx_Login", login).body.find("Identity token refused"), std::string::npos);
    EXPECT_EQ(
        s.post("kx_Login", {{"name", "PlayerOne"}, {"password", password}, {"appAuth", "veyra"}})
            .status,
        401);
    s.clock() += 601;
    login["idtoken"] = token;
    EXPECT_NE(s.post("kx_Login", login).body.find("expired"), std::string::npos);
}

TEST(SignIn, ARememberedProviderSessionSignsInWithoutAToken) {
    TestServer s;
    identity::IdentityToken t{"dev", "uid-9", "PlayerNine", s.clock() - 10, s.clock() + 600};
    const std::string password = "9-diu";
    auto reg = registration(s, "PlayerNine", "NineNick", password);
    reg["idtoken"] = identity::sign(t, s.providerKeys.secretKey);
    ASSERT_EQ(s.post("kx_Register", reg).body, "success");
    Fields login = {{"name", "PlayerNine"},
                    {"password", password},
                    {"appAuth", "dev"},
                    {"idtoken", reg["idtoken"]}};
    std::string session = TestServer::keyLines(s.post("kx_Login", login).body)["session"];
    ASSERT_FALSE(session.empty());

    // Long after the identity token expired, the session it gave still signs in.
    s.clock() += 3600;
    Fields remembered = {{"name", "PlayerNine"}, {"appAuth", "dev"}};
    auto again = s.post("kx_Login", remembered, session);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(TestServer::keyLines(again.body)["session"], session);
    // Not for another account's name, not as another provider, not once signed out.
    auto signsIn = [&](const Fields& f, const std::string& bearer) {
        return TestServer::keyLines(s.post("kx_Login", f, bearer).body).count("session") == 1;
    };
    EXPECT_FALSE(signsIn(remembered, s.newPlayer("Olga")));
    EXPECT_FALSE(signsIn({{"name", "PlayerNine"}, {"appAuth", "google"}}, session));
    s.post("kx_Login", {{"signout", "1"}}, session);
    EXPECT_FALSE(signsIn(remembered, session));
}

TEST(SignIn, EncryptedFieldsAndAnswersWhenPerToPerEncryptionIsOn) {
    RsaKey key = RsaKey::generate(1024);
    auto pem = std::filesystem::temp_directory_path() /
               ("korvo-rsa-" + std::to_string(::getpid()) + ".pem");
    {
        std::ofstream out(pem);
        out << key.privatePem();
    }
    AnswerIv iv{};
    for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<std::uint8_t>(i * 7);
    TestServer s(Engine::SQLite, [&](BackendSettings& b) {
        b.perToPerEncryption = true;
        b.rsaKeyFile = pem.string();
        b.answerIv = iv;
    });
    std::filesystem::remove(pem);
    s.registerUser("Alice", "AliceNick", "secret1");

    auto xml = s.post("kx_Security", {{"keygen", "1"}, {"session_id", "42"}});
    EXPECT_EQ(xml.body, key.publicXml());
    EXPECT_GT(xml.body.size(), 100u);

    auto a = s.post("kx_Login", {{"name", key.encrypt("Alice")},
                                 {"password", key.encrypt("secret1")},
                                 {"appAuth", key.encrypt("veyra")},
                                 {"sid", "42"}});
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(a.body.rfind("encrypt", 0), 0u) << a.body;
    auto plain = decryptAnswer(a.body.substr(7), "42", iv);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->substr(0, 8), "success\n");
    EXPECT_EQ(TestServer::keyLines(*plain)["name"], "Alice");
    // Requests without the session number are answered in plain text.
    EXPECT_EQ(s.get("kx_Init", "").body, "127.0.0.1|1.0");
}

}  // namespace
}  // namespace backend::testing
