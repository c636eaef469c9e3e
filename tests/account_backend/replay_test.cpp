// Two clients in one process against one korvo-backend, the way korvo-sim runs a room:
// the same account script run twice gives the same answers in the same frames, though
// both clients race for one account name in the same frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/kx_data_base.h"
#include "account/kx_veyra_base.h"
#include "platform/engine/world.h"
#include "tests/backend/test_server.h"

namespace {

using backend::testing::TestServer;

struct Poster : kx_VeyraBase {};

// One client: a world with the account data object and a poster, and a script of form
// posts run one after the other, each sent in the frame its predecessor's answer came.
struct ScriptedClient {
    using Step = std::function<std::pair<URLType, http::Form>(Poster&)>;
    std::unique_ptr<engine::World> world;
    Poster* poster = nullptr;
    std::vector<Step> steps;
    std::size_t next = 0;
    bool waiting = false;

    ScriptedClient(const std::string& name, int port) {
        world = std::make_unique<engine::World>(engine::WorldOptions::ForTest(name));
        engine::World::Scope scope(*world);
        kx_VeyraDataBase s;
        s.PhpHostPath = "http://127.0.0.1:" + std::to_string(port) + "/game";
        s.SecretKey = TestServer::kSecret;
        s.BanComprobationInMid = false;
        kx_VeyraDataBase::SetInstance(s);
        kx_DataBase::Create(*world);
        poster = &engine::GameObject::Create("poster").AddComponent<Poster>();
    }
    bool done() const { return next == steps.size() && !waiting; }
    // Sends the next step when nothing is out; answers are written to `log` with the frame.
    void tick(const std::string& who, const std::string& run, std::vector<std::string>& log) {
        if (waiting || next == steps.size()) return;
        engine::World::Scope scope(*world);
        auto [script, form] = steps[next++](*poster);
        waiting = true;
        poster->WebRequest().POST(poster->GetURL(script), form, [=, this, &log](VeyraResult& r) {
            // The first line names the outcome; the record lines after a sign-in carry the
            // session, which is fresh on every run.
            std::string text = r.RawText.substr(0, r.RawText.find('\n'));
            for (auto at = text.find(run); at != std::string::npos; at = text.find(run))
                text.replace(at, run.size(), "#");
            log.push_back(std::to_string(world->time().frameCount) + " " + who + " " +
                          std::to_string(r.HTTPCode) + " " + text);
            waiting = false;
        });
    }
};

http::Form registration(Poster& p, const std::string& login, const std::string& password) {
    http::Form f = p.CreateForm(FormHashParm::None, true);
    f.AddField("name", login);
    f.AddField("nick", "N" + login);
    f.AddField("password", password);
    f.AddField("coins", 0);
    f.AddField("email", login + "@example.org");
    f.AddField("multiemail", 0);
    f.AddField("emailVerification", 1);
    f.AddField("uIP", "127.0.0.1");
    f.AddField("hash", kx_DataBaseUtils::CreateSecretHash(login + password));
    return f;
}

http::Form signIn(Poster& p, const std::string& login, const std::string& password) {
    http::Form f = p.CreateForm(FormHashParm::None, true);
    kx_DataBaseUtils::AddSecureField(f, "name", login);
    kx_DataBaseUtils::AddSecureField(f, "password", password);
    f.AddField("appAuth", "veyra");
    return f;
}

// Both clients register one name in the same frame: whichever reaches the backend first
// owns it, and each then signs in with its own password.
std::vector<std::string> runScript(TestServer& server, const std::string& run) {
    ScriptedClient ann("replay-ann", server.port()), ben("replay-ben", server.port());
    const std::string shared = "dup" + run;
    ann.steps = {
        [&](Poster& p) {
            return std::pair{URLType::Register, registration(p, shared, "annpass1")};
        },
        [&](Poster& p) {
            return std::pair{URLType::Login, signIn(p, shared, "annpass1")};
        },
        [&](Poster& p) {
            return std::pair{URLType::Register, registration(p, "ann" + run, "annpass1")};
        },
    };
    ben.steps = {
        [&](Poster& p) {
            return std::pair{URLType::Register, registration(p, shared, "benpass1")};
        },
        [&](Poster& p) {
            return std::pair{URLType::Login, signIn(p, shared, "benpass1")};
        },
        [&](Poster& p) {
            return std::pair{URLType::Login, signIn(p, "ann" + run, "annpass1")};
        },
    };
    std::vector<std::string> log;
    for (int frame = 0; frame < 50 && !(ann.done() && ben.done()); ++frame) {
        ann.tick("ann", run, log);
        ben.tick("ben", run, log);
        ann.world->step();
        ben.world->step();
    }
    EXPECT_TRUE(ann.done() && ben.done()) << "the script did not finish in 50 frames";
    return log;
}

TEST(ReplayAgainstTheBackend, TheSameScriptGivesTheSameAnswersInTheSameFrames) {
    TestServer server;
    const std::vector<std::string> first = runScript(server, "r1");
    const std::vector<std::string> second = runScript(server, "r2");
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first, second);
    // Ann asked first in the frame, so the name is hers on every run, and Ben's sign-in
    // with his own password is refused.
    std::string all;
    for (const std::string& line : first) all += line + "\n";
    EXPECT_NE(all.find("1 ann 200 success\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("1 ben 200 success\n"), std::string::npos) << all;
    EXPECT_NE(all.find("2 ben 401 "), std::string::npos) << all;
}

}  // namespace
