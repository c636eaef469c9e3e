// The social features' per-frame and per-message costs: the in-match chat receiving a
// message and redrawing its seven lines, an idle frame of the in-match chat, a refresh of a
// friend panel of 25 unchanged friends, and servicing an idle lobby chat client.
// Allocations are counted by replacing the global allocator.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "account/kx_data_base.h"
#include "bench/alloc_counter.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "game/main_menu_reader.h"
#include "game/main_menu_scene.h"
#include "game/menu_driver.h"
#include "game/social_scene_hooks.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "social/kx_chat_room.h"
#include "social/kx_friend_list.h"
#include "social/kx_friend_list_ui.h"
#include "social/kx_lobby_chat.h"

namespace {

namespace mm = game::main_menu;
using Korvo::Runtime::FriendList::kx_FriendList;

void report(benchmark::State& state, long before, const char* what) {
    state.counters[what] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

// A world with the in-match chat, in an offline room.
struct MatchChat {
    std::unique_ptr<engine::World> world;
    kx_ChatRoom* chat = nullptr;
    MatchChat() {
        world = std::make_unique<engine::World>(engine::WorldOptions::ForTest("bench-chat"));
        engine::World::Scope scope(*world);
        kx_GameData::Instance();
        net::ClientSettings s;
        s.nickname = s.userId = "Ann";
        net::Client& c = connections::ConnectionProvider::Of(*world).room(s);
        c.setOfflineMode(true);
        c.createRoom("Offline", {});
        world->stepFrames(2);
        game::AddMatchChat(*world);
        chat = kx_ChatRoom::Instance();
        world->stepFrames(2);
    }
};

void BM_MatchChatReceiveAndRedraw7Lines(benchmark::State& state) {
    MatchChat m;
    engine::World::Scope scope(*m.world);
    const net::NetTable payload{{"sender", net::PlayerRef{1}},
                                {"target", 0},
                                {"chat", std::string("rotate to B, they are pushing long")}};
    net::MessageInfo info;
    info.sender = kx_NexoNetwork::LocalPlayer()->actorNumber;
    for (int i = 0; i < 8; ++i) m.chat->OnNetworkMessageReceived(payload, info);
    if (m.chat->MessageCount() != 7) state.SkipWithError("the chat does not keep seven lines");
    // One message a frame: the frame carries the fade it starts (an idle frame costs
    // BM_MatchChatIdleFrame's time).
    const long before = bench::allocations.load();
    for (auto _ : state) {
        m.chat->OnNetworkMessageReceived(payload, info);
        m.world->step();
    }
    report(state, before, "allocs_per_message");
}

void BM_MatchChatIdleFrame(benchmark::State& state) {
    MatchChat m;
    engine::World::Scope scope(*m.world);
    for (int i = 0; i < 8; ++i) m.chat->SetChat("warm the lines up");
    m.world->stepFor(10.0f);  // past the fades and the hide
    const long before = bench::allocations.load();
    for (auto _ : state) m.world->step();
    report(state, before, "allocs_per_frame");
}

// The main menu with the social panels, a guest in the lobby.
struct Menu {
    connections::LocalServices services;
    std::unique_ptr<engine::World> world;
    Menu() {
        game::RegisterMainMenuScene();
        game::InstallSocialHooks();
        engine::WorldOptions o = engine::WorldOptions::ForTest("bench-social");
        o.frameTime = 0.02f;
        world = std::make_unique<engine::World>(o);
        engine::World::Scope scope(*world);
        kx_DataBase::Create(*world).isGuest = true;
        connections::ConnectionProvider::Of(*world).setRoutes(
            connections::ServiceRoutes::Local(services));
        world->scenes().loadSceneNow(game::kMainMenuScene);
        until([&] { return game::menu::Shown(*world, mm::NameField); });
        game::menu::Type(*world, mm::NameField, "Ann");
        game::menu::Press(*world, mm::NameContinue);
        until([&] {
            kx_LobbyChat* chat = kx_LobbyChat::Instance();
            return chat && chat->isConnected();
        });
        for (int i = 0; i < 200; ++i) step();
    }
    void step() {
        services.advance(20);
        world->step();
    }
    template <class F>
    void until(F done) {
        for (int i = 0; i < 2000 && !done(); ++i) step();
    }
};

void BM_FriendPanelRefresh25Unchanged(benchmark::State& state) {
    Menu m;
    engine::World::Scope scope(*m.world);
    kx_FriendList& list = *kx_FriendList::Instance();
    std::vector<net::FriendInfo> answer;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "Friend" + std::to_string(i);
        list.Friends.push_back(name);
        answer.push_back({name, i % 2 == 0, i % 5 == 0, i % 5 == 0 ? "Room " + name : ""});
    }
    list.OnLookUpAnswer(answer);
    auto& ui = *list.FriendUI;
    ui.UpdateFriendList(true);
    ui.UpdateFriendList(false);
    if (ui.cacheFriendsInfo.size() != 25) state.SkipWithError("the panel does not show 25 rows");
    const long before = bench::allocations.load();
    for (auto _ : state) ui.UpdateFriendList(false);
    report(state, before, "allocs_per_refresh");
}

// What the connection provider does for the lobby chat each frame while nothing happens.
void BM_LobbyChatIdleService(benchmark::State& state) {
    Menu m;
    engine::World::Scope scope(*m.world);
    chat::ChatClient* client = kx_LobbyChat::Instance()->client();
    if (!client || !client->canChat()) state.SkipWithError("the lobby chat is not connected");
    // A frame's clock each time: every hundredth call sends the keep-alive ping.
    std::uint64_t now = m.services.now();
    const long before = bench::allocations.load();
    for (auto _ : state) client->service(now += 20);
    report(state, before, "allocs_per_frame");
}

}  // namespace

BENCHMARK(BM_MatchChatReceiveAndRedraw7Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchChatIdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FriendPanelRefresh25Unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LobbyChatIdleService)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
