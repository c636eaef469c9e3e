// One running copy of the game (one client or one server-side simulation): its objects,
// clock, systems, per-world services and "static" game state. Several worlds share a
// process and are stepped one after another on one thread.
//
// Frame order of step():
//   systems' beforeFrame (before the clock advances), Start of new behaviours, fixed steps
//   (FixedUpdate, systems' afterFixedStep), systems' beforeUpdate, Start again (for objects made
//   meanwhile), Update, timed calls, routines, LateUpdate, systems' afterLateUpdate, deferred
//   destruction, systems' endOfFrame, pending scene load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/system.h"
#include "platform/engine/time.h"
#include "platform/engine/world_local.h"

namespace engine {

class Behaviour;
class SceneManager;

struct WorldOptions {
    std::uint64_t seed = 1;
    std::filesystem::path dataDir;    // stored preferences and logs; empty: the user's data folder
    std::filesystem::path assetsDir;  // empty: KORVO_ASSETS_DIR, else the repository's assets/
    float frameTime = 1.0f / 60.0f;   // simulated frame length
    bool realClock = false;           // frame length from the wall clock (servers, window client)
    // Where a simulated clock's calendar starts (Unix milliseconds; engine::Calendar); 0:
    // the wall clock's time when the world is made. A wall-clock world reads the system's.
    std::int64_t calendarStartUnixMs = 0;
    bool touch = false;      // a touch device rather than a desktop
    bool logEcho = false;    // copy log lines to stderr
    bool logToFile = false;  // append log lines to dataDir/korvo.log
    std::string productName = "Korvo";
    std::string companyName = "KorvoStudio";
    std::string name = "world";        // shown in logs when several worlds run
    bool removeDataDirOnExit = false;  // tests: the world's data folder goes with the world
    // Replayable answers from outside (tests, korvo-sim; simulated clocks only): HTTP answers
    // arrive in send order, each in the frame after its request, the clock waiting in real
    // time while a request of this world is out; requests of all such worlds reach their
    // servers one at a time, in the order they were sent. A run against real servers then
    // repeats frame for frame.
    bool replayable = false;

    // A fresh, empty data folder under the system's temporary folder, for tests; removed
    // when the world ends (copy the options with removeDataDirOnExit off to reopen it).
    // Replayable.
    static WorldOptions ForTest(std::string_view name = "test", std::uint64_t seed = 1);
};

// The user's data folder for stored preferences and logs: $KORVO_DATA_DIR, else
// $XDG_DATA_HOME/korvo, else ~/.local/share/korvo.
std::filesystem::path defaultDataDir();
std::filesystem::path defaultAssetsDir();

class World {
  public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world being stepped or entered on this thread, or none.
    static World* current();
    // Makes a world current for a block (tests, setup code outside step()).
    class Scope {
      public:
        explicit Scope(World& w);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        World* previous_;
    };

    // One frame of the configured length (or of the wall clock with realClock).
    void step();
    void step(float frameSeconds);
    void stepFrames(int frames);
    void stepFor(float seconds);
    // Steps until pred() holds or maxSeconds of game frames pass; returns pred().
    bool stepUntil(const std::function<bool()>& pred, float maxSeconds);
    // Steps, napping a millisecond between frames, until pred() holds or maxMilliseconds of
    // wall time pass: for answers that come from real threads (HTTP, sockets). In a
    // replayable world each frame itself waits for the world's HTTP answers, so the frames
    // stepped do not depend on how fast the servers answer.
    bool stepUntilRealtime(const std::function<bool()>& pred, int maxMilliseconds);

    const WorldOptions& options() const { return options_; }
    const std::filesystem::path& dataDir() const { return options_.dataDir; }
    const std::filesystem::path& assetsDir() const { return options_.assetsDir; }
    bool isTouch() const { return options_.touch; }
    void setTouch(bool touch) { options_.touch = touch; }
    std::uint64_t seed() const { return options_.seed; }
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    LogBuffer& log() { return log_; }
    SceneManager& scenes() { return *scenes_; }

    // Application state game code reads as globals.
    int targetFrameRate = -1;
    bool isQuitting = false;
    void Quit();  // OnApplicationQuit on every behaviour, then isQuitting

    // A world-owned service of type T, made on first use (constructed from World& when it
    // can be, else by default). Destroyed after every object of the world.
    template <class T>
    T& service() {
        auto it = services_.find(std::type_index(typeid(T)));
        if (it != services_.end()) return *static_cast<T*>(it->second.get());
        std::shared_ptr<T> made;
        if constexpr (std::is_constructible_v<T, World&>)
            made = std::make_shared<T>(*this);
        else
            made = std::make_shared<T>();
        T& ref = *made;
        services_.emplace(std::type_index(typeid(T)), made);
        serviceOrder_.push_back(made);
        return ref;
    }
    template <class T>
    T* findService() {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    void addSystem(System* system);
    void removeSystem(System* system);

    // Objects.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    void destroy(Object& object, float delay = 0.0f);
    void destroyImmediate(Object& object);
    void dontDestroyOnLoad(GameObject& object);
    std::size_t objectCount() const { return objects_.size(); }

    // Changes whenever an object or component comes or goes or an object's activity changes.
    std::uint64_t structureVersion() const { return structureVersion_; }

    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        // Game code looks things up by type every frame (Instance caches, interfaces found at
        // need), mostly asking again for what is, or is not, still there: the answer is kept
        // until the world's objects change.
        FoundByType& kept =
            (includeInactive ? foundAny_ : foundActive_)[std::type_index(typeid(T))];
        if (kept.version == structureVersion_)
            return static_cast<T*>(const_cast<void*>(kept.found));
        T* found = nullptr;
        for (const auto& go : objects_) {
            if (go->isDestroying() || (!includeInactive && !go->activeInHierarchy())) continue;
            if (T* t = go->GetComponent<T>()) {
                found = t;
                break;
            }
        }
        kept = {structureVersion_, found};
        return found;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& go : objects_) {
            if (go->isDestroying() || (!includeInactive && !go->activeInHierarchy())) continue;
            for (T* t : go->GetComponents<T>()) out.push_back(t);
        }
        return out;
    }
    GameObject* find(std::string_view name) const;

    // Scene bookkeeping used by SceneManager.
    int activeSceneId() const { return activeSceneId_; }

  private:
    friend class GameObject;
    friend class Behaviour;
    friend class Object;
    friend class SceneManager;
    friend class Transform;
    friend std::shared_ptr<void>& detail::worldLocalSlot(std::size_t);

    struct TimedCall {
        Handle<Behaviour> owner;
        Behaviour* ownerRaw;
        std::string name;
        std::function<void()> fn;
        double due;
        float repeat;  // < 0: once
        std::uint64_t seq;
        bool cancelled = false;
    };
    struct RoutineEntry {
        Behaviour* owner;
        Routine::Handle handle;
        std::uint64_t id;
        bool stopped = false;
    };
    struct DelayedDestroy {
        Handle<Object> target;
        double due;
    };

    struct FoundByType {
        std::uint64_t version = 0;
        const void* found = nullptr;
    };

    std::uint64_t nextObjectId() { return ++lastObjectId_; }
    void structureChanged() { ++structureVersion_; }
    GameObject& createObject(std::string name);
    void registerBehaviour(Behaviour& b);
    void awakeBehaviour(Behaviour& b);
    void enableBehaviour(Behaviour& b);
    void disableBehaviour(Behaviour& b);
    void cancelInvokes(Behaviour& b);
    void stopRoutines(Behaviour& b);
    void runPendingStarts();
    void runFixedSteps();
    void runTimedCalls();
    void runRoutines();
    bool advance(RoutineEntry& entry);
    void processDestroyQueue();
    void markForDestroy(GameObject& go);
    void destroyNow(GameObject& go);
    void destroyComponentNow(Component& c);
    RoutineId startRoutine(Behaviour& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void addTimedCall(Behaviour& owner, std::string name, std::function<void()> fn, float delay,
                      float repeat);

    WorldOptions options_;
    TimeState time_;
    LogBuffer log_;
    std::unique_ptr<SceneManager> scenes_;
    std::uint64_t lastObjectId_ = 0;
    std::uint64_t lastSeq_ = 0;
    double fixedAccumulator_ = 0.0;
    int activeSceneId_ = 1;
    double realStart_ = 0.0;
    double lastRealFrame_ = 0.0;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::uint64_t structureVersion_ = 1;
    mutable std::unordered_map<std::type_index, FoundByType> foundActive_, foundAny_;
    std::vector<Behaviour*> behaviours_;  // every live behaviour, in creation order
    std::vector<Behaviour*> pendingStart_;
    std::vector<TimedCall> timedCalls_;
    std::vector<std::size_t> dueScratch_;
    std::vector<RoutineEntry> routines_;
    std::uint64_t runningRoutineId_ = 0;
    bool runningStopped_ = false;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<Object*> destroyQueue_;
    std::vector<System*> systems_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::shared_ptr<void>> serviceOrder_;
    std::vector<std::shared_ptr<void>> locals_;
};

// Free functions game code calls as engine globals; they act on World::current().
void Destroy(Object* object, float delay = 0.0f);
inline void Destroy(Object& object, float delay = 0.0f) { Destroy(&object, delay); }
void DestroyImmediate(Object* object);
void DontDestroyOnLoad(GameObject& object);

template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    World* w = World::current();
    return w ? w->findObjectOfType<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    World* w = World::current();
    return w ? w->findObjectsOfType<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace engine
