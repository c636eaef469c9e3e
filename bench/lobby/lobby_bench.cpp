// The lobby's per-update costs on the main menu scene: rebuilding the room list from an
// update with 500 rooms cached, rebuilding the waiting room's 16 rows after a property
// change, and an idle frame of a full waiting room. Allocations are counted by replacing
// the global allocator.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "account/kx_data_base.h"
#include "bench/alloc_counter.h"
#include "game/main_menu_reader.h"
#include "game/main_menu_scene.h"
#include "game/menu_driver.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_waiting_room.h"
#include "lobby/kx_waiting_room_pro.h"
#include "lobby/kx_waiting_room_ui.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"

namespace {

namespace mm = game::main_menu;

// One world with the main menu on a loopback service, signed in and in the lobby.
struct Menu {
    connections::LocalServices services;
    std::unique_ptr<engine::World> world;

    Menu() {
        game::RegisterMainMenuScene();
        engine::WorldOptions o = engine::WorldOptions::ForTest("bench-lobby");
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
        until([&] { return client() && client()->inLobby(); });
    }
    net::Client* client() { return world->service<net::NetworkService>().client(); }
    void step() {
        services.advance(20);
        world->step();
    }
    template <class F>
    void until(F done) {
        for (int i = 0; i < 2000 && !done(); ++i) step();
    }
};

net::RoomInfo room(int i, int players) {
    net::RoomInfo r;
    r.name = "Room " + std::to_string(1000 + i);
    r.playerCount = players;
    r.maxPlayers = 8;
    r.hasPassword = i % 3 == 0;
    r.customProperties = {{"rGm", "TDM"}, {"rCsn", "Yard"}, {"rG", 100}, {"rMp", 200}};
    return r;
}

void report(benchmark::State& state, long before, const char* what) {
    state.counters[what] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}

// An update that changes one room's player count, with 500 rooms cached: the whole list
// is shown again (its entries refilled, not made anew).
void BM_ServerList500Rooms(benchmark::State& state) {
    Menu m;
    engine::World::Scope scope(*m.world);
    kx_Lobby& lobby = *kx_Lobby::Instance();
    std::vector<net::RoomInfo> all;
    for (int i = 0; i < 500; ++i) all.push_back(room(i, 1 + i % 7));
    lobby.ServerList(all);
    lobby.ServerList(all);
    if (const auto n = mm::ListedRooms(*m.world).size(); n != 500)
        state.SkipWithError(("the list shows " + std::to_string(n) + " rooms").c_str());
    std::vector<net::RoomInfo> update{room(7, 2)};
    int players = 2;
    const long before = bench::allocations.load();
    for (auto _ : state) {
        update[0].playerCount = players = players % 7 + 1;
        lobby.ServerList(update);
    }
    report(state, before, "allocs_per_update");
}

// The waiting room with 16 players: what a room property change redoes (room information,
// the rows by team, the count and the buttons). Every other change marks all 16 ready, so
// each rebuild rewrites every row's mark.
struct FullRoom {
    Menu menu;
    std::vector<std::unique_ptr<net::Client>> others;

    FullRoom() {
        engine::World& w = *menu.world;
        game::menu::Press(w, mm::OpenCreate);
        game::menu::Choose(w, std::string(mm::Form) + "MaxPlayers", 5);  // 16
        game::menu::Type(w, std::string(mm::Form) + "RoomName", "Full");
        game::menu::Press(w, std::string(mm::Form) + "Create");
        menu.until([&] { return game::menu::Shown(w, mm::WaitingScreen); });
        for (int i = 1; i < 16; ++i) {
            net::ClientSettings s;
            s.nickname = s.userId = "Player" + std::to_string(i);
            s.clock = [this] { return menu.services.now(); };
            others.push_back(std::make_unique<net::Client>(
                s, [this] { return menu.services.roomNetwork().createLink(); }));
            net::Client& c = *others.back();
            c.connect();
            menu.until([&] {
                c.service();
                return c.isConnectedAndReady();
            });
            c.joinRoom("Full");
            menu.until([&] {
                c.service();
                return c.inRoom();
            });
            c.setPlayerProperties({{"Team", i % 2 ? "Team2" : "Team1"}});
        }
        menu.until([&] {
            for (auto& c : others) c->service();
            return mm::WaitingRows(w).find("Player15") != std::string::npos;
        });
    }
};

void BM_WaitingRoomChange16Rows(benchmark::State& state) {
    FullRoom f;
    engine::World::Scope scope(*f.menu.world);
    auto& ui = *kx_WaitingRoomUI::Instance();
    auto& pro = *kx_WaitingRoomPro::Instance();
    auto& waiting = *kx_WaitingRoom::Instance();
    if (f.menu.client()->room()->playerCount() != 16) state.SkipWithError("the room is not full");
    std::vector<int> everybody;
    for (const auto& [actor, p] : f.menu.client()->room()->players) everybody.push_back(actor);
    waiting.readyPlayers.reserve(everybody.size());
    bool ready = false;
    const long before = bench::allocations.load();
    for (auto _ : state) {
        ready = !ready;
        waiting.readyPlayers.clear();
        if (ready)
            waiting.readyPlayers.insert(waiting.readyPlayers.end(), everybody.begin(),
                                        everybody.end());
        ui.UpdateRoomInfoUI();
        ui.UpdatePlayerList();
        ui.UpdatePlayerCount();
        pro.UpdateTeamButtons();
        pro.UpdateSettingsButton();
    }
    report(state, before, "allocs_per_change");
}

// A frame of the world while nothing in the waiting room changes.
void BM_WaitingRoomIdleFrame(benchmark::State& state) {
    FullRoom f;
    for (int i = 0; i < 200; ++i) f.menu.step();  // past every fade and timed call
    const long before = bench::allocations.load();
    for (auto _ : state) f.menu.world->step();
    report(state, before, "allocs_per_frame");
}

}  // namespace

BENCHMARK(BM_ServerList500Rooms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitingRoomChange16Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitingRoomIdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
