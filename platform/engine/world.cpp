// The frame loop of one world and the bookkeeping behind life cycles, timed calls,
// routines and deferred destruction.
//
// [SECTION] construction and paths
// [SECTION] the frame
// [SECTION] behaviours' life cycle
// [SECTION] timed calls
// [SECTION] routines
// [SECTION] destruction
#include "platform/engine/world.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/engine/behaviour.h"
#include "platform/engine/scene.h"
#include "platform/paths/install_paths.h"

namespace engine {

namespace {
// Declared ahead of its definition because ~World frees leftover routines with it.
void destroyChain(Routine::Handle h);
}  // namespace

// [SECTION] construction and paths

namespace {
// One pointer per thread: entering a world on one thread leaves current() on the others unchanged.
thread_local World* t_current = nullptr;

// Uses the steady clock, which does not jump when the system time is set, so only differences
// between two readings mean anything.
double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Shared by all worlds: a slot number is handed out once per process and indexes locals_ in each
// world.
std::atomic<std::size_t> g_worldLocalSlots{0};
}  // namespace

namespace detail {
std::size_t nextWorldLocalSlot() { return g_worldLocalSlots.fetch_add(1); }

// Grows the current world's locals_ on demand, so a slot asked for the first time comes back as an
// empty pointer for the caller to fill. The reference points into the vector, and a later call
// with a higher slot may move it.
std::shared_ptr<void>& worldLocalSlot(std::size_t slot) {
    World* w = World::current();
    if (!w) {
        std::fprintf(
            stderr,
            "engine: per-world state used outside any world; enter one with World::Scope\n");
        std::abort();
    }
    if (w->locals_.size() <= slot) w->locals_.resize(slot + 1);
    return w->locals_[slot];
}
}  // namespace detail

// A variable that is set but empty counts as unset. The temporary folder is the last resort when
// HOME is missing too.
std::filesystem::path defaultDataDir() {
    if (const char* d = std::getenv("KORVO_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "korvo";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local/share/korvo";
    return std::filesystem::temp_directory_path() / "korvo";
}

std::filesystem::path defaultAssetsDir() { return paths::assetsDir(); }

// The process id keeps test programs running side by side apart, and the counter does the same for
// several worlds of one program, even with equal names.
WorldOptions WorldOptions::ForTest(std::string_view name, std::uint64_t seed) {
    static std::atomic<int> counter{0};
    WorldOptions o;
    o.seed = seed;
    o.name = std::string(name);
    o.dataDir = std::filesystem::temp_directory_path() /
                ("korvo-test-" + std::string(name) + "-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    // A past process with the same id may have left a folder of this name; the world must start
    // without its contents.
    std::filesystem::remove_all(o.dataDir, ec);
    o.removeDataDirOnExit = true;
    o.replayable = true;
    return o;
}

World::World(WorldOptions options) : options_(std::move(options)) {
    if (options_.dataDir.empty()) options_.dataDir = defaultDataDir();
    if (options_.assetsDir.empty()) options_.assetsDir = defaultAssetsDir();
    std::error_code ec;
    // The folder has to exist before the log gets a path inside it. A failure lands in ec and does
    // not throw.
    std::filesystem::create_directories(options_.dataDir, ec);
    log_.echo = options_.logEcho;
    if (options_.logToFile) log_.filePath = (options_.dataDir / "korvo.log").string();
    scenes_ = std::make_unique<SceneManager>(*this);
    realStart_ = lastRealFrame_ = wallSeconds();
    // Zero is replaced here, once, so options() reports a fixed start for the rest of the world's
    // life.
    if (options_.calendarStartUnixMs == 0) {
        using namespace std::chrono;
        options_.calendarStartUnixMs =
            duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
}

World::~World() {
    // OnDisable and OnDestroy hooks run below and may use World::current() or per-world slots,
    // which need a world entered.
    Scope scope(*this);
    // Every object is destroyed with its hooks, then the services the objects used.
    while (!objects_.empty()) {
        GameObject* root = nullptr;
        // Takes the youngest root first; destroyNow brings its children along. The search starts
        // afresh each round because hooks may create or destroy objects.
        for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
            if (!(*it)->transform().parent()) {
                root = it->get();
                break;
            }
        if (!root) root = objects_.back().get();
        destroyNow(*root);
    }
    // Frees frames of routines that are still listed; entries that ended or were stopped hold an
    // empty handle, which destroyChain ignores.
    for (auto& r : routines_) destroyChain(r.handle);
    routines_.clear();
    timedCalls_.clear();
    systems_.clear();
    locals_.clear();
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
    services_.clear();
    if (options_.removeDataDirOnExit) {
        std::error_code ec;
        std::filesystem::remove_all(options_.dataDir, ec);
    }
}

World* World::current() { return t_current; }

// Remembers the world entered before, so scopes nest: leaving an inner one returns to the outer
// world, or to none.
World::Scope::Scope(World& w) : previous_(t_current) { t_current = &w; }
World::Scope::~Scope() { t_current = previous_; }

// Adding a system twice keeps one entry, so its callbacks run once per frame.
void World::addSystem(System* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end())
        systems_.push_back(system);
}

// Empties the slot instead of erasing it, because a system may be removed while step() walks the
// list by index. step() drops the empty slots near the end of the frame.
void World::removeSystem(System* system) {
    std::replace(systems_.begin(), systems_.end(), system, static_cast<System*>(nullptr));
}

// The vector holds pointers, so the returned reference stays good when more objects are added.
GameObject& World::createObject(std::string name) {
    structureChanged();
    objects_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name))));
    GameObject& go = *objects_.back();
    go.sceneId_ = activeSceneId_;
    return go;
}

// With several matches the oldest object wins, since objects_ is in creation order. Inactive
// objects and those being destroyed are passed over.
GameObject* World::find(std::string_view name) const {
    for (const auto& go : objects_)
        if (!go->isDestroying() && go->activeInHierarchy() && go->name() == name) return go.get();
    return nullptr;
}

void World::dontDestroyOnLoad(GameObject& object) {
    // The mark goes on the root of the hierarchy, even when a child is passed in.
    object.transform().root().gameObject().sceneId_ = -1;
}

void World::Quit() {
    Scope scope(*this);
    // Walks by index because a hook may add behaviours and move the vector. isQuitting is set
    // after the loop, so hooks of a first Quit() still read false.
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        if (Behaviour* b = behaviours_[i]; b && b->awoken_) b->OnApplicationQuit();
    isQuitting = true;
}

// [SECTION] the frame

void World::step() {
    if (options_.realClock) {
        double now = wallSeconds();
        // The first frame is measured from the world's construction, where lastRealFrame_ was set.
        float frame = static_cast<float>(now - lastRealFrame_);
        lastRealFrame_ = now;
        step(frame < 0.0f ? 0.0f : frame);
    } else {
        step(options_.frameTime);
    }
}

void World::step(float frameSeconds) {
    Scope scope(*this);
    // Runs before the clock moves, so systems still see the previous frame's time and frameCount
    // here.
    for (std::size_t i = 0; i < systems_.size(); ++i)
        if (systems_[i]) systems_[i]->beforeFrame();
    TimeState& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = frameSeconds;
    t.unscaledTime += frameSeconds;
    t.realtimeSinceStartup = options_.realClock ? wallSeconds() - realStart_ : t.unscaledTime;
    // The cap applies before scaling, and only to game time. With a frame of 0.5 s,
    // maximumDeltaTime 0.1 and timeScale 2, deltaTime is 0.2 while unscaledDeltaTime stays 0.5.
    t.deltaTime = std::min(frameSeconds, t.maximumDeltaTime) * t.timeScale;
    t.time += t.deltaTime;
    // A running average that moves a fifth of the way to each new value: from 0.010 a frame of
    // 0.020 gives 0.012. The first frame has no past and seeds it.
    t.smoothDeltaTime =
        t.frameCount == 1 ? t.deltaTime : t.smoothDeltaTime * 0.8f + t.deltaTime * 0.2f;

    // FixedUpdate skips behaviours that have not started, so new ones are started first and take
    // part in this frame's fixed steps.
    runPendingStarts();
    runFixedSteps();
    for (std::size_t i = 0; i < systems_.size(); ++i)
        if (systems_[i]) systems_[i]->beforeUpdate();
    runPendingStarts();

    // Index loops over the live list: behaviours made this frame wait for their Start.
    for (std::size_t i = 0; i < behaviours_.size(); ++i) {
        // Null once the behaviour has been destroyed; its slot stays until the end of the frame so
        // the indexes of the others do not shift.
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->onEnableCalled_) b->Update();
    }
    runTimedCalls();
    // Runs after the timed calls, so a routine sees what this frame's calls have changed.
    runRoutines();
    for (std::size_t i = 0; i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->onEnableCalled_) b->LateUpdate();
    }
    for (std::size_t i = 0; i < systems_.size(); ++i)
        if (systems_[i]) systems_[i]->afterLateUpdate();

    processDestroyQueue();
    // The loops above that walk these lists while hooks run are over, so emptied slots can be
    // squeezed out without an index going astray.
    std::erase(behaviours_, nullptr);
    std::erase(systems_, nullptr);
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->endOfFrame();
    scenes_->processPendingLoad();
}

void World::stepFrames(int frames) {
    for (int i = 0; i < frames; ++i) step();
}

// Counts unscaled time, so timeScale does not change the number of frames. With frames of 0.25 s,
// 1 second takes four steps and 1.1 takes five; zero or less takes none.
void World::stepFor(float seconds) {
    // The small allowance keeps a rounding error in the summed frame times from costing one extra
    // frame.
    double end = time_.unscaledTime + seconds - 1e-9;
    while (time_.unscaledTime < end) step();
}

// pred is tested before the first step and again after the last, so one that already holds costs
// no frame, and a limit of 0 still tests once.
bool World::stepUntil(const std::function<bool()>& pred, float maxSeconds) {
    double end = time_.unscaledTime + maxSeconds;
    while (true) {
        {
            // pred runs outside step(), so the world has to be entered for it to use the engine's
            // globals.
            Scope scope(*this);
            if (pred()) return true;
        }
        if (time_.unscaledTime >= end) return false;
        step();
    }
}

bool World::stepUntilRealtime(const std::function<bool()>& pred, int maxMilliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMilliseconds);
    while (true) {
        {
            Scope scope(*this);
            if (pred()) return true;
        }
        // The limit is checked after pred, so an answer that arrives in the last frame still
        // counts.
        if (std::chrono::steady_clock::now() >= end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void World::runFixedSteps() {
    TimeState& t = time_;
    // Game time feeds the fixed steps: at timeScale 0 none run, and maximumDeltaTime bounds how
    // many a long frame can cause. With fixedDeltaTime 0.02, a deltaTime of 0.05 on an empty
    // accumulator runs two steps and carries 0.01 over.
    fixedAccumulator_ += t.deltaTime;
    // A float step can leave the accumulator a hair short of a whole step: allow for it.
    while (fixedAccumulator_ + 1e-7 >= t.fixedDeltaTime && t.fixedDeltaTime > 0.0f) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        for (std::size_t i = 0; i < systems_.size(); ++i)
            if (systems_[i]) systems_[i]->beforeFixedStep(t.fixedDeltaTime);
        for (std::size_t i = 0; i < behaviours_.size(); ++i) {
            Behaviour* b = behaviours_[i];
            if (b && b->started_ && b->onEnableCalled_) b->FixedUpdate();
        }
        for (std::size_t i = 0; i < systems_.size(); ++i)
            if (systems_[i]) systems_[i]->afterFixedStep(t.fixedDeltaTime);
        t.inFixedStep = false;
    }
}

// [SECTION] behaviours' life cycle

void World::registerBehaviour(Behaviour& b) { behaviours_.push_back(&b); }

void World::awakeBehaviour(Behaviour& b) {
    if (b.awoken_) return;
    // Set before the hook, so Awake cannot be entered a second time through its own actions.
    b.awoken_ = true;
    b.Awake();
}

// Does nothing before Awake, when already enabled, or once destruction has been asked for.
void World::enableBehaviour(Behaviour& b) {
    if (b.onEnableCalled_ || !b.awoken_ || b.isDestroying()) return;
    b.onEnableCalled_ = true;
    // A behaviour disabled and enabled again before its Start is still in the queue; startQueued_
    // keeps it from being listed twice.
    if (!b.started_ && !b.startQueued_) {
        b.startQueued_ = true;
        pendingStart_.push_back(&b);
    }
    // Called last, with flags and queue settled, so a hook that disables its own behaviour finds a
    // consistent state.
    b.OnEnable();
}

// Cancels the behaviour's timed calls but leaves its routines alone; those are stopped in the
// destroy functions. The flag is cleared first, so disabling again from OnDisable returns at once.
void World::disableBehaviour(Behaviour& b) {
    if (!b.onEnableCalled_) return;
    b.onEnableCalled_ = false;
    cancelInvokes(b);
    b.OnDisable();
}

void World::runPendingStarts() {
    // Start runs once, before the first Update of an enabled behaviour; one that is not
    // enabled yet keeps its place until it is.
    std::size_t n = 0;
    // The size is read anew each round: behaviours enabled by a Start are appended and get their
    // own Start in this same pass.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Behaviour* b = pendingStart_[i];
        if (!b) continue;
        if (b->onEnableCalled_ && !b->started_) {
            b->started_ = true;
            b->startQueued_ = false;
            b->Start();
            // Reached by index again because Start may have grown the vector.
            pendingStart_[i] = nullptr;
        } else if (b->started_) {
            pendingStart_[i] = nullptr;
        }
    }
    // Moves the waiting entries to the front in their old order. n never passes the element being
    // read, so nothing unread is overwritten.
    for (Behaviour* b : pendingStart_)
        if (b) pendingStart_[n++] = b;
    pendingStart_.resize(n);
}

// [SECTION] timed calls

void World::addTimedCall(Behaviour& owner, std::string name, std::function<void()> fn, float delay,
                         float repeat) {
    // The handle tells whether the owner still lives, and the raw pointer lets cancelInvokes match
    // by address. due is in game time, so calls slow down and stop with timeScale.
    timedCalls_.push_back({Handle<Behaviour>(&owner), &owner, std::move(name), std::move(fn),
                           time_.time + delay, repeat, ++lastSeq_});
}

// Only marks the entries: runTimedCalls may be walking timedCalls_ by stored index, and erasing
// here would shift them.
void World::cancelInvokes(Behaviour& b) {
    for (auto& call : timedCalls_)
        if (call.ownerRaw == &b) call.cancelled = true;
}

void World::runTimedCalls() {
    if (timedCalls_.empty()) return;
    dueScratch_.clear();
    // Due calls are gathered before any runs, so one scheduled by a call waits for a later frame
    // even with zero delay.
    for (std::size_t i = 0; i < timedCalls_.size(); ++i)
        if (!timedCalls_[i].cancelled && timedCalls_[i].due <= time_.time) dueScratch_.push_back(i);
    std::sort(dueScratch_.begin(), dueScratch_.end(), [this](std::size_t a, std::size_t b) {
        const auto& x = timedCalls_[a];
        const auto& y = timedCalls_[b];
        // Earlier due time first; equal times run in the order they were scheduled, so the order
        // is the same on every run.
        return x.due != y.due ? x.due < y.due : x.seq < y.seq;
    });
    for (std::size_t k = 0; k < dueScratch_.size(); ++k) {
        std::size_t i = dueScratch_[k];
        // A call that ran earlier in this loop may have cancelled this one after it was gathered.
        if (timedCalls_[i].cancelled) continue;
        if (!timedCalls_[i].owner) {
            timedCalls_[i].cancelled = true;
            continue;
        }
        // The call may schedule more calls and move the vector, so it runs from a local:
        // a one-shot call gives its function up, a repeating one lends a copy.
        std::function<void()> fn;
        if (timedCalls_[i].repeat < 0.0f) {
            timedCalls_[i].cancelled = true;
            fn = std::move(timedCalls_[i].fn);
        } else {
            // A zero rate repeats once per frame rather than spinning.
            timedCalls_[i].due += std::max(timedCalls_[i].repeat, 1e-6f);
            // Missed repeats are skipped, not made up. With due 1.0 and repeat 0.5, a frame at 1.2
            // sets due to 1.5; a frame at 1.7 finds 1.5 already past and sets 2.2.
            if (timedCalls_[i].due <= time_.time)
                timedCalls_[i].due = time_.time + timedCalls_[i].repeat;
            fn = timedCalls_[i].fn;
        }
        if (fn) fn();
    }
    // Erased only now, since dueScratch_ holds indexes into the vector throughout the loop.
    std::erase_if(timedCalls_, [](const TimedCall& c) { return c.cancelled; });
}

// [SECTION] routines

namespace {
bool waitSatisfied(const detail::WaitState& w, const TimeState& t) {
    // Whatever its kind, a wait cannot end in the frame recorded in it, so even a condition that
    // already holds has to wait for a later frame.
    if (t.frameCount <= w.frame) return false;
    switch (w.kind) {
        case detail::WaitKind::None:
        case detail::WaitKind::NextFrame:
            return true;
        case detail::WaitKind::GameTime:
            return t.time >= w.until;
        case detail::WaitKind::RealTime:
            return t.unscaledTime >= w.until;
        case detail::WaitKind::Until:
            // A missing predicate ends the wait, here and in While, so the routine is not held
            // forever.
            return !w.predicate || w.predicate();
        case detail::WaitKind::While:
            return !w.predicate || !w.predicate();
        case detail::WaitKind::Child:
            // A parent is not woken by its own wait; advance() resumes it when its child finishes.
            return false;
    }
    return true;
}

// Works from the innermost child outwards, reading the child link before the frame that holds it
// is freed. Links to freed children must therefore be cleared, as advance() does.
void destroyChain(Routine::Handle h) {
    if (!h) return;
    destroyChain(h.promise().child);
    h.destroy();
}
}  // namespace

RoutineId World::startRoutine(Behaviour& owner, Routine routine) {
    // From here on the world owns the coroutine frame and has to destroy it.
    Routine::Handle h = routine.release();
    std::uint64_t id = ++lastSeq_;
    // Listed before it first runs, so the routine can be found and stopped from inside its own
    // first stretch.
    routines_.push_back({&owner, h, id});
    std::size_t index = routines_.size() - 1;
    h.promise().wait.frame = time_.frameCount - 1;  // runs now, to its first wait
    RoutineEntry entry = routines_[index];
    bool alive = advance(entry);
    // advance() may have grown routines_; find our entry again by id.
    for (auto& r : routines_)
        if (r.id == id) {
            // The frames are already freed; an empty handle keeps them from being freed twice. The
            // entry itself goes at the next runRoutines().
            if (!alive) r.handle = {};
            r.stopped = r.stopped || !alive;
            break;
        }
    return RoutineId{id};
}

// Resumes the innermost routine of the chain if its wait is over, and its parents as
// each child finishes. Returns false once the whole chain has finished.
bool World::advance(RoutineEntry& entry) {
    // A running routine may start another, which nests advance(). The guard puts the outer
    // routine's id and stop flag back on every way out.
    struct RunningGuard {
        World& w;
        std::uint64_t previousId;
        bool previousStopped;
        RunningGuard(World& world, std::uint64_t id)
            : w(world),
              previousId(world.runningRoutineId_),
              previousStopped(world.runningStopped_) {
            w.runningRoutineId_ = id;
            w.runningStopped_ = false;
        }
        ~RunningGuard() {
            w.runningRoutineId_ = previousId;
            w.runningStopped_ = previousStopped;
        }
    } guard(*this, entry.id);
    constexpr int kMaxDepth = 32;
    Routine::Handle chain[kMaxDepth];
    int depth = 0;
    for (Routine::Handle h = entry.handle; h && depth < kMaxDepth; h = h.promise().child)
        chain[depth++] = h;
    int i = depth - 1;
    // Only the innermost routine's wait counts. entry.handle must not be empty, or there would be
    // no chain to look at.
    if (!waitSatisfied(chain[i].promise().wait, time_)) return true;
    // In a chain A, B, C, when C finishes, B is resumed in the same frame, and A too if B then
    // finishes. The loop ends at the first one that suspends again.
    while (i >= 0) {
        Routine::Handle h = chain[i];
        // Cleared before resuming, so that what stands there afterwards was set by this stretch of
        // the routine.
        h.promise().wait = {};
        h.promise().child = {};
        h.resume();
        // The routine stopped itself while it ran. It is off the stack now, so the whole chain can
        // be freed from its root.
        if (runningStopped_) {
            destroyChain(entry.handle);
            return false;
        }
        if (!h.done()) return true;
        // The exception is logged and goes no further here; the parent is resumed as after a
        // normal end.
        if (h.promise().error)
            Log::Error("A routine of '" + entry.owner->name() + "' ended with an exception.");
        h.destroy();
        if (i == 0) return false;
        // The child's frame is gone, and a later destroyChain must not follow the link to it.
        chain[i - 1].promise().child = {};
        --i;
    }
    return false;
}

void World::runRoutines() {
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i].stopped || !routines_[i].handle) continue;
        // A copy, because the routine may start others and move the vector, and because
        // stopRoutine empties the listed handle while advance() still needs it to free the frames.
        RoutineEntry entry = routines_[i];
        bool alive = advance(entry);
        if (!alive) {
            routines_[i].handle = {};
            routines_[i].stopped = true;
        }
    }
    std::erase_if(routines_, [](const RoutineEntry& r) { return r.stopped; });
}

// An id that is unknown, finished or already stopped does nothing.
void World::stopRoutine(RoutineId id) {
    for (auto& r : routines_) {
        if (r.id != id.value || r.stopped) continue;
        r.stopped = true;
        if (r.id == runningRoutineId_) {
            // A routine stopping itself is still on the stack: its frames go when it
            // next suspends (see advance), not here.
            runningStopped_ = true;
        } else {
            destroyChain(r.handle);
        }
        r.handle = {};
    }
}

void World::stopRoutines(Behaviour& b) {
    // stopRoutine marks entries without erasing them, so calling it inside this loop is fine.
    for (auto& r : routines_)
        if (r.owner == &b && !r.stopped) stopRoutine(RoutineId{r.id});
}

// [SECTION] destruction

void World::destroy(Object& object, float delay) {
    // An object already marked is not queued again, and a delayed request that comes due for it
    // has no effect.
    if (object.destroyRequested_) return;
    if (delay > 0.0f) {
        // Not marked until the time comes, so the object stays usable and findable meanwhile. The
        // delay is in game time, and the handle lets the entry lapse if the object dies sooner.
        delayedDestroys_.push_back({Handle<Object>(&object), time_.time + delay});
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        // The object counts as being destroyed from this moment, though its hooks run and its
        // memory goes only in processDestroyQueue().
        markForDestroy(*go);
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("Can't destroy Transform component of '" + c->name() +
                       "'. Destroy the game object instead.");
            return;
        }
        c->destroyRequested_ = true;
        structureChanged();
    }
    destroyQueue_.push_back(&object);
}

// Marks the whole subtree while only the top object is queued, since destroyNow takes the children
// with it. The new structure version also makes the answers kept by findObjectOfType stale.
void World::markForDestroy(GameObject& go) {
    structureChanged();
    go.destroyRequested_ = true;
    for (auto& c : go.components_) c->destroyRequested_ = true;
    for (Transform* child : go.transform().children()) markForDestroy(child->gameObject());
}

void World::destroyImmediate(Object& object) {
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        // Marks everything below first, so a hook of one object sees the others of the subtree as
        // already going.
        markForDestroy(*go);
        destroyNow(*go);
    } else if (auto* c = dynamic_cast<Component*>(&object)) {
        if (dynamic_cast<Transform*>(c)) return;
        destroyComponentNow(*c);
    }
}

void World::processDestroyQueue() {
    for (std::size_t i = 0; i < delayedDestroys_.size();) {
        if (!delayedDestroys_[i].target) {
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (delayedDestroys_[i].due <= time_.time) {
            Object* o = delayedDestroys_[i].target.get();
            // Erasing brings the next entry to index i, so i stays put in this branch.
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
            destroy(*o);
        } else {
            ++i;
        }
    }
    // OnDestroy hooks may destroy more; keep going until nothing is queued.
    while (!destroyQueue_.empty()) {
        // The queue is emptied into a batch, so hooks can add to it and the outer loop picks those
        // up next round. Handles are used because hooks of one entry may destroy a later one.
        std::vector<Handle<Object>> batch;
        batch.reserve(destroyQueue_.size());
        for (Object* o : destroyQueue_) batch.emplace_back(o);
        destroyQueue_.clear();
        for (auto& h : batch) {
            Object* o = h.get();
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                destroyNow(*go);
            else if (auto* c = dynamic_cast<Component*>(o))
                destroyComponentNow(*c);
        }
    }
}

void World::destroyNow(GameObject& go) {
    structureChanged();
    go.destroyRequested_ = true;
    Handle<GameObject> self(&go);
    // A copy, because each child removes itself from its parent's list as it is destroyed.
    auto children = go.transform().children();
    for (Transform* child : children) destroyNow(child->gameObject());
    // A child's hook may have destroyed this object too; then nothing is left to do.
    if (!self) return;
    // All hooks run before any component is removed, so OnDestroy can still reach the object's
    // other components and its parent. The order for each is OnDisable, routines stopped,
    // OnDestroy.
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(go.components_[i].get());
        if (!b) continue;
        b->destroyRequested_ = true;
        if (b->onEnableCalled_) disableBehaviour(*b);
        stopRoutines(*b);
        // A behaviour that never had its Awake gets no OnDestroy.
        if (b->awoken_) b->OnDestroy();
    }
    if (Transform* parent = go.transform().parent()) {
        auto& siblings = parent->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &go.transform()),
                       siblings.end());
        go.transform().parent_ = nullptr;
        go.transform().moved();
    }
    for (auto& c : go.components_) {
        // Handles to the component read as gone from here on, before its memory is freed.
        c->token_->alive = false;
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            // Slots are emptied, not erased, since step() or runPendingStarts() may be walking
            // these lists right now.
            std::replace(behaviours_.begin(), behaviours_.end(), b,
                         static_cast<Behaviour*>(nullptr));
            std::replace(pendingStart_.begin(), pendingStart_.end(), b,
                         static_cast<Behaviour*>(nullptr));
            // Repeated after the hooks, as OnDestroy may have scheduled calls since
            // disableBehaviour cancelled them. None may keep this address, which a new behaviour
            // could be given.
            cancelInvokes(*b);
        }
    }
    go.token_->alive = false;
    // Looked up only now because hooks may have changed objects_. Erasing frees the object with
    // its components and keeps the others in creation order.
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [&](const auto& p) { return p.get() == &go; });
    if (it != objects_.end()) objects_.erase(it);
}

void World::destroyComponentNow(Component& c) {
    // Hooks or an earlier request may have destroyed it already.
    if (!c.isAlive()) return;
    structureChanged();
    c.destroyRequested_ = true;
    // Taken before the component is freed, because its owner's list is still needed at the end.
    GameObject& go = c.gameObject();
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        if (b->onEnableCalled_) disableBehaviour(*b);
        stopRoutines(*b);
        if (b->awoken_) b->OnDestroy();
        std::replace(behaviours_.begin(), behaviours_.end(), b, static_cast<Behaviour*>(nullptr));
        std::replace(pendingStart_.begin(), pendingStart_.end(), b,
                     static_cast<Behaviour*>(nullptr));
        cancelInvokes(*b);
    }
    c.token_->alive = false;
    auto it = std::find_if(go.components_.begin(), go.components_.end(),
                           [&](const auto& p) { return p.get() == &c; });
    // Frees the component, so c must not be touched after this.
    if (it != go.components_.end()) go.components_.erase(it);
}

// Globals.

void Destroy(Object* object, float delay) {
    // Uses the object's own world, whichever one is current. Null is ignored.
    if (object) object->world().destroy(*object, delay);
}

void DestroyImmediate(Object* object) {
    if (object) object->world().destroyImmediate(*object);
}

void DontDestroyOnLoad(GameObject& object) { object.world().dontDestroyOnLoad(object); }

}  // namespace engine
