// The window client's cost of drawing one frame of a match: the larger map (Outpost) with
// its own player and 15 others, the match HUD with the weapon HUD, drawn by the scene drawer
// and the ImGui widget drawer into a hidden 1280x720 window. BM_DrawFrame is the CPU time
// of the drawing thread, not counting the wait for the GPU; BM_FrameWithSwap adds the swap
// and waits for the frame to finish (frames per second under Xvfb's software renderer).
// Allocations are counted after warm-up. Needs a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" build-bench/bench/client/bench_client
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "apps/korvo-client/rich_text_drawer.h"
#include "apps/korvo-client/scene_drawer.h"
#include "apps/korvo-client/widget_drawer.h"
#include "bench/alloc_counter.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/camera.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/net/views/network_service.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Ann, whose world is drawn, and Bob, whose client owns the 15 other players.
struct Match {
    connections::LocalServices services;
    game::SimRoom room{options(), game::LocalConnection(services)};
    game::SimClient* ann = nullptr;

    static game::SimRoom::Options options() {
        game::SimRoom::Options o;
        o.map = "Outpost";
        o.probeHealth = false;
        return o;
    }
    Match() {
        ann = &room.AddClient("Ann");
        room.Join(*ann);
        game::SimClient& bob = room.AddClient("Bob");
        room.Join(bob);
        room.Spawn(*ann, Team::Team1, {0, 4, -44});
        {
            engine::World::Scope scope(bob.world);
            for (int i = 0; i < 15; ++i)
                net::NetworkService::Current()->Instantiate(
                    "PlayerTeam2", {-12.0f + 1.7f * static_cast<float>(i), 4, -30}, {},
                    {net::NetValue(std::int32_t(2))});
        }
        room.StepFor(6.0f);
    }
};

// A hidden window with a 3.3 core context, ImGui and the client's drawers.
struct Drawing {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::string error;
    std::unique_ptr<client::SceneDrawer> scene;
    std::unique_ptr<client::RichTextDrawer> text;
    std::unique_ptr<client::WidgetDrawer> widgets;

    Drawing() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("no display (run it under xvfb-run): ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window =
            SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) gl = SDL_GL_CreateContext(window);
        if (!gl) {
            error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetSwapInterval(0);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        io.DeltaTime = 1.0f / 60.0f;
        io.FontGlobalScale = 18.0f / 32.0f;
        const client::Fonts fonts = client::LoadFonts("/usr/share/fonts/truetype/dejavu");
        ImGui_ImplOpenGL3_Init("#version 330 core");
        scene = std::make_unique<client::SceneDrawer>();
        text = std::make_unique<client::RichTextDrawer>(fonts);
        widgets = std::make_unique<client::WidgetDrawer>(*text);
    }

    enum Part { kScene = 1, kWidgets = 2, kBoth = 3 };
    void frame(engine::World& world, int parts = kBoth) {
        engine::World::Scope scope(world);
        if (parts & kWidgets) {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            widgets->draw(world, kWidth, kHeight);
            ImGui::Render();
        }
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.52f, 0.66f, 0.82f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (parts & kScene) scene->draw(world, kWidth, kHeight);
        if (parts & kWidgets) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
};

Match& match() {
    static Match m;
    return m;
}
Drawing& drawing() {
    static Drawing d;
    return d;
}

void run(benchmark::State& state, bool swap, int parts = Drawing::kBoth) {
    Drawing& d = drawing();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    Match& m = match();
    engine::World& world = m.ann->world;
    engine::ui::Screen::of(world) = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    {
        engine::World::Scope scope(world);
        for (engine::Camera* c : engine::Camera::allCameras()) {
            c->pixelWidth = kWidth;
            c->pixelHeight = kHeight;
        }
    }
    for (int i = 0; i < 60; ++i) d.frame(world);  // warm-up: uploads, the font atlas
    glFinish();
    const long before = bench::allocations.load();
    for (auto _ : state) {
        d.frame(world, parts);
        if (swap) {
            SDL_GL_SwapWindow(d.window);
            glFinish();
        }
    }
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations.load() - before) /
                                         static_cast<double>(state.iterations());
    std::size_t actors = 0;
    for (const client::SceneItem& item : d.scene->items())
        actors += item.shape == client::SceneItem::Shape::Capsule;
    state.counters["actors_drawn"] = static_cast<double>(actors);
    state.counters["items"] = static_cast<double>(d.scene->items().size());
    state.counters["map_triangles"] = static_cast<double>(d.scene->staticTriangles());
    if (swap)
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_DrawFrame(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

// The scene drawer's own CPU work, without the GL calls (which the software renderer
// under Xvfb turns into CPU work on this thread too).
void BM_ScenePrepare(benchmark::State& state) {
    Drawing& d = drawing();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    engine::World& world = match().ann->world;
    engine::World::Scope scope(world);
    d.scene->prepare(world);
    const long before = bench::allocations.load();
    for (auto _ : state) d.scene->prepare(world);
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations.load() - before) /
                                         static_cast<double>(state.iterations());
    state.counters["objects"] = static_cast<double>(world.objects().size());
}
BENCHMARK(BM_ScenePrepare)->Unit(benchmark::kMicrosecond);

// The two halves apart: the 3D scene alone, and the HUD alone (ImGui's frame and its
// drawing).
void BM_SceneOnly(benchmark::State& state) { run(state, false, Drawing::kScene); }
BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMicrosecond);

void BM_WidgetsOnly(benchmark::State& state) { run(state, false, Drawing::kWidgets); }
BENCHMARK(BM_WidgetsOnly)->Unit(benchmark::kMicrosecond);

void BM_FrameWithSwap(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_FrameWithSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
