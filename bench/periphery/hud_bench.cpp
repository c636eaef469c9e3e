// The minimap's late frame with 16 moving actors (markers placed, allocations counted), and
// the cost of reading the whole HUD back as text and as JSON, as korvo-sim does.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_counter.h"
#include "core/kx_update_manager.h"
#include "periphery/kx_mini_map.h"
#include "periphery/kx_mini_map_item.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

// Builds a HUD world whose setup stays outside the timed loops. The scope member follows the world
// it enters, so it is constructed after the world and destroyed before it. At least one actor is
// needed, because actors[0] becomes the map's target.
struct Fixture {
    engine::World world{engine::WorldOptions::ForTest("bench-hud")};
    engine::World::Scope scope{world};
    kx_MiniMap* map;
    std::vector<engine::Transform*> actors;
    explicit Fixture(int n) {
        engine::ui::Screen::of(world) = {2400, 1080};
        engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
        kx_UIReferences::Create(world);
        map = &kx_MiniMap::Create(world);
        for (int i = 0; i < n; ++i) {
            auto& go = engine::GameObject::Create("Actor" + std::to_string(i));
            go.AddComponent<kx_MiniMapItem>();
            actors.push_back(&go.transform());
        }
        map->Target = actors[0];
        world.stepFrames(2);
    }
};

void BM_MiniMapLateFrame(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    float t = 0;
    f.map->UpdateMarkers();  // warm-up: every marker exists
    // Read after the warm-up call, so allocations made while creating markers stay out of the
    // figure.
    const long before = bench::allocations.load();
    for (auto _ : state) {
        t += 0.1f;
        // Each actor gets a new position every iteration: at t = 0.1, actor 3 stands at (3.1, 0,
        // 2.9). These writes are inside the loop, so they count towards both time and allocations.
        for (std::size_t i = 0; i < f.actors.size(); ++i)
            f.actors[i]->setPosition({t + static_cast<float>(i), 0, static_cast<float>(i) - t});
        f.map->OnLateUpdate();
    }
    // An average over the whole run: 32 allocations in 16 iterations would show as 2.
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(bench::allocations.load() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MiniMapLateFrame)->Arg(16);

void BM_DumpHudText(benchmark::State& state) {
    Fixture f(16);
    // No frame is stepped between reads, so each iteration dumps an unchanged HUD.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            engine::ui::DumpUi(f.world, engine::ui::DumpOptions{.rects = true}));
}
BENCHMARK(BM_DumpHudText);

void BM_DumpHudJson(benchmark::State& state) {
    Fixture f(16);
    for (auto _ : state) benchmark::DoNotOptimize(engine::ui::DumpUiJson(f.world));
}
BENCHMARK(BM_DumpHudJson);

}  // namespace

BENCHMARK_MAIN();
