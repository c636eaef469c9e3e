// The autopilot: seeing, choosing a target, turning with the mouse, walking the route.
//
// [SECTION] input
// [SECTION] seeing and aiming
// [SECTION] the route
// [SECTION] the frame
#include "apps/sim/autopilot.h"

#include <algorithm>
#include <cmath>

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "match/kx_capture_of_flag.h"
#include "match/kx_flag_point.h"
#include "match/kx_game_manager.h"
#include "match/kx_match_time_manager.h"
#include "match/kx_spawn_point.h"
#include "periphery/kx_ui_references.h"
#include "periphery/kx_weapon_hud.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "player/kx_first_person_controller.h"
#include "player/kx_player_references.h"

namespace sim::match {

namespace {

using engine::KeyCode;
using engine::Vector3;

// What the input device turns into degrees: "Mouse X" is a tenth of the pixels moved, and
// the look multiplies it by its sensitivity.
constexpr float kMouseAxisScale = 0.1f;
// Frames the look averages its input over (its smoothing window).
constexpr int kSmoothingFrames = 4;
constexpr float kCornerReached = 0.8f;    // metres
constexpr double kRepathEvery = 2.5;      // seconds
constexpr double kStuckAfter = 1.5;       // seconds without a metre walked
constexpr double kVisibilityEvery = 0.2;  // seconds between sight checks of one actor

// Degrees clockwise from +z as seen from above: a direction along +x gives 90, one along -x gives
// -90. Height plays no part.
float yawOf(Vector3 d) { return engine::Mathf::Rad2Deg * std::atan2(d.x, d.z); }
// Degrees above the horizon, negative below it. Dividing by the flat length is left to atan2, so a
// direction straight up gives 90 and not a division by zero.
float pitchOf(Vector3 d) {
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    return engine::Mathf::Rad2Deg * std::atan2(d.y, flat);
}

// The only layers that can block a sight line; whatever lies on another layer is looked through.
const physics::LayerMask kLevel =
    physics::LayerMask::only(physics::kDefaultLayer).with(physics::kLevelLayer);

}  // namespace

Autopilot::Autopilot(engine::World& world, std::uint64_t seed) : Autopilot(world, seed, Tuning{}) {}

Autopilot::Autopilot(engine::World& world, std::uint64_t seed, Tuning tuning)
    : world_(world), tuning_(tuning), rng_(seed) {}

// [SECTION] input

void Autopilot::hold(KeyCode key, bool down) {
    // Sends a key event only when the state changes, with held_ as the record of what is down.
    // Callers can therefore state the wanted position of a key each frame without repeating
    // presses. Pressing a key past this method would leave held_ wrong and the key could stick.
    const int code = static_cast<int>(key);
    const bool held = held_.count(code) > 0;
    if (held == down) return;
    engine::ScriptedInput& input = engine::Input::of(world_).scripted();
    if (down) {
        input.keyDown(key);
        held_.insert(code);
    } else {
        input.keyUp(key);
        held_.erase(code);
    }
}

// The list has to contain each key that hold() is asked to press elsewhere in this class, or that
// key would stay down after the player stops. Keys that are already up cost nothing here.
void Autopilot::Release() {
    for (KeyCode k : {KeyCode::W, KeyCode::A, KeyCode::S, KeyCode::D, KeyCode::Mouse0,
                      KeyCode::LeftShift, KeyCode::Space, KeyCode::R})
        hold(k, false);
    turned_.fill(0.0f);
}

// [SECTION] seeing and aiming

bool Autopilot::findTarget(Vector3 eye, Vector3 forward, Seen& out) {
    // Picks the lowest-ranked visible opponent, the rank being distance with a bonus for the
    // current target. When it returns false, out is left as it was.
    kx_GameManager* m = kx_GameManager::Instance();
    if (!m) return false;
    const double now = engine::Time::time();
    const bool everyone = m->isOneTeamMode();
    const float halfView = tuning_.fieldOfView * 0.5f;
    bool found = false;
    // Starting at the sight range means a candidate must rank strictly below it to be taken at
    // all.
    float best = tuning_.sightRange;
    for (const KorvoPlayer& actor : m->OthersActorsInScene) {
        if (!actor.isAlive || (!everyone && actor.Team == m->LocalPlayerTeam)) continue;
        engine::Transform* body = actor.Actor.get();
        if (!body) continue;
        engine::Transform* aimAt = actor.AimPosition.get();
        const Vector3 point = aimAt ? aimAt->position() : body->position() + Vector3{0, 1.2f, 0};
        const Vector3 to = point - eye;
        const float distance = to.magnitude();
        if (distance < 0.5f || distance > tuning_.sightRange) continue;
        // The current target is known by name and skips the view check below, so it is not lost
        // when a turn or a strafe swings it out of the field of view. For the others, 120 degrees
        // of view allow 60 to either side.
        const bool current = actor.Name == target_;
        if (!current && Vector3::Angle(forward, to) > halfView) continue;
        // A sight line costs a ray: the current target each frame, the others a few times
        // a second, as a player glances around.
        Sighting& s = sightings_[actor.Name];
        // A fresh entry has checkAt 0, so an actor met for the first time is checked at once.
        // Between checks the last answer stands and can be up to 0.2 s old.
        if (current || now >= s.checkAt) {
            s.checkAt = now + kVisibilityEvery;
            // Linecast reports a hit, so visible is its negation. Trigger volumes do not block the
            // view.
            s.visible = !physics::Physics::Linecast(eye, point, kLevel,
                                                    physics::QueryTriggerInteraction::Ignore);
        }
        if (!s.visible) continue;
        // The current target keeps the eye unless another is much closer.
        const float rank = current ? distance * 0.6f : distance;
        // With the current target at 50 m its rank is 30, so another actor takes over only when
        // nearer than 30 m. This stops the aim from flipping between two opponents at similar
        // distances. The distance handed out is the real one, not the rank.
        if (rank < best) {
            best = rank;
            out = {actor.Name, point, distance};
            found = true;
        }
    }
    return found;
}

// One step of a control loop: measures the angle left to the point, subtracts the motion still on
// its way, and sends a share of the rest as mouse pixels. Without a camera it returns with
// errorDegrees untouched, and the callers' starting value of 0 then reads as being on target.
void Autopilot::turnTowards(Vector3 eye, Vector3 point, float& errorDegrees) {
    kx_GameManager* m = kx_GameManager::Instance();
    auto* refs =
        m && m->LocalPlayer ? m->LocalPlayer->GetComponent<kx_PlayerReferences>() : nullptr;
    engine::Camera* camera = refs ? refs->playerCamera.get() : nullptr;
    if (!camera) return;
    const Vector3 looking = camera->transform().forward();
    const Vector3 wanted = point - eye;
    // DeltaAngle takes the short way round, so going from 170 to -170 degrees is a turn of 20 and
    // not of -340.
    const float dYaw = engine::Mathf::DeltaAngle(yawOf(looking), yawOf(wanted));
    const float dPitch = pitchOf(wanted) - pitchOf(looking);
    errorDegrees = std::sqrt(dYaw * dYaw + dPitch * dPitch);
    // What the look still has to apply of the motion already sent (it averages its input).
    float pendingYaw = 0.0f, pendingPitch = 0.0f;
    // Motion sent last frame has had one of its four quarters applied, so three quarters are
    // pending; older entries have 2/4 and 1/4 left. Of 8 degrees sent last frame, 6 are still to
    // come. Ignoring them would make the aim overshoot and swing.
    for (int k = 0; k < kSmoothingFrames - 1; ++k) {
        const float share = static_cast<float>(kSmoothingFrames - 1 - k) / kSmoothingFrames;
        pendingYaw += turned_[static_cast<std::size_t>(k)] * share;
        pendingPitch += pitched_[static_cast<std::size_t>(k)] * share;
    }
    // Only a quarter of what is sent shows in the first frame, hence the factor of
    // kSmoothingFrames. With 10 degrees to go, nothing pending and a gain of 0.3, 12 are sent and
    // 3 appear at once. The next frame sees 7 left and 9 pending, and sends -2.4 to brake.
    const float yaw = std::clamp((dYaw - pendingYaw) * tuning_.turnGain * kSmoothingFrames,
                                 -tuning_.maxTurnPerFrame, tuning_.maxTurnPerFrame);
    const float pitch = std::clamp((dPitch - pendingPitch) * tuning_.turnGain * kSmoothingFrames,
                                   -tuning_.maxTurnPerFrame, tuning_.maxTurnPerFrame);
    // Shifts from the oldest end, so no entry is overwritten before it has been copied. Slot 0
    // then takes this frame's motion, after clamping, because that is what the look will really
    // receive.
    for (std::size_t k = turned_.size() - 1; k > 0; --k) {
        turned_[k] = turned_[k - 1];
        pitched_[k] = pitched_[k - 1];
    }
    turned_[0] = yaw;
    pitched_[0] = pitch;
    float sensitivity = 3.0f;
    if (refs && refs->firstPersonController)
        sensitivity = std::max(0.1f, refs->firstPersonController->mouseLook.CurrentSensitivity);
    // Degrees per pixel: a sensitivity of 3 gives 0.3, so a turn of 12 degrees is sent as 40
    // pixels. The floor of 0.1 on the sensitivity keeps the division below finite.
    const float perPixel = sensitivity * kMouseAxisScale;
    engine::Input::of(world_).scripted().mouseMove({yaw / perPixel, pitch / perPixel});
}

// [SECTION] the route

bool Autopilot::flagGoal(Vector3& goal) {
    // Returns false when there is no flag errand for this player: no flag mode, a flag missing, or
    // their flag carried by someone else. pickGoal then falls back to its other goals.
    const kx_CaptureOfFlag* mode = kx_CaptureOfFlag::Instance();
    kx_GameManager* m = kx_GameManager::Instance();
    if (!mode || !m) return false;
    const Team own = m->LocalPlayerTeam;
    kx_FlagPoint* mine = (own == Team::Team1 ? mode->Team1Flag : mode->Team2Flag).get();
    kx_FlagPoint* theirs = (own == Team::Team1 ? mode->Team2Flag : mode->Team1Flag).get();
    if (!mine || !theirs) return false;
    const net::ActorNumber me =
        kx_NexoNetwork::LocalPlayer() ? kx_NexoNetwork::LocalPlayer()->actorNumber : net::kNoActor;
    // Has to come before the isCarried test, which cannot tell this player from another carrier.
    if (theirs->CarrierActor() == me) {
        goal = mine->m_HomePosition;  // home with their flag
        return true;
    }
    if (!theirs->isCarried()) {
        goal = theirs->transform().position();
        return true;
    }
    return false;
}

// Goals in order of preference: the flag errand, the place an opponent was seen in the last 8
// seconds, then a random spawn point. lastSeenTime_ starts at -100, so a match beginning at time 0
// does not send the player to a sighting that never happened.
Vector3 Autopilot::pickGoal(Vector3 from) {
    Vector3 goal;
    if (flagGoal(goal)) return goal;
    if (engine::Time::time() - lastSeenTime_ < 8.0) return lastSeenAt_;
    if (patrol_.empty())
        for (kx_SpawnPoint* p : engine::FindObjectsOfType<kx_SpawnPoint>())
            patrol_.push_back(p->transform().position());
    // The spawn points are collected once and kept; while none are found, the search repeats and
    // the player's own position serves as the goal.
    if (patrol_.empty()) return from;
    // Somewhere else on the map, away from where it stands.
    for (int tries = 0; tries < 4; ++tries) {
        // If four draws all land within 10 m, the last one is used anyway, so the loop cannot hang
        // on a small map.
        goal = patrol_[rng_() % patrol_.size()];
        if ((goal - from).magnitude() > 10.0f) break;
    }
    return goal;
}

void Autopilot::walkTo(Vector3 from, Vector3 goal) {
    const double now = engine::Time::time();
    const nav::NavMesh* mesh = nav::NavWorld::Of(world_).mesh();
    // Plans a new route when the timer runs out or the corners are used up. Frame sets repathAt_
    // to 0 with a new goal to force this on the same frame. Without a mesh no route is made.
    if (mesh && (now >= repathAt_ || corner_ >= path_.corners.size() ||
                 (goal - goal_).magnitude() > 3.0f)) {
        repathAt_ = now + kRepathEvery;
        goal_ = goal;
        // Corner 0 is taken as the starting point, which is why a route needs at least two corners
        // to be of use.
        corner_ = 1;
        // A failed plan empties the route, so the check for the last corner below stops the player
        // and the next frame picks another goal.
        if (!mesh->CalculatePath(from, goal, path_) || path_.corners.size() < 2) {
            path_.clear();
            hasGoal_ = false;
        }
    }
    // Distance is measured on the flat, so a corner on a slope or a stair still counts as reached.
    // Several close corners can be passed in one frame.
    while (corner_ < path_.corners.size()) {
        Vector3 d = path_.corners[corner_] - from;
        d.y = 0;
        if (d.magnitude() > kCornerReached) break;
        ++corner_;
    }
    if (corner_ >= path_.corners.size()) {
        hasGoal_ = false;  // there: the next frame picks another goal
        hold(KeyCode::W, false);
        return;
    }
    Vector3 next = path_.corners[corner_];
    // The same 1.5 m is added to the eye point below, so the wanted pitch is 0 and the view
    // returns to level after a fight.
    next.y = from.y + 1.5f;  // level sight along the route
    float error = 0.0f;
    turnTowards(from + Vector3{0, 1.5f, 0}, next, error);
    // Beyond 50 degrees the player turns on the spot, below that it walks, and it runs only within
    // 15, so it does not run wide at corners.
    hold(KeyCode::W, error < 50.0f);
    hold(KeyCode::LeftShift, error < 15.0f);
}

void Autopilot::pressHudJoinButton() {
    // After a round, or before the first spawn without a team: the scoreboard offers a
    // team to join; a player presses one.
    const double now = engine::Time::time();
    if (now < nextJoinPress_) return;
    // Set before the checks below, so the search through all buttons also runs at most once a
    // second.
    nextJoinPress_ = now + 1.0;
    kx_UIReferences* hud = kx_UIReferences::Instance();
    if (!hud || hud->inTeam) return;
    std::vector<engine::ui::Button*> offered;
    for (engine::ui::Button* b : engine::FindObjectsOfType<engine::ui::Button>())
        if (b->gameObject().name() == "Join" && b->gameObject().activeInHierarchy() &&
            b->IsInteractable())
            offered.push_back(b);
    if (offered.empty()) return;
    // Sorting by path makes the seeded draw independent of the order in which the buttons were
    // found.
    std::sort(offered.begin(), offered.end(), [](auto* a, auto* b) {
        return engine::ui::WidgetPath(a->gameObject()) < engine::ui::WidgetPath(b->gameObject());
    });
    offered[rng_() % offered.size()]->Press();
}

void Autopilot::reloadWhenEmpty() {
    const kx_WeaponHUD* hud = kx_WeaponHUD::Instance();
    if (!hud) return;
    const std::string& ammo = hud->ammoText();
    // The text is rounds loaded, a slash, rounds in reserve. "0/90" is empty, "10/90" does not
    // begin with "0/", and "0/0" leaves nothing to reload with.
    const bool empty = ammo.rfind("0/", 0) == 0 && ammo != "0/0";
    // Presses R on one frame and lets it go on the next for as long as the weapon reads empty, so
    // a press that had no effect is followed by another.
    hold(KeyCode::R, empty && !held_.count(static_cast<int>(KeyCode::R)));
}

// [SECTION] the frame

void Autopilot::Frame() {
    // Makes this client's world current, which the Instance lookups and the clock below depend on.
    engine::World::Scope scope(world_);
    kx_GameManager* m = kx_GameManager::Instance();
    engine::GameObject* me = m ? m->LocalPlayer.get() : nullptr;
    const kx_MatchTimeManager* clock = kx_MatchTimeManager::Instance();
    // Forgetting the target here means a respawned player needs its reaction time again. A join
    // button is pressed only when there is no player object at all, not while a dead one waits.
    if (!me || !m->isLocalAlive() || (clock && clock->isFinish)) {
        Release();
        target_.clear();
        hasGoal_ = false;
        if (!me && m) pressHudJoinButton();
        return;
    }
    auto* refs = me->GetComponent<kx_PlayerReferences>();
    engine::Camera* camera = refs ? refs->playerCamera.get() : nullptr;
    if (!camera) return;
    const double now = engine::Time::time();
    const Vector3 feet = me->transform().position();
    const Vector3 eye = camera->transform().position();
    const Vector3 forward = camera->transform().forward();
    reloadWhenEmpty();

    Seen seen;
    if (findTarget(eye, forward, seen)) {
        // A new target restarts the reaction time and draws one aim offset, which stays fixed
        // until the target changes. target_ is cleared when sight is lost, so the same actor
        // coming back counts as new.
        if (seen.name != target_) {
            target_ = seen.name;
            targetSince_ = now;
            std::uniform_real_distribution<float> wobble(-tuning_.aimErrorMetres,
                                                         tuning_.aimErrorMetres);
            wobble_ = {wobble(rng_), wobble(rng_)};
        }
        lastSeenAt_ = seen.aim;
        lastSeenTime_ = now;
        // Sideways as seen from the eye, so the offset shifts the aim across the view and not
        // along it.
        const Vector3 right = Vector3::Cross(Vector3::up(), seen.aim - eye).normalized();
        const Vector3 aimPoint = seen.aim + right * wobble_.x + Vector3{0, wobble_.y, 0};
        float error = 0.0f;
        turnTowards(eye, aimPoint, error);
        // Close in on far targets, stand and strafe on near ones.
        hold(KeyCode::LeftShift, false);
        hold(KeyCode::W, seen.distance > 25.0f && error < 30.0f);
        // Changes direction after 0.6 to 1.6 seconds, drawn anew each time.
        if (now >= strafeFlipAt_) {
            strafeLeft_ = !strafeLeft_;
            strafeFlipAt_ = now + 0.6 + static_cast<double>(rng_() % 1000) / 1000.0;
        }
        hold(KeyCode::A, strafeLeft_ && seen.distance < 25.0f);
        hold(KeyCode::D, !strafeLeft_ && seen.distance < 25.0f);
        // The angle that 0.45 m covers at the target's distance: about 5.1 degrees at 5 m. Beyond
        // roughly 17 m it would drop under 1.5, and the floor takes over.
        const float allowed =
            std::max(1.5f, engine::Mathf::Rad2Deg * std::atan2(0.45f, seen.distance));
        const bool fire = now - targetSince_ >= tuning_.reactionSeconds && error < allowed;
        if (fire) ++fireFrames_;
        // Automatic weapons are held down; the others are pressed shot by shot.
        const kx_WeaponHUD* hud = kx_WeaponHUD::Instance();
        const bool automatic = hud && hud->fireTypeText() == "AUTO";
        // Counts from 1 on the first firing frame, so a weapon that is not automatic is pressed on
        // frames 1, 4 and 7 and released in between. Holding fire resets the rhythm, and the next
        // chance shoots at once.
        fireFrame_ = fire ? fireFrame_ + 1 : 0;
        hold(KeyCode::Mouse0, fire && (automatic || fireFrame_ % 3 == 1));
        // Standing still in a fight must not count as being stuck once the target is gone.
        lastMoved_ = feet;
        lastMovedAt_ = now;
        return;
    }
    target_.clear();
    hold(KeyCode::Mouse0, false);
    hold(KeyCode::A, false);
    hold(KeyCode::D, false);

    // Stuck against something: a jump and a step aside, then another way.
    if ((feet - lastMoved_).magnitude() > 1.0f) {
        lastMoved_ = feet;
        lastMovedAt_ = now;
    } else if (now - lastMovedAt_ > kStuckAfter && now >= unstickUntil_) {
        // Half a second of jumping and sidestepping. Resetting lastMovedAt_ gives the next attempt
        // its full waiting time, and dropping the goal makes a new one be chosen afterwards.
        unstickUntil_ = now + 0.5;
        lastMovedAt_ = now;
        hasGoal_ = false;
        strafeLeft_ = rng_() % 2 == 0;
    }
    if (now < unstickUntil_) {
        // Toggles the key each frame, since a held key would count as a single press.
        hold(KeyCode::Space, !held_.count(static_cast<int>(KeyCode::Space)));
        hold(strafeLeft_ ? KeyCode::A : KeyCode::D, true);
        return;
    }
    hold(KeyCode::Space, false);
    if (!hasGoal_) {
        goal_ = pickGoal(feet);
        hasGoal_ = true;
        // Makes walkTo plan at once and not follow what is left of the previous route.
        repathAt_ = 0.0;
    } else {
        Vector3 flag;
        if (flagGoal(flag)) goal_ = flag;  // the flag moves with its carrier
    }
    walkTo(feet, goal_);
}

}  // namespace sim::match
