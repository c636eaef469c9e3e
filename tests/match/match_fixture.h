// Match test fixtures: clients as worlds on one loopback room service (or korvo-roomd over
// ENet), each entering a small map scene with the match's objects placed as the game's
// map hooks place them, the test player template, and stepping on one shared clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/kx_game_data.h"
#include "match/kx_game_manager.h"
#include "platform/engine/world.h"
#include "platform/net/client.h"
#include "platform/net/loopback_transport.h"

namespace match_test {

// How a peer reaches the room service.
struct Transport {
    virtual ~Transport() = default;
    virtual net::ClientSettings settings(const std::string& nick) = 0;
    virtual net::Client::LinkFactory links() = 0;
    // Lets `ms` of service time pass (the loopback clock, or real time).
    virtual void advance(int ms) = 0;
};

struct LoopbackTransport final : Transport {
    net::LoopbackService service;
    net::ClientSettings settings(const std::string& nick) override;
    net::Client::LinkFactory links() override;
    void advance(int ms) override { service.network().advance(static_cast<std::uint64_t>(ms)); }
};

// One client: a world with the facade, a connection and, once in the room, the map scene.
class Peer {
  public:
    Peer(Transport& transport, const std::string& nick, std::uint64_t seed);
    ~Peer();

    engine::World& world() { return *world_; }
    net::Client& client();
    const std::string& nick() const { return nick_; }
    kx_GameData& data();
    // Builds the small map: spawn points of both teams and for all, a room camera, and the
    // match's objects. Call once in the room.
    void EnterMap();
    kx_GameManager& manager();
    bool logged(std::string_view fragment) const { return world_->log().contains(fragment); }
    // Runs `fn` with this world current.
    template <class F>
    decltype(auto) in(F&& fn) {
        engine::World::Scope scope(*world_);
        return fn();
    }

  private:
    std::string nick_;
    std::unique_ptr<engine::World> world_;
};

// Several peers on one transport, stepped together.
class MatchRoomTest : public ::testing::Test {
  protected:
    explicit MatchRoomTest(std::unique_ptr<Transport> transport = nullptr);
    ~MatchRoomTest() override;

    // Adds peers, connects them and puts them in one room with these properties; the
    // first is the master. Each then enters the map unless told not to.
    void StartRoom(const std::vector<std::string>& nicks, const net::NetTable& roomProps,
                   bool enterMap = true, std::uint8_t maxPlayers = 16);
    // One more peer joins the running room (and enters the map).
    Peer& Join(const std::string& nick, bool enterMap = true);
    // Before EnterMap: adjust each peer's game data.
    std::function<void(kx_GameData&)> configure;

    // One frame of `frameMs` on every peer (frame lengths per peer when given).
    void Step(int frames = 1);
    void StepSeconds(float seconds);
    bool Until(const std::function<bool()>& done, float maxSeconds = 10.0f);
    Peer& peer(std::size_t i) { return *peers_[i]; }
    std::size_t size() const { return peers_.size(); }

    // Each peer spawns in its team; returns when every client sees every player.
    void SpawnAll(const std::vector<Team>& teams);
    // The shooter's client hits its copy of the victim with a deadly hit.
    void Kill(std::size_t shooter, std::size_t victim, bool headshot = false, int gunId = 0);
    // Runs `fn` with peer i's world current.
    template <class F>
    decltype(auto) in(std::size_t i, F&& fn) {
        return peer(i).in(std::forward<F>(fn));
    }

    int frameMs = 16;
    std::vector<int> frameMsPerPeer;  // empty: every peer at frameMs
    std::unique_ptr<Transport> transport_;
    std::vector<std::unique_ptr<Peer>> peers_;

  private:
    void connect(Peer& p);
    std::uint64_t seed_ = 11;
    std::string roomName_ = "match-room";
    std::vector<int> debt_;  // ms each peer lags the service clock
};

// Room properties of a match as the room creation writes them.
net::NetTable MatchRoomProps(const std::string& mode, int goal = 3, int seconds = 120,
                             RoundStyle style = RoundStyle::OneMacht, bool autoTeam = false);

}  // namespace match_test
