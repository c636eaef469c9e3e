// Test helpers: one world with the game data, the dispatcher, a pool and a floor, where
// players are built from the templates without a room; and a room of clients on the
// loopback service where every client sees every player.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_object_pooling.h"
#include "core/kx_update_manager.h"
#include "game/player_template.h"
#include "game/sim_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "player/kx_body_part.h"
#include "player/kx_body_part_manager.h"
#include "player/kx_player_health_manager.h"
#include "player/kx_player_settings.h"

namespace player_test {

class PlayerWorld : public ::testing::Test {
  protected:
    PlayerWorld() : world_(engine::WorldOptions::ForTest("player")), scope_(world_) {
        kx_GameData::Instance();
        game::RegisterPlayerTemplates();
        engine::GameObject& managers = engine::GameObject::Create(world_, "SceneManagers");
        managers.AddComponent<Korvo::Internal::kx_UpdateManager>();
        managers.AddComponent<kx_ObjectPooling>();
        engine::GameObject& floor = engine::GameObject::Create(world_, "Floor");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<physics::BoxCollider>().setSize({200, 1, 200});
    }
    engine::World& world() { return world_; }
    // A player as its owner's client has it: tagged "Player", its third-person body off.
    engine::GameObject* spawn(Team team = Team::Team1, engine::Vector3 at = {0, 1.0f, 0}) {
        const std::string name = team == Team::Team2 ? "PlayerTeam2" : "PlayerTeam1";
        engine::GameObject* go = world_.scenes().instantiate(name, at, {});
        if (!go) return nullptr;
        go->setTag("Player");
        if (auto* settings = go->GetComponent<kx_PlayerSettings>())
            for (auto& remoteOnly : settings->RemoteObjects)
                if (remoteOnly) remoteOnly->SetActive(false);
        return go;
    }
    static kx_PlayerHealthManager& health(engine::GameObject* player) {
        return *player->GetComponent<kx_PlayerHealthManager>();
    }
    bool logged(engine::LogLevel level, std::string_view text) {
        return world_.log().contains(level, text);
    }

  private:
    engine::World world_;
    engine::World::Scope scope_;
};

// Clients Ann, Bob, ... of one room on the loopback service, with the map built in each.
class PlayerRoom : public ::testing::Test {
  protected:
    explicit PlayerRoom(game::SimRoom::Options options = {})
        : room_(std::move(options), game::LocalConnection(services_)) {}

    game::SimRoom& room() { return room_; }
    // Adds and joins the clients.
    void join(std::initializer_list<const char*> nicks) {
        for (const char* nick : nicks) ASSERT_TRUE(room_.Join(room_.AddClient(nick))) << nick;
    }
    game::SimClient& client(const std::string& nick) { return *room_.find(nick); }
    // Spawns that client's player and waits until every client has its copy.
    engine::GameObject* spawn(const std::string& nick, Team team, engine::Vector3 at) {
        engine::GameObject* go = room_.Spawn(client(nick), team, at);
        EXPECT_TRUE(room_.StepUntil([&] { return copies(nick) == room_.clients().size(); }, 5.0f));
        return go;
    }
    std::size_t copies(const std::string& nick) {
        std::size_t n = 0;
        for (const auto& c : room_.clients()) n += c->copyOf(nick) ? 1 : 0;
        return n;
    }
    kx_PlayerHealthManager* healthOf(const std::string& viewer, const std::string& nick) {
        engine::GameObject* go = client(viewer).copyOf(nick);
        return go ? go->GetComponent<kx_PlayerHealthManager>() : nullptr;
    }

    connections::LocalServices services_;
    game::SimRoom room_;
};

// A duel of Ann (Team1), Bob (Team2) and Cid (Team1), and hits as a bullet would land them.
class HealthRoomBase : public PlayerRoom {
  protected:
    // Past every spawn's protection.
    static constexpr float kProtection = 5.5f;

    // `shooter` hits its copy of `victim` on that bone, as a bullet of its own would.
    void hit(const std::string& shooter, const std::string& victim, int damage,
             physics::HumanBone bone = physics::HumanBone::Spine) {
        game::SimClient& c = client(shooter);
        engine::World::Scope scope(c.world);
        engine::GameObject* copy = c.copyOf(victim);
        ASSERT_NE(copy, nullptr) << shooter << " has no copy of " << victim;
        kx_BodyPartManager* body = copy->GetComponentInChildren<kx_BodyPartManager>(true);
        ASSERT_NE(body, nullptr) << shooter << "'s copy of " << victim << " has no body";
        for (const BodyHitBox& box : body->HitBoxs) {
            if (box.Bone != bone) continue;
            DamageData e;
            e.Damage = damage;
            e.From = shooter;
            KorvoPlayer actor;
            actor.Name = shooter;
            actor.Team = kx_ExtensionsNet::GetPlayerTeam(c.client().localPlayer());
            e.KorvoActor = actor;
            box.collider->GetComponent<kx_BodyPart>()->ReceiveDamage(e);
            return;
        }
        FAIL() << "no hit box on " << physics::BoneName(bone);
    }
    // The health of `victim` on every client, in client order (-1: no copy).
    std::vector<float> healths(const std::string& victim) {
        std::vector<float> out;
        for (const auto& c : room().clients()) {
            engine::GameObject* copy = c->copyOf(victim);
            out.push_back(copy ? copy->GetComponent<kx_PlayerHealthManager>()->health : -1.0f);
        }
        return out;
    }
    bool allAt(const std::string& victim, float value) {
        for (float h : healths(victim))
            if (std::fabs(h - value) > 0.01f) return false;
        return true;
    }
    int kills(const std::string& nick) {
        game::SimClient& c = client(nick);
        engine::World::Scope scope(c.world);
        return kx_ExtensionsNet::GetKills(c.client().localPlayer());
    }
    void duel() {
        join({"Ann", "Bob", "Cid"});
        spawn("Ann", Team::Team1, {0, 1, 0});
        spawn("Bob", Team::Team2, {4, 1, 0});
        spawn("Cid", Team::Team1, {-4, 1, 0});
        room().StepFor(kProtection);
    }
};

}  // namespace player_test
