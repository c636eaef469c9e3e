// The game's account client against korvo-backend over HTTP on 127.0.0.1: sign-in, the
// statistics of a match, coins, saved values, play time, the session rule and bans.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "tests/backend/test_server.h"

namespace {

using backend::testing::TestServer;

// Signs in the way the sign-in screen does, with the client's own form and request layer.
struct SignInProbe : kx_VeyraBase {
    std::optional<VeyraResult> answer;
    void signIn(const std::string& login, const std::string& password) {
        http::Form form = CreateForm(FormHashParm::None, true);
        kx_DataBaseUtils::AddSecureField(form, "name", login);
        kx_DataBaseUtils::AddSecureField(form, "password", password);
        form.AddField("appAuth", "veyra");
        WebRequest().POST(GetURL(URLType::Login), form, [this](VeyraResult& r) { answer = r; });
    }
};

// Answers come from real threads: step the world in real time until they are in.
bool pump(engine::World& world, const std::function<bool()>& pred, int maxMs = 8000) {
    return world.stepUntilRealtime(pred, maxMs);
}

struct ClientBackendTest : ::testing::Test {
    TestServer server;
    engine::World world{engine::WorldOptions::ForTest("client-backend")};
    engine::World::Scope scope{world};
    kx_DataBase* db = nullptr;
    SignInProbe* probe = nullptr;

    void SetUp() override {
        kx_VeyraDataBase s;
        s.PhpHostPath = "http://127.0.0.1:" + std::to_string(server.port()) + "/game";
        s.SecretKey = TestServer::kSecret;
        s.BanComprobationInMid = false;
        kx_VeyraDataBase::SetInstance(s);
        db = &kx_DataBase::Create(world);
        probe = &engine::GameObject::Create("probe").AddComponent<SignInProbe>();
        server.registerUser("alice", "Ali", "secret1");
    }

    // Signs in through the client and hands the record to the account data object.
    bool signIn(const std::string& login, const std::string& password) {
        probe->answer.reset();
        probe->signIn(login, password);
        if (!pump(world, [&] { return probe->answer.has_value(); })) return false;
        auto pairs = LoginUserInfo::ParseSignInAnswer(probe->answer->RawTextReadable);
        if (!pairs) return false;
        auto user = LoginUserInfo::FromKeyValues(*pairs);
        if (!user) return false;
        db->OnLogin(*user);
        return true;
    }

    template <class F>
    void waitFor(F&& done) {
        ASSERT_TRUE(pump(world, done));
    }
};

TEST_F(ClientBackendTest, SignInGivesTheRecordAndASession) {
    ASSERT_TRUE(signIn("alice", "secret1"));
    EXPECT_EQ(db->LocalUser.NickName, "Ali");
    EXPECT_EQ(db->LocalUser.Coins, 1000);
    EXPECT_FALSE(db->LocalUser.SessionToken().empty());
    EXPECT_TRUE(kx_DataBase::IsUserLogged());
    db->SignOut();  // a signed-in client's own session would count as a remembered sign-in
    EXPECT_FALSE(signIn("alice", "wrong"));
    EXPECT_EQ(probe->answer->HTTPCode, 401);
}

TEST_F(ClientBackendTest, TheDefaultConnectivityCheckAnswers200) {
    std::optional<VeyraResult> answer;
    probe->WebRequest().GET(kx_VeyraDataBase::Instance().GetConnectivityCheckUrl(),
                            [&](VeyraResult& r) { answer = r; });
    waitFor([&] { return answer.has_value(); });
    EXPECT_EQ(answer->HTTPCode, 200);
}

TEST_F(ClientBackendTest, MatchStatisticsCoinsValuesAndPlayTimeReachTheAccount) {
    ASSERT_TRUE(signIn("alice", "secret1"));
    kx_VeyraKorvo::LocalStatsSource() = [](kx_VeyraKorvo::MatchStats& s) {
        s = {4, 2, 300};
        return true;
    };
    std::optional<bool> saved;
    kx_VeyraKorvo::SaveLocalPlayerKDS([&](bool ok) { saved = ok; });
    waitFor([&] { return saved.has_value(); });
    EXPECT_TRUE(*saved);

    bool coinsDone = false;
    db->UpdateUserCoins(250, VeyraCoinsOp::Add, [&] { coinsDone = true; });
    waitFor([&] { return coinsDone; });
    EXPECT_EQ(db->LocalUser.Coins, 1250);

    bool friendsDone = false;
    db->SaveValue("friends", "bob/carol", [&] { friendsDone = true; });
    waitFor([&] { return friendsDone; });

    world.stepFor(1.5f);  // the play clock counts only from past the first second
    db->RecordTime();
    world.stepFor(3.0f);
    int before = db->LocalUser.PlayTime;
    db->StopAndSaveTime();
    waitFor([&] { return db->LocalUser.PlayTime > before; });

    // A fresh sign-in reads everything back from the database.
    ASSERT_TRUE(signIn("alice", "secret1"));
    EXPECT_EQ(db->LocalUser.Kills, 4);
    EXPECT_EQ(db->LocalUser.Deaths, 2);
    EXPECT_EQ(db->LocalUser.Score, 300);
    EXPECT_EQ(db->LocalUser.Coins, 1250);
    EXPECT_EQ(db->LocalUser.FriendList, (std::vector<std::string>{"bob", "carol"}));
    EXPECT_GE(db->LocalUser.PlayTime, 3);
}

// Registration with the sign-up form as the client builds it, then the server's own limit
// on wrong passwords, and the ranking a signed-in player reads.
TEST_F(ClientBackendTest, RegistrationWrongPasswordBlockAndRanking) {
    auto post = [&](URLType script, const http::Form& form) {
        probe->answer.reset();
        probe->WebRequest().POST(probe->GetURL(script), form,
                                 [this](VeyraResult& r) { probe->answer = r; });
        return pump(world, [&] { return probe->answer.has_value(); });
    };
    http::Form reg = probe->CreateForm(FormHashParm::None, true);
    reg.AddField("name", "bob");
    reg.AddField("nick", "Bobby");
    reg.AddField("password", "hunter22");
    reg.AddField("coins", 999999);  // the server takes its own starting coins
    reg.AddField("email", "bob@example.org");
    reg.AddField("multiemail", 0);
    reg.AddField("emailVerification", 1);
    reg.AddField("uIP", "6.6.6.6");
    reg.AddField("hash", kx_DataBaseUtils::CreateSecretHash("bobhunter22"));
    ASSERT_TRUE(post(URLType::Register, reg));
    EXPECT_EQ(probe->answer->resultState, VeyraResult::Status::Success) << probe->answer->RawText;
    ASSERT_TRUE(post(URLType::Register, reg));
    EXPECT_NE(probe->answer->resultState, VeyraResult::Status::Success)
        << "a second account of that name";

    ASSERT_TRUE(signIn("bob", "hunter22"));
    EXPECT_EQ(db->LocalUser.Coins, 1000);
    EXPECT_EQ(db->LocalUser.NickName, "Bobby");

    http::Form top;
    top.AddField("top", 10);
    ASSERT_TRUE(post(URLType::Ranking, top));
    EXPECT_NE(probe->answer->Text.find("Bobby|Bobby|"), std::string::npos) << probe->answer->Text;
    db->SignOut();

    for (int i = 0; i < 5; ++i) EXPECT_FALSE(signIn("bob", "wrong-password"));
    EXPECT_FALSE(signIn("bob", "hunter22")) << "blocked after five wrong passwords";
    EXPECT_NE(probe->answer->Text.find("Too many failed sign-ins"), std::string::npos)
        << probe->answer->Text;
}

TEST_F(ClientBackendTest, RequestsWithoutAValidSessionAreRefused) {
    ASSERT_TRUE(signIn("alice", "secret1"));
    db->LocalUser.rawData["session"] = "forged-token";
    VeyraUpdateFields f;
    f.AddField("kills", 99);
    std::optional<bool> result;
    db->UpdateUserData(&f, [&](bool ok) { result = ok; });
    waitFor([&] { return result.has_value(); });
    EXPECT_FALSE(*result);
}

TEST_F(ClientBackendTest, SignOutEndsTheSessionOnTheBackend) {
    ASSERT_TRUE(signIn("alice", "secret1"));
    std::string token = db->LocalUser.SessionToken();
    const backend::testing::Fields lookup = {{"typ", "4"}, {"key", "nick"}, {"values", "Ali"}};
    EXPECT_NE(server.post("kx_DataBase", lookup, token).status, 401);
    db->SignOut();
    EXPECT_EQ(connections::ConnectionProvider::Of(world).roomTicket(), "")
        << "the next connection is a guest's";
    http::Client::Of(world).waitIdle();
    world.step();  // deliver the sign-out answer
    EXPECT_EQ(server.post("kx_DataBase", lookup, token).status, 401);
}

TEST_F(ClientBackendTest, ABannedPlayerIsSentBackToSignIn) {
    ASSERT_TRUE(signIn("alice", "secret1"));
    bool atSignIn = false;
    world.scenes().addScene("Login", [&](engine::World&) { atSignIn = true; });
    server.makeStaff("alice", 3);  // status 3: banned
    db->BanComprobation();
    waitFor([&] { return atSignIn; });
    EXPECT_TRUE(world.log().contains("You're banned"));
}

// The end of a match in a real room: the player signs in, the room service takes the
// player's name from the sign-in's room ticket, and the kills, deaths and score the player
// posted to its own room properties are what reaches the account.
TEST_F(ClientBackendTest, MatchStatisticsComeFromTheLocalPlayersRoomProperties) {
    connections::LocalServicesOptions options;
    options.ticketKey = server.ticketKeys.publicKey;  // the room service trusts the backend
    connections::LocalServices rooms(options);
    auto& provider = connections::ConnectionProvider::Of(world);
    provider.setRoutes(connections::ServiceRoutes::Local(rooms));
    auto& facade = engine::GameObject::Create(world, "NexoGame");
    facade.AddComponent<kx_NexoNetwork>();
    ASSERT_TRUE(signIn("alice", "secret1"));
    EXPECT_EQ(provider.roomTicket(), db->LocalUser.RoomTicket()) << "handed over at sign-in";
    net::ClientSettings cs;
    cs.nickname = cs.userId = db->LocalUser.NickName;
    net::Client& client = provider.room(cs);
    auto stepRooms = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            rooms.advance(16);
            world.step();
        }
        return done();
    };
    client.connect();
    ASSERT_TRUE(stepRooms([&] { return client.isConnectedAndReady(); }));
    EXPECT_EQ(client.nickname(), "Ali") << "a ticket holder, not a guest";
    client.createRoom("match", net::RoomOptions{});
    ASSERT_TRUE(stepRooms([&] { return client.inRoom(); }));
    kx_Extensions::PostKill(kx_NexoNetwork::LocalPlayer(), 6);
    kx_Extensions::PostDeaths(kx_NexoNetwork::LocalPlayer(), 2);
    kx_Extensions::PostScore(kx_NexoNetwork::LocalPlayer(), 410);

    ASSERT_TRUE(signIn("alice", "secret1"));
    std::optional<bool> saved;
    kx_VeyraKorvo::SaveLocalPlayerKDS([&](bool ok) { saved = ok; });
    waitFor([&] { return saved.has_value(); });
    EXPECT_TRUE(*saved);
    ASSERT_TRUE(signIn("alice", "secret1"));
    EXPECT_EQ(db->LocalUser.Kills, 6);
    EXPECT_EQ(db->LocalUser.Deaths, 2);
    EXPECT_EQ(db->LocalUser.Score, 410);
}

}  // namespace
