// A scripted backend on loopback that answers each script by a table the test fills, and a
// world with one account scene built against it, operated through its widgets.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/kx_veyra.h"
#include "account/veyra_crypto.h"
#include "game/account_scenes.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "platform/http/client.h"

namespace accounttest {

struct Seen {
    std::string script;
    std::map<std::string, std::string> fields;
    std::string authorization;
};

struct Answer {
    int status = 200;
    std::string body;
};

class ScriptedBackend {
  public:
    // The answer for a script ("kx_Login") and its form; default: the start-up answers.
    std::function<std::optional<Answer>(const Seen&)> answer;

    ScriptedBackend() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            Seen seen;
            seen.script = req.matches[1].length() ? req.matches[1].str() : std::string("/");
            for (const auto& [k, v] : req.params) seen.fields[k] = v;
            seen.authorization = req.get_header_value("Authorization");
            Answer a = startUp(seen);
            if (answer)
                if (auto custom = answer(seen)) a = *custom;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(seen);
            }
            res.status = a.status;
            res.set_content(a.body, "text/plain");
        };
        server_.Post(R"(/game/(\w+)\.php)", handle);
        server_.Get(R"(/game/(\w+)\.php)", handle);
        // The connectivity check asks for the base address itself, seen as the script "/".
        server_.Get(R"(/game/()())", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedBackend() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The requests to one script, in order.
    std::vector<Seen> to(const std::string& script) {
        std::vector<Seen> out;
        for (auto& s : seen())
            if (s.script == script) out.push_back(s);
        return out;
    }

    // What a quiet backend answers the start sequence: address and version, no bans.
    static Answer startUp(const Seen& s) {
        if (s.script == "kx_Init") return {200, "10.0.0.7|1.0"};
        if (s.script == "/") return {200, "korvo-backend\n"};
        if (s.script == "kx_BanList") return {200, "empty"};
        return {200, "success"};
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// "success" and the key lines of an account record.
inline std::string signInAnswer(const std::string& login, const std::string& nick, int status = 0,
                                const std::string& session = "tok-1") {
    return "success\nname|" + login + "\nnick|" + nick + "\nid|7\nkills|3\ndeaths|1\nscore|120" +
           "\ncoins|900\nplaytime|600\nstatus|" + std::to_string(status) + "\nsession|" + session +
           "\nroomticket|ticket-1\n";
}

struct SceneTest : ::testing::Test {
    ScriptedBackend backend;
    static engine::WorldOptions options() {
        auto o = engine::WorldOptions::ForTest("account-scene");
        o.calendarStartUnixMs = 1'800'000'000'000;  // a whole second: countdowns read evenly
        return o;
    }
    engine::World world{options()};
    engine::World::Scope scope{world};
    kx_VeyraDataBase settings;

    void SetUp() override {
        settings.PhpHostPath = "http://127.0.0.1:" + std::to_string(backend.port()) + "/game";
        settings.SecretKey = "test-secret";
        settings.LocalSalt = Korvo::Veyra::Crypto::toBytes("0123456789abc");
        settings.BanComprobationInMid = false;
        settings.OnLoginLoadLevel = "Lobby";
        kx_VeyraDataBase::SetInstance(settings);
        world.scenes().addScene("Lobby", [](engine::World&) {});
        game::RegisterAccountScenes();
    }
    void load(const char* scene) { world.scenes().loadSceneNow(scene); }
    // Steps until no request is out for a few frames (answers come from a real thread).
    void settle() {
        int quiet = 0;
        world.stepUntilRealtime(
            [&] {
                quiet = http::Client::Of(world).inFlight() == 0 ? quiet + 1 : 0;
                return quiet > 3;
            },
            5000);
    }
    template <class T>
    T* widget(const std::string& path) {
        engine::GameObject* go = engine::ui::FindWidget(world, path);
        return go ? go->GetComponent<T>() : nullptr;
    }
    void type(const std::string& path, const std::string& text) {
        auto* f = widget<engine::ui::InputField>(path);
        ASSERT_TRUE(f) << path;
        f->setText(text);
    }
    bool press(const std::string& path) {
        auto* b = widget<engine::ui::Button>(path);
        if (!b || !b->IsInteractable()) return false;
        b->Press();
        return true;
    }
    std::string text(const std::string& path) {
        auto* t = widget<engine::ui::Text>(path);
        return t ? t->text() : "(missing " + path + ")";
    }
    bool shown(const std::string& path) {
        engine::GameObject* go = engine::ui::FindWidget(world, path);
        return go && go->activeInHierarchy();
    }
};

}  // namespace accounttest
