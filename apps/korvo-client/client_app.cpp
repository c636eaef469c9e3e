// The loop and what it owns: the window and its GL context, ImGui, the World, the drawers,
// the script and the screenshots.
#include "apps/korvo-client/client_app.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "apps/korvo-client/client_input.h"
#include "apps/korvo-client/client_script.h"
#include "apps/korvo-client/client_world.h"
#include "apps/korvo-client/msaa_target.h"
#include "apps/korvo-client/rich_text_drawer.h"
#include "apps/korvo-client/scene_drawer.h"
#include "apps/korvo-client/scene_dump.h"
#include "apps/korvo-client/screenshot.h"
#include "apps/korvo-client/widget_drawer.h"
#include "core/kx_runtime_settings_profile.h"
#include "platform/engine/camera.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/ui_tree.h"

namespace client {

namespace {

// Runs the client from start-up to exit: reads the optional script, opens a window with an OpenGL
// 3.3 core context and ImGui, then loops until something asks to quit. Each full pass polls
// events, steps the script and then the world, lays out the widgets, draws the scene with the
// widgets on top, takes pending screenshots and swaps buffers. Set-up failures return 2, a failed
// script returns 1 and a normal end returns 0.
int noDisplay(const std::string& what) {
    std::fprintf(stderr, "korvo-client: %s\n", what.c_str());
    return 2;
}

// The window, its GL context and ImGui, torn down in reverse.
struct Window {
    // Filled in step by step during start-up; the destructor checks each member, so RunClient can
    // return early at any stage.
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imgui = false;
    ~Window() {
        // The ImGui backend frees GL objects, so it has to go while the context still exists.
        if (imgui) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext();
        }
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// Applies the engine's cursor state: locked means relative mouse mode and no pointer.
class CursorState {
  public:
    ~CursorState() {
        if (custom_) SDL_FreeCursor(custom_);
    }
    // Compares with the state applied last and calls SDL just on a change. The members start as
    // SDL does, with a visible pointer that is not in relative mode.
    void apply(engine::World& world) {
        const bool locked = engine::Cursor::lockState(world) == engine::CursorLockMode::Locked;
        const bool visible = engine::Cursor::visible(world) && !locked;
        if (locked != locked_) SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
        if (visible != visible_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        locked_ = locked;
        visible_ = visible;
        // Cursor::icon() takes no World argument, unlike the calls above, so the world has to be
        // made current for it.
        engine::World::Scope scope(world);
        // A custom picture (a point pick) shows as the cross-hair; there are no sprites here.
        const bool wantsCustom = !engine::Cursor::icon().empty();
        if (wantsCustom != customShown_) {
            // The cross-hair is created at first need and kept for later picks; if SDL can't make
            // it, the default pointer is set instead.
            if (wantsCustom && !custom_)
                custom_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
            SDL_SetCursor(wantsCustom && custom_ ? custom_ : SDL_GetDefaultCursor());
            customShown_ = wantsCustom;
        }
    }
    bool locked() const { return locked_; }

  private:
    bool locked_ = false, visible_ = true, customShown_ = false;
    SDL_Cursor* custom_ = nullptr;
};

}  // namespace

int RunClient(const ClientOptions& options) {
    // The script is parsed before SDL starts, so a bad path or a bad line is reported even without
    // a display.
    std::vector<ScriptLine> script;
    if (!options.script.empty()) {
        std::ifstream in(options.script);
        if (!in) {
            std::fprintf(stderr, "korvo-client: cannot read the script %s\n",
                         options.script.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto parsed = ParseScript(text.str(), error);
        if (!parsed) {
            std::fprintf(stderr, "korvo-client: %s: %s\n", options.script.c_str(), error.c_str());
            return 2;
        }
        script = std::move(*parsed);
    }

    // Locals are destroyed in reverse order, so what is declared after this, such as the cursor,
    // is gone before the context and SDL shut down.
    Window w;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return noDisplay(std::string("no display: SDL cannot start its video (") + SDL_GetError() +
                         "); set DISPLAY, or run it under xvfb-run");
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow("Korvo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.width, options.height, flags);
    if (!w.window)
        return noDisplay(std::string("no window: ") + SDL_GetError() +
                         " (an OpenGL-capable display is needed)");
    w.gl = SDL_GL_CreateContext(w.window);
    if (!w.gl) return noDisplay(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    // epoxy reports major * 10 + minor, so 3.3 is 33 and 21 is printed as "2.1". The call needs a
    // current context, which SDL_GL_CreateContext has just provided.
    if (epoxy_gl_version() < 33)
        return noDisplay("no OpenGL 3.3 core context: the driver offers OpenGL " +
                         std::to_string(epoxy_gl_version() / 10) + "." +
                         std::to_string(epoxy_gl_version() % 10));
    SDL_GL_SetSwapInterval(1);
    std::fprintf(stderr, "korvo-client: OpenGL %s on %s\n",
                 reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    w.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // layout comes from the game, never from a settings file
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    io.FontGlobalScale = 18.0f / 32.0f;  // ImGui's own widgets; rich text sets its sizes
    const Fonts fonts = LoadFonts(KORVO_CLIENT_FONT_DIR);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    SceneDrawer scene;
    MsaaTarget msaa;
    if (!scene.ready()) return noDisplay("the scene shader cannot be made: " + scene.error());
    RichTextDrawer text(fonts);
    WidgetDrawer widgets(text);

    std::unique_ptr<engine::World> world = MakeClientWorld(options);
    // Shared with the world's Input: this function feeds it SDL events and the script runner holds
    // a reference to it.
    auto input = std::make_shared<ClientInput>(options.touch);
    engine::Input::of(*world).setDevice(input);
    // Presses over what ImGui lays out go to ImGui alone; the rest reach the event system.
    engine::ui::EventSystem::of(*world).acceptsPress = [&](int, engine::Vector2 at) {
        // ImGui updates this flag in NewFrame, which comes after world->step(), so a press handled
        // during the step is judged by the previous pass.
        if (io.WantCaptureMouse) return false;
        engine::GameObject* hit = engine::ui::EventSystem::of(*world).Raycast(at);
        return !hit || !WidgetDrawer::laidOutInWindows(*hit);
    };

    int width = options.width, height = options.height;
    // Names queued by the script; the files are written later in the pass, once the frame is
    // drawn.
    std::vector<std::string> pendingShots;
    bool quit = false;
    ScriptRunner runner(
        std::move(script), *input,
        {[&](const std::string& path, float& x, float& y) {
             // Gives a point just for a widget that is active, has a size and has its centre
             // inside the window. One outside is asked to scroll into view, and the answer is
             // still false for this call.
             engine::GameObject* go = engine::ui::FindWidget(*world, path);
             if (!go || !go->activeInHierarchy()) return false;
             const engine::ui::Rect r = widgets.screenRectOf(*go);
             if (r.size.x <= 0 || r.size.y <= 0) return false;
             if (r.center().y < 0 || r.center().y > static_cast<float>(height) ||
                 r.center().x < 0 || r.center().x > static_cast<float>(width)) {
                 widgets.scrollIntoView(*go);
                 return false;
             }
             x = r.center().x;
             // UI rectangles count y from the bottom and the pointer from the top: in a window 720
             // high, a centre at 200 becomes 520.
             y = static_cast<float>(height) - r.center().y;
             return true;
         },
         [&](const std::string& name) { pendingShots.push_back(name); }, [&] { quit = true; }});
    const bool scripted = !options.script.empty();

    CursorState cursor;
    auto last = std::chrono::steady_clock::now();
    while (!quit) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) quit = true;
            input->handle(e);
        }
        // Asked on each pass because the window can be resized, and in pixels, which differ from
        // window units on a high-DPI display.
        SDL_GL_GetDrawableSize(w.window, &width, &height);
        input->setWindowSize(width, height);
        engine::ui::Screen::of(*world) = {static_cast<float>(width), static_cast<float>(height)};
        // The lambda keeps the world current just while the cameras are listed. Their size is set
        // before the step, so game code that reads it there gets this frame's figures.
        for (engine::Camera* c : [&] {
                 engine::World::Scope scope(*world);
                 return engine::Camera::allCameras();
             }()) {
            c->pixelWidth = width;
            c->pixelHeight = height;
        }

        const double now = world->time().unscaledTime;
        // The script goes first, so what it does is in place when the world steps. A failure
        // leaves the loop without drawing this frame.
        runner.step(*world, now);
        if (runner.failed()) break;
        world->step();
        if (world->isQuitting) quit = true;
        cursor.apply(*world);

        // The UI frame: ImGui reads the same pointer the game does.
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        // ImGui needs a delta time above zero, so a step of zero is raised to 0.0001 seconds.
        io.DeltaTime = std::max(1e-4f, world->time().unscaledDeltaTime);
        // -FLT_MAX tells ImGui there is no mouse. With the buttons reported as released too, a
        // locked cursor can neither hover over nor click a widget.
        io.MousePos =
            cursor.locked() ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(input->mouseX(), input->mouseY());
        for (int b = 0; b < 3; ++b) io.MouseDown[b] = input->buttonHeld(b) && !cursor.locked();
        io.MouseWheel = input->takeWheel();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        {
            engine::World::Scope scope(*world);
            widgets.draw(*world, static_cast<float>(width), static_cast<float>(height));
        }
        ImGui::Render();
        input->setUiCapture(io.WantCaptureMouse, false);
        input->endFrame();

        {
            // The scene at the game's anti-aliasing setting; the widgets on top, unsampled.
            engine::World::Scope scope(*world);
            msaa.begin(width, height,
                       Korvo::Runtime::Settings::kx_RuntimeSettingsProfile::Applied().antiAliasing);
            scene.draw(*world, width, height);
            msaa.resolve();
        }
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // The shots are taken before the swap, because the back buffer's contents are undefined
        // after it.
        for (const std::string& name : pendingShots) {
            std::string error;
            const std::string base = options.shotsDir + "/" + name;
            if (!WriteBackBufferPng(base + ".png", width, height, error))
                std::fprintf(stderr, "korvo-client: %s\n", error.c_str());
            if (options.dumpWidgets) {
                engine::World::Scope scope(*world);  // widgets read per-World state
                std::ofstream json(base + ".json");
                json << widgets.dump(*world).dump(1) << "\n";
                std::ofstream sceneJson(base + ".scene.json");
                sceneJson << DumpScene(scene, width, height, msaa.depthSource()).dump(1) << "\n";
            }
            std::printf("shot %s (%s)\n", name.c_str(), world->scenes().activeSceneName().c_str());
            // Flushed at once, so a program reading the output through a pipe learns of each shot
            // as it is made.
            std::fflush(stdout);
        }
        pendingShots.clear();
        SDL_GL_SwapWindow(w.window);

        // The game's frame cap; vsync paces the rest. Fixed-length frames never run ahead
        // of the wall clock: the servers' timers and the network run on it.
        const int cap = world->targetFrameRate;
        // A fixed step sets the frame length and overrides the cap: 0.02 gives 20000 microseconds.
        // Otherwise a cap of 60 gives 16666, and no cap or a scripted run gives 0, which skips the
        // sleep.
        const auto frame =
            options.fixedDt > 0.0f
                ? std::chrono::microseconds(static_cast<long>(options.fixedDt * 1e6f))
                : std::chrono::microseconds(cap > 0 && !scripted ? 1000000 / cap : 0);
        if (frame.count() > 0) {
            // last was taken after the previous sleep, so spent covers the whole pass, the wait in
            // the swap included, and just the remainder is slept.
            const auto spent = std::chrono::steady_clock::now() - last;
            if (spent < frame) std::this_thread::sleep_for(frame - spent);
        }
        last = std::chrono::steady_clock::now();
        // Measured in the world's unscaled time, not in process time; zero or less turns the limit
        // off.
        if (options.exitAfter > 0 && world->time().unscaledTime >= options.exitAfter) quit = true;
        if (scripted && runner.finished() && options.exitAfter <= 0) {
            // A script that ends without quitting leaves the window to the person.
        }
    }
    // The world goes first, while the input, the drawers and the GL context still exist; its
    // acceptsPress callback also refers to locals of this function.
    world.reset();
    if (runner.failed()) {
        std::fprintf(stderr, "korvo-client: %s\n", runner.failure().c_str());
        return 1;
    }
    return 0;
}

}  // namespace client
