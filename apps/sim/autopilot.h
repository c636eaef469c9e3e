// The autopilot of a simulated player in the map: it knows only what its own World shows
// that player (the actors it can see from its camera, its HUD, the flags on the map, the
// navigation mesh for its own route) and plays through the input device alone: movement
// keys, mouse motion to turn and aim, the fire and reload keys, and the HUD's buttons
// where the game asks for a press (a team to join after a round). One per client, told
// once a frame what it sees and what to press next.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/input.h"
#include "platform/engine/math.h"
#include "platform/nav/nav_mesh.h"

namespace engine {
class World;
}

namespace sim::match {

class Autopilot {
  public:
    struct Tuning {
        float reactionSeconds = 0.35f;  // from first sight to the first shot
        float sightRange = 70.0f;       // metres
        float fieldOfView = 120.0f;     // degrees, seen without turning
        float turnGain = 0.3f;          // share of the aim error taken out per frame
        float maxTurnPerFrame = 25.0f;  // degrees
        float aimErrorMetres = 0.25f;   // a hand's wobble at the target
    };

    Autopilot(engine::World& world, std::uint64_t seed);
    Autopilot(engine::World& world, std::uint64_t seed, Tuning tuning);

    // Reads the world as its player sees it after a frame and queues the input of the next.
    void Frame();
    // Lets every key go (the player stops; a script or a menu takes over).
    void Release();

    // What it did, for the run's report.
    long shotsWanted() const { return fireFrames_; }

  private:
    struct Seen {
        std::string name;
        engine::Vector3 aim;
        float distance = 0.0f;
    };
    struct Sighting {
        double checkAt = 0.0;
        bool visible = false;
    };
    void hold(engine::KeyCode key, bool down);
    bool findTarget(engine::Vector3 eye, engine::Vector3 forward, Seen& out);
    void turnTowards(engine::Vector3 eye, engine::Vector3 point, float& errorDegrees);
    void walkTo(engine::Vector3 from, engine::Vector3 goal);
    engine::Vector3 pickGoal(engine::Vector3 from);
    bool flagGoal(engine::Vector3& goal);
    void pressHudJoinButton();
    void reloadWhenEmpty();

    engine::World& world_;
    Tuning tuning_;
    std::mt19937_64 rng_;
    std::set<int> held_;
    // The mouse motion of the last frames, in degrees (the look applies it averaged).
    std::array<float, 4> turned_{}, pitched_{};
    std::map<std::string, Sighting> sightings_;
    std::vector<engine::Vector3> patrol_;
    // The route.
    nav::NavMeshPath path_;
    std::size_t corner_ = 0;
    engine::Vector3 goal_{};
    bool hasGoal_ = false;
    double repathAt_ = 0.0;
    // Stuck: where it stood when it last moved on.
    engine::Vector3 lastMoved_{};
    double lastMovedAt_ = 0.0;
    double unstickUntil_ = 0.0;
    // The fight.
    std::string target_;
    double targetSince_ = 0.0;
    engine::Vector3 lastSeenAt_{};
    double lastSeenTime_ = -100.0;
    engine::Vector2 wobble_{};
    double strafeFlipAt_ = 0.0;
    bool strafeLeft_ = false;
    int fireFrame_ = 0;
    long fireFrames_ = 0;
    double nextJoinPress_ = 0.0;
};

}  // namespace sim::match
