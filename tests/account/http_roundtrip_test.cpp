// The account data object's requests against a small scripted HTTP server on loopback:
// what is sent, how answers are applied, and abandonment by a destroyed owner.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "account/kx_data_base.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/http/client.h"

namespace {

// Requests are handled on the server's threads while the test reads from its own, so the record of
// them is shared under the mutex.
struct ScriptedBackend {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<httplib::Request> seen;
    // Runs on a server thread and is not covered by the mutex, so a test sets it before sending
    // the request it is meant for.
    std::function<void(const httplib::Request&, httplib::Response&)> answer;

    ScriptedBackend() {
        server.Post(R"(/game/(\w+)\.php)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        {
                            // The lock ends before the answer is made, so a slow answer does not
                            // hold up last() or count().
                            std::lock_guard lock(mutex);
                            seen.push_back(req);
                        }
                        answer(req, res);
                    });
        // Binding comes before the thread starts, so the port the system picked is known by the
        // time the constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        // Listening blocks until stop(), hence the separate thread. The constructor then waits
        // until the server is running, so a first request cannot come too early.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedBackend() {
        // Stopping makes the listening call return. Joining first would wait for ever, and
        // destroying an unjoined thread would end the program.
        server.stop();
        thread.join();
    }
    // Returns a copy, which can be read after the lock is gone. At least one request must have
    // arrived.
    httplib::Request last() {
        std::lock_guard lock(mutex);
        return seen.back();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

// Answers come from real threads: step the world in real time until they are in.
bool pump(engine::World& world, const std::function<bool()>& pred, int maxMs = 5000) {
    // Returns whether the condition came true in time. A condition that stays false turns this
    // into a plain wait of maxMs.
    return world.stepUntilRealtime(pred, maxMs);
}

// Members are destroyed in reverse order, so the world goes while the server it talks to is still
// up.
struct RoundTripTest : ::testing::Test {
    ScriptedBackend backend;
    engine::World world{engine::WorldOptions::ForTest("roundtrip")};
    engine::World::Scope scope{world};
    kx_DataBase* db = nullptr;
    void SetUp() override {
        kx_VeyraDataBase s;
        // The port differs from run to run, so the settings are built here and installed before
        // the data object is created.
        s.PhpHostPath = "http://127.0.0.1:" + std::to_string(backend.port) + "/game";
        s.SecretKey = "k";
        s.BanComprobationInMid = false;
        kx_VeyraDataBase::SetInstance(s);
        db = &kx_DataBase::Create(world);
        LoginUserInfo u;
        u.LoginName = "alice";
        u.NickName = "Ali";
        u.ID = 7;
        u.Coins = 1000;
        // The session value is what the tests later expect in the header, as "Bearer tok123".
        u.rawData["session"] = "tok123";
        db->OnLogin(u);
    }
};

TEST_F(RoundTripTest, UpdateUserDataSendsTheFieldsWithTheSession) {
    backend.answer = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("success", "text/plain");
    };
    VeyraUpdateFields f;
    f.AddField("kills", 5);
    f.AddField("score", 250);
    int updates = 0;
    kx_DataBase::OnUpdateData().push_back([&](const LoginUserInfo&) { ++updates; });
    // Empty until the callback runs, which keeps "no answer yet" apart from an answer of false.
    std::optional<bool> result;
    db->UpdateUserData(&f, [&](bool ok) { result = ok; });
    ASSERT_TRUE(pump(world, [&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(updates, 1);
    auto req = backend.last();
    EXPECT_EQ(req.path, "/game/kx_DataBase.php");
    EXPECT_EQ(req.get_param_value("typ"), "1");
    // Names and values travel as two lists joined by bars, matched by position: kills with 5,
    // score with 250.
    EXPECT_EQ(req.get_param_value("key"), "kills|score");
    EXPECT_EQ(req.get_param_value("values"), "5|250");
    EXPECT_EQ(req.get_param_value("id"), "7");
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer tok123");
    EXPECT_TRUE(world.log().contains("Data update successfully for user: Ali"));
}

TEST_F(RoundTripTest, CoinAnswerSetsTheBalanceAndANonNumberLeavesIt) {
    // The new balance follows the word "success" directly. The reply is read by reference, so it
    // is changed only between requests.
    std::string reply = "success950";
    backend.answer = [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(reply, "text/plain");
    };
    bool called = false;
    db->UpdateUserCoins(50, VeyraCoinsOp::Deduct, [&] { called = true; });
    ASSERT_TRUE(pump(world, [&] { return called; }));
    // The balance is taken from the backend's figure, here 950 after 50 was deducted from 1000.
    EXPECT_EQ(db->LocalUser.Coins, 950);
    EXPECT_EQ(backend.last().get_param_value("key"), "2");
    reply = "successabc";
    called = false;
    db->UpdateUserCoins(1, VeyraCoinsOp::Add, [&] { called = true; });
    ASSERT_TRUE(pump(world, [&] { return called; }));
    // An unreadable figure leaves 950 in place, yet the callback still runs, so a caller is not
    // left waiting.
    EXPECT_EQ(db->LocalUser.Coins, 950);
    EXPECT_TRUE(world.log().contains("Unknown response: successabc"));
}

TEST_F(RoundTripTest, DeductingEverythingWarnsAndStillSends) {
    backend.answer = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("success0", "text/plain");
    };
    bool called = false;
    db->UpdateUserCoins(1000, VeyraCoinsOp::Deduct, [&] { called = true; });
    // Checked before any stepping, so the warning has to come from the call itself. Taking 1000
    // from 1000 leaves 0, which is enough to raise it.
    EXPECT_TRUE(world.log().contains("User wallet shouldn't be negatived."));
    ASSERT_TRUE(pump(world, [&] { return called; }));
    EXPECT_EQ(db->LocalUser.Coins, 0);
}

TEST_F(RoundTripTest, ADestroyedOwnerAbandonsItsRequests) {
    backend.answer = [](const httplib::Request&, httplib::Response& res) {
        // The delay keeps the answer away until the owner has been destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        res.set_content("success", "text/plain");
    };
    bool called = false;
    db->SaveValue("friends", "bob", [&] { called = true; });
    // Gone before the frame its answer comes in (a replayable world answers in the next one).
    engine::DestroyImmediate(&db->gameObject());
    world.step();
    // Waits for the client to finish its work. The steps after it then give a wrongly kept
    // callback the chance to run.
    http::Client::Of(world).waitIdle();
    pump(
        world, [] { return false; }, 100);
    EXPECT_FALSE(called);
    // The request did reach the server, so it is the callback that was abandoned and not the
    // sending.
    EXPECT_EQ(backend.count(), 1u);
}

TEST_F(RoundTripTest, InPlayBanCheckAnswered302SendsThePlayerToSignIn) {
    backend.answer = [](const httplib::Request&, httplib::Response& res) { res.status = 302; };
    bool loaded = false;
    // The scene only records that it was loaded, which is enough to see where the player was sent.
    world.scenes().addScene("Login", [&](engine::World&) { loaded = true; });
    db->BanComprobation();
    ASSERT_TRUE(pump(world, [&] { return loaded; }));
    EXPECT_TRUE(world.log().contains("You're banned"));
    EXPECT_EQ(backend.last().get_param_value("typ"), "3");
    EXPECT_EQ(backend.last().get_param_value("name"), "alice");
}

TEST_F(RoundTripTest, GuestSendsNothing) {
    backend.answer = [](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
    };
    db->SignOut();  // ends the session on the backend: the one request expected here
    // Waits on the server's own count, so the sign-out has arrived before the guest part begins.
    ASSERT_TRUE(pump(world, [&] { return backend.count() == 1; }));
    EXPECT_EQ(backend.last().get_param_value("signout"), "1");
    EXPECT_EQ(backend.last().get_header_value("Authorization"), "Bearer tok123");
    db->isGuest = true;
    VeyraUpdateFields f;
    f.AddField("kills", 1);
    db->UpdateUserData(&f);
    db->RecordTime();
    db->StopAndSaveTime();
    // Gives a request sent by mistake time to arrive. Without this wait the count below could pass
    // too early.
    pump(
        world, [] { return false; }, 50);
    EXPECT_EQ(backend.count(), 1u);
    EXPECT_TRUE(world.log().contains("To save data user have to be log-in."));
}

}  // namespace
