// A touch World for the touch controls' tests: a 1280x720 screen, the dispatcher, the game
// data, an event system fed by scripted fingers, and a touch HUD canvas with its helper and
// look pad. Controls are added by each test; the match and the local player are a small
// fake behind the touch links.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/kx_game_data.h"
#include "core/kx_update_manager.h"
#include "input/kx_touch_helper.h"
#include "input/kx_touch_pad.h"
#include "input/touch_links.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace touch_test {

// The match and the local player as a test sets them.
class FakeTouchGame : public engine::Behaviour, public ITouchGame {
  public:
    engine::Camera* camera = nullptr;
    std::vector<physics::Collider*> own;
    ITouchGunManager* guns = nullptr;
    bool oneTeam = false;
    Team localTeam = Team::Team1;
    std::map<const engine::GameObject*, Team> teams;

    engine::Camera* PlayerCamera() const override { return camera; }
    std::span<physics::Collider* const> OwnColliders() const override { return own; }
    ITouchGunManager* GunManager() const override { return guns; }
    bool IsOneTeamMode() const override { return oneTeam; }
    Team LocalTeam() const override { return localTeam; }
    std::optional<Team> TeamOf(const engine::GameObject& root) const override {
        auto it = teams.find(&root);
        if (it == teams.end()) return std::nullopt;
        return it->second;
    }
    void Awake() override { input::Links().game.set(this, this); }
};

class TouchWorld : public ::testing::Test {
  protected:
    TouchWorld() : world_(options()), scope_(world_) {
        engine::ui::Screen::of(world_) = {1280, 720};
        engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
        kx_GameData::Instance();
        canvas_ = &engine::ui::CreateCanvas(world_, "TouchHUD", 10);
        helper = &canvas_->AddComponent<kx_TouchHelper>();
        pad = &canvas_->AddComponent<kx_TouchPad>();
        game = &engine::GameObject::Create("Game").AddComponent<FakeTouchGame>();
        engine::ui::EventSystem::of(world_);  // fingers become pointer events from here on
        warningsBefore_ = world_.log().count(engine::LogLevel::Warning);
    }
    static engine::WorldOptions options() {
        engine::WorldOptions o = engine::WorldOptions::ForTest("touch");
        o.touch = true;
        return o;
    }

    engine::World& world() { return world_; }
    engine::GameObject& canvas() { return *canvas_; }
    engine::ScriptedInput& fingers() { return engine::Input::of(world_).scripted(); }
    void step(int frames = 1) { world_.stepFrames(frames); }
    void down(int id, engine::Vector2 at) {
        fingers().touchBegin(id, at);
        step();
    }
    void move(int id, engine::Vector2 to) {
        fingers().touchMove(id, to);
        step();
    }
    void up(int id) {
        fingers().touchEnd(id);
        step();
    }
    void cancel(int id) {
        fingers().touchCancel(id);
        step();
    }
    // The touch HUD shown, as at the local player's spawn.
    void show() { helper->SetCanvasShown(true); }

    // An image element on the HUD, its rectangle placed from the screen's centre.
    template <class T = engine::ui::Image>
    T& element(const char* name, engine::Vector2 at, engine::Vector2 size) {
        T& e = engine::ui::CreateWidget<T>(*canvas_, name);
        e.gameObject().template GetComponent<engine::ui::RectTransform>()->place(at, size);
        return e;
    }
    bool warned(std::string_view text) {
        return world_.log().contains(engine::LogLevel::Warning, text);
    }
    // Warnings since the fixture was set up (loading the game data warns once).
    std::size_t warnings() {
        return world_.log().count(engine::LogLevel::Warning) - warningsBefore_;
    }

    kx_TouchHelper* helper = nullptr;
    kx_TouchPad* pad = nullptr;
    FakeTouchGame* game = nullptr;

  private:
    engine::World world_;
    engine::World::Scope scope_;
    engine::GameObject* canvas_ = nullptr;
    std::size_t warningsBefore_ = 0;
};

}  // namespace touch_test
