// Per-frame input: key edges from the held state of two frames, touch phases from the
// fingers of two frames, smoothed key axes, and the scripted device's frame batches.
//
// [SECTION] scripted device   [SECTION] frame state   [SECTION] queries   [SECTION] statics
#include "platform/engine/input.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/log.h"
#include "platform/engine/system.h"
#include "platform/engine/world.h"

namespace engine {

namespace {
// Axis smoothing of the keyboard axes, in units per second, as the engine's defaults.
constexpr float kKeyAxisSensitivity = 3.0f;
constexpr float kKeyAxisGravity = 3.0f;
// Applied to mouse movement and to the scroll wheel when they are read as axes.
constexpr float kMouseAxisScale = 0.1f;

constexpr int code(KeyCode k) { return static_cast<int>(k); }
// Shifts finger ids away from the key codes, because both serve as targets in lastBatchOf_.
int touchTarget(int fingerId) { return 100000 + fingerId; }
}  // namespace

// [SECTION] scripted device

ScriptedInput::Batch& ScriptedInput::first() {
    // The batch that the next poll will consume, created if the queue is empty. Mouse, scroll and
    // text calls made before that poll gather here.
    if (batches_.empty()) batches_.emplace_back();
    return batches_.front();
}

// Queues an event in the batch after the last one that holds an event for the same target, so a
// target changes at most once per poll. Without this, a press and release queued together would
// cancel out unseen. Tapping A and then B on an empty queue puts both presses in batch 0 and both
// releases in batch 1.
void ScriptedInput::add(Event e, int target) {
    std::size_t index = 0;
    if (auto it = lastBatchOf_.find(target); it != lastBatchOf_.end()) index = it->second + 1;
    while (batches_.size() <= index) batches_.emplace_back();
    batches_[index].events.push_back(e);
    lastBatchOf_[target] = index;
}

void ScriptedInput::keyDown(KeyCode key) { add({Event::KeyDown, code(key), {}}, code(key)); }
void ScriptedInput::keyUp(KeyCode key) { add({Event::KeyUp, code(key), {}}, code(key)); }
// The release lands one batch after the press, so the key reads as held for exactly one polled
// frame.
void ScriptedInput::tap(KeyCode key) {
    keyDown(key);
    keyUp(key);
}

void ScriptedInput::mouseMove(Vector2 delta) { first().mouseDelta += delta; }
// The last call before a poll wins, and the position takes precedence over queued movement in that
// poll.
void ScriptedInput::setMousePosition(Vector2 position) {
    Batch& b = first();
    b.hasMousePosition = true;
    b.mousePosition = position;
}
void ScriptedInput::scroll(Vector2 delta) { first().scroll += delta; }
void ScriptedInput::type(std::string_view text) { first().text.append(text); }

// Written straight into the state rather than queued: the value reaches queries with the next poll
// and holds until clearAxis removes it.
void ScriptedInput::setAxis(std::string_view name, float value) {
    state_.axisOverrides.insert_or_assign(std::string(name), value);
}
void ScriptedInput::clearAxis(std::string_view name) {
    if (auto it = state_.axisOverrides.find(name); it != state_.axisOverrides.end())
        state_.axisOverrides.erase(it);
}

void ScriptedInput::touchBegin(int id, Vector2 p) {
    add({Event::TouchBegin, id, p}, touchTarget(id));
}
void ScriptedInput::touchMove(int id, Vector2 p) {
    add({Event::TouchMove, id, p}, touchTarget(id));
}
void ScriptedInput::touchEnd(int id) { add({Event::TouchEnd, id, {}}, touchTarget(id)); }
void ScriptedInput::touchCancel(int id) { add({Event::TouchCancel, id, {}}, touchTarget(id)); }

// Consumes one batch and hands out the resulting state. Held keys, fingers, mouse position and
// axis overrides carry over between polls, while deltas and text last one poll. With no batch
// queued, keys and fingers simply stay down.
void ScriptedInput::poll(InputSnapshot& out) {
    // A cancelled finger is reported for one frame, then it is gone.
    std::erase_if(state_.fingers, [](const InputSnapshot::Finger& f) { return f.cancelled; });
    state_.mouseDelta = {};
    state_.scrollDelta = {};
    state_.text.clear();
    if (!batches_.empty()) {
        Batch batch = std::move(batches_.front());
        batches_.pop_front();
        // Removing the front batch moves the others down by one, so the stored indices must
        // follow. A target whose last event was in the removed batch is forgotten, and its next
        // event may go into the new front batch.
        for (auto it = lastBatchOf_.begin(); it != lastBatchOf_.end();) {
            if (it->second == 0) {
                it = lastBatchOf_.erase(it);
            } else {
                --it->second;
                ++it;
            }
        }
        auto finger = [&](int id) {
            return std::find_if(state_.fingers.begin(), state_.fingers.end(),
                                [id](const InputSnapshot::Finger& f) { return f.id == id; });
        };
        for (const Event& e : batch.events) {
            switch (e.kind) {
                case Event::KeyDown:
                    state_.heldKeys.insert(e.target);
                    break;
                case Event::KeyUp:
                    state_.heldKeys.erase(e.target);
                    break;
                case Event::TouchBegin:
                    // A second begin for a finger that is already down is ignored, so ids stay
                    // unique in the list.
                    if (finger(e.target) == state_.fingers.end())
                        state_.fingers.push_back({e.target, e.position});
                    break;
                case Event::TouchMove:
                    if (auto f = finger(e.target); f != state_.fingers.end())
                        f->position = e.position;
                    break;
                case Event::TouchEnd:
                    // The finger leaves the list at once; Input::advance reads its absence as
                    // Ended.
                    if (auto f = finger(e.target); f != state_.fingers.end())
                        state_.fingers.erase(f);
                    break;
                case Event::TouchCancel:
                    // The finger stays listed with a flag, which lets Input::advance tell a cancel
                    // from an ordinary lift.
                    if (auto f = finger(e.target); f != state_.fingers.end()) f->cancelled = true;
                    break;
            }
        }
        state_.mouseDelta = batch.mouseDelta;
        state_.scrollDelta = batch.scroll;
        state_.text = std::move(batch.text);
        // An absolute position overrides movement for the cursor, though the movement is still
        // reported as mouseDelta.
        if (batch.hasMousePosition)
            state_.mousePosition = batch.mousePosition;
        else
            state_.mousePosition += batch.mouseDelta;
    }
    out = state_;
}

// [SECTION] frame state

class Input::Hook final : public System {
  public:
    // Brings input up to date before fixed steps and updates, even when no game code asks for it.
    // Whichever call comes first in a frame does the work, and sync ignores the rest.
    explicit Hook(Input& input) : input_(input) {}
    void beforeFixedStep(float) override { input_.sync(); }
    void beforeUpdate() override { input_.sync(); }

  private:
    Input& input_;
};

// The world is given a plain pointer to the hook, which the destructor takes back, so the world
// must still exist when this object is destroyed.
Input::Input(World& world) : world_(world), hook_(std::make_unique<Hook>(*this)) {
    world.addSystem(hook_.get());
}

Input::~Input() { world_.removeSystem(hook_.get()); }

Input& Input::of(World& world) { return world.service<Input>(); }

// A null device returns polling to the scripted one.
void Input::setDevice(std::shared_ptr<InputDevice> device) { device_ = std::move(device); }

// Advances the state at most once per frame number. Queries call this first, so they may come in
// any order; a second advance in the same frame would copy held_ over prevHeld_ and lose the key
// edges.
void Input::sync() {
    const std::int64_t frame = world_.time().frameCount;
    if (frame == 0 || frame == frame_) return;  // nothing is read before the first frame
    frame_ = frame;
    advance(world_.time().unscaledDeltaTime);
}

void Input::advance(float dt) {
    // Saved before held_ is rebuilt, since the pair of frames is what the down and up queries
    // compare.
    prevHeld_ = held_;
    if (device_)
        device_->poll(snapshot_);
    else
        scripted_.poll(snapshot_);
    held_.fill(false);
    // Codes outside the table are dropped, which keeps the index within held_.
    for (int k : snapshot_.heldKeys)
        if (k >= 0 && k < kKeyCodeLimit) held_[static_cast<std::size_t>(k)] = true;

    const float now = static_cast<float>(world_.time().unscaledTime);
    // Built in a buffer kept between frames, so fingers held down allocate nothing.
    std::vector<Touch>& next = nextTouches_;
    next.clear();
    auto findFinger = [&](int id) -> const InputSnapshot::Finger* {
        for (const auto& f : snapshot_.fingers)
            if (f.id == id) return &f;
        return nullptr;
    };
    // Fingers keep the order in which they arrived; new ones come last.
    for (const Touch& prev : touches_) {
        // Ended and Canceled are reported for one frame, and the touch is dropped on the next.
        if (prev.phase == TouchPhase::Ended || prev.phase == TouchPhase::Canceled) {
            touchLastChange_.erase(prev.fingerId);
            continue;
        }
        Touch t = prev;
        const InputSnapshot::Finger* f = findFinger(prev.fingerId);
        // The finger is missing from the snapshot, so the touch ends at its last known position
        // with no movement.
        if (!f) {
            t.phase = TouchPhase::Ended;
            t.deltaPosition = {};
        } else {
            t.deltaPosition = f->position - prev.position;
            t.position = f->position;
            const bool moved = t.deltaPosition.x != 0.0f || t.deltaPosition.y != 0.0f;
            // A cancel outranks movement, even if the position changed in the same frame.
            t.phase = f->cancelled ? TouchPhase::Canceled
                      : moved      ? TouchPhase::Moved
                                   : TouchPhase::Stationary;
            if (moved) {
                // Time since the finger last moved or, before its first move, since it began: a
                // touch begun at 2.0 and first moved at 2.5 gets 0.5. While the finger rests, the
                // old value is kept.
                t.deltaTime = now - touchLastChange_[t.fingerId];
                touchLastChange_[t.fingerId] = now;
            }
        }
        next.push_back(t);
    }
    for (const auto& f : snapshot_.fingers) {
        // touches_ still holds the previous frame here. Finished touches do not count as known, so
        // an id that is used again right after its end starts a new touch with Began.
        const bool known = std::any_of(touches_.begin(), touches_.end(), [&](const Touch& t) {
            return t.fingerId == f.id && t.phase != TouchPhase::Ended &&
                   t.phase != TouchPhase::Canceled;
        });
        if (known) continue;
        Touch t;
        t.fingerId = f.id;
        t.position = t.rawPosition = f.position;
        t.phase = f.cancelled ? TouchPhase::Canceled : TouchPhase::Began;
        touchLastChange_[f.id] = now;
        next.push_back(t);
    }
    // Swapping keeps the storage of both vectors for later frames.
    touches_.swap(next);

    // Keyboard axes ease towards their keys and snap back through zero on a reversal.
    auto smooth = [dt](float value, float raw) {
        // With dt at 0.1, a value of 0.5 and a raw input of -1, the value drops to 0 and then
        // moves to -0.3 in the same frame. From rest, full deflection takes a third of a second.
        if (raw != 0.0f && value != 0.0f && (raw > 0) != (value > 0)) value = 0.0f;
        return raw != 0.0f ? Mathf::MoveTowards(value, raw, kKeyAxisSensitivity * dt)
                           : Mathf::MoveTowards(value, 0.0f, kKeyAxisGravity * dt);
    };
    // Only needed to satisfy keyAxisRaw; both names below are ones it recognises.
    bool known = true;
    horizontal_ = smooth(horizontal_, keyAxisRaw("Horizontal", known));
    vertical_ = smooth(vertical_, keyAxisRaw("Vertical", known));
}

// Returns -1, 0 or 1, and opposite keys held together cancel to 0. The known flag separates that 0
// from a name that is not a keyboard axis.
float Input::keyAxisRaw(std::string_view name, bool& known) const {
    auto keys = [&](KeyCode a, KeyCode b) { return held(code(a)) || held(code(b)); };
    known = true;
    if (name == "Horizontal")
        return (keys(KeyCode::D, KeyCode::RightArrow) ? 1.0f : 0.0f) -
               (keys(KeyCode::A, KeyCode::LeftArrow) ? 1.0f : 0.0f);
    if (name == "Vertical")
        return (keys(KeyCode::W, KeyCode::UpArrow) ? 1.0f : 0.0f) -
               (keys(KeyCode::S, KeyCode::DownArrow) ? 1.0f : 0.0f);
    known = false;
    return 0.0f;
}

// [SECTION] queries

bool Input::getKey(KeyCode key) {
    sync();
    return held(code(key));
}
bool Input::getKeyDown(KeyCode key) {
    sync();
    // Compares whole frames, so the answer stays the same however often it is asked within one
    // frame.
    return held(code(key)) && !wasHeld(code(key));
}
bool Input::getKeyUp(KeyCode key) {
    sync();
    return !held(code(key)) && wasHeld(code(key));
}
bool Input::getMouseButton(int button) {
    // Mouse buttons are ordinary key codes counted up from Mouse0, so they share the held table
    // and its edges with the keys.
    return getKey(static_cast<KeyCode>(code(KeyCode::Mouse0) + button));
}
bool Input::getMouseButtonDown(int button) {
    return getKeyDown(static_cast<KeyCode>(code(KeyCode::Mouse0) + button));
}
bool Input::getMouseButtonUp(int button) {
    return getKeyUp(static_cast<KeyCode>(code(KeyCode::Mouse0) + button));
}

float Input::getAxis(std::string_view name) {
    sync();
    // An override is returned as it was set, without smoothing or clamping, and wins over real
    // keys.
    if (auto it = snapshot_.axisOverrides.find(name); it != snapshot_.axisOverrides.end())
        return it->second;
    if (name == "Horizontal") return horizontal_;
    if (name == "Vertical") return vertical_;
    // Only the two keyboard axes are smoothed; mouse axes and unknown names are handled by the raw
    // query.
    return getAxisRaw(name);
}

float Input::getAxisRaw(std::string_view name) {
    sync();
    if (auto it = snapshot_.axisOverrides.find(name); it != snapshot_.axisOverrides.end())
        return it->second;
    bool known = false;
    const float raw = keyAxisRaw(name, known);
    if (known) return raw;
    // A horizontal movement of 20 reads as 2.0.
    if (name == "Mouse X") return snapshot_.mouseDelta.x * kMouseAxisScale;
    if (name == "Mouse Y") return snapshot_.mouseDelta.y * kMouseAxisScale;
    if (name == "Mouse ScrollWheel") return snapshot_.scrollDelta.y * kMouseAxisScale;
    // The insertion succeeds only the first time, so a name queried every frame is logged once.
    // buttonKeys shares this set, so a name reported by one of them is not reported again by the
    // other.
    if (reportedUnknown_.insert(std::string(name)).second)
        Log::Error("Input axis '" + std::string(name) + "' is not set up");
    return 0.0f;
}

// Returns a pointer into a static table that callers must not free, or null for an unknown name,
// which is logged once.
const std::vector<int>* Input::buttonKeys(std::string_view name) {
    // Immutable tables of the named buttons.
    static const std::map<std::string, std::vector<int>, std::less<>> kButtons = {
        {"Fire1", {code(KeyCode::Mouse0), code(KeyCode::LeftControl)}},
        {"Fire2", {code(KeyCode::Mouse1), code(KeyCode::LeftAlt)}},
        {"Fire3", {code(KeyCode::Mouse2), code(KeyCode::LeftShift)}},
        {"Jump", {code(KeyCode::Space)}},
        {"Submit", {code(KeyCode::Return), code(KeyCode::KeypadEnter)}},
        {"Cancel", {code(KeyCode::Escape)}},
        {"Horizontal",
         {code(KeyCode::A), code(KeyCode::D), code(KeyCode::LeftArrow), code(KeyCode::RightArrow)}},
        {"Vertical",
         {code(KeyCode::W), code(KeyCode::S), code(KeyCode::UpArrow), code(KeyCode::DownArrow)}},
    };
    // The transparent comparator lets the lookup use the string_view without building a string.
    auto it = kButtons.find(name);
    if (it != kButtons.end()) return &it->second;
    if (reportedUnknown_.insert(std::string(name)).second)
        Log::Error("Input button '" + std::string(name) + "' is not set up");
    return nullptr;
}

bool Input::getButton(std::string_view name) {
    sync();
    const auto* keys = buttonKeys(name);
    return keys && std::any_of(keys->begin(), keys->end(), [&](int k) { return held(k); });
}
// Treats the keys of a button as one switch. If Mouse0 is already down, pressing LeftControl gives
// no new down edge for Fire1, and the up edge comes only once both are released.
bool Input::buttonEdge(std::string_view name, bool down) {
    sync();
    const auto* keys = buttonKeys(name);
    if (!keys) return false;
    const bool now = std::any_of(keys->begin(), keys->end(), [&](int k) { return held(k); });
    const bool before = std::any_of(keys->begin(), keys->end(), [&](int k) { return wasHeld(k); });
    return down ? now && !before : !now && before;
}
bool Input::getButtonDown(std::string_view name) { return buttonEdge(name, true); }
bool Input::getButtonUp(std::string_view name) { return buttonEdge(name, false); }

Vector3 Input::mousePosition() {
    sync();
    return {snapshot_.mousePosition.x, snapshot_.mousePosition.y, 0.0f};
}
Vector2 Input::mouseDelta() {
    sync();
    return snapshot_.mouseDelta;
}
Vector2 Input::mouseScrollDelta() {
    sync();
    return snapshot_.scrollDelta;
}
const std::string& Input::inputString() {
    sync();
    return snapshot_.text;
}
// Mouse buttons count too, as they live in the same table.
bool Input::anyKey() {
    sync();
    return std::any_of(held_.begin(), held_.end(), [](bool b) { return b; });
}
// Looks at each key on its own, so a new press counts even while other keys are held, unlike
// buttonEdge.
bool Input::anyKeyDown() {
    sync();
    for (std::size_t i = 0; i < held_.size(); ++i)
        if (held_[i] && !prevHeld_[i]) return true;
    return false;
}
int Input::touchCount() {
    sync();
    return static_cast<int>(touches_.size());
}
Touch Input::getTouch(int index) {
    sync();
    // A bad index is logged and answered with a default Touch, so callers should stay below
    // touchCount within the same frame.
    if (index < 0 || index >= static_cast<int>(touches_.size())) {
        Log::Error("Input touch index " + std::to_string(index) + " is out of range (" +
                   std::to_string(touches_.size()) + " touches)");
        return {};
    }
    return touches_[static_cast<std::size_t>(index)];
}
// The reference shows the live list, whose contents change when the next frame is advanced; copy
// it to keep touches longer.
const std::vector<Touch>& Input::touches() {
    sync();
    return touches_;
}
// Answered from the world's own setting, so no sync is needed.
bool Input::touchSupported() const { return world_.isTouch(); }

// [SECTION] statics

namespace {
// The static calls below act on the Input service of the current world, so a world must be current
// when they are used; each world keeps its own input state.
Input& current() {
    World* w = World::current();
    assert(w && "Input needs a current world: step it or enter it with World::Scope");
    return Input::of(*w);
}
}  // namespace

bool Input::GetKey(KeyCode key) { return current().getKey(key); }
bool Input::GetKeyDown(KeyCode key) { return current().getKeyDown(key); }
bool Input::GetKeyUp(KeyCode key) { return current().getKeyUp(key); }
bool Input::GetMouseButton(int b) { return current().getMouseButton(b); }
bool Input::GetMouseButtonDown(int b) { return current().getMouseButtonDown(b); }
bool Input::GetMouseButtonUp(int b) { return current().getMouseButtonUp(b); }
float Input::GetAxis(std::string_view name) { return current().getAxis(name); }
float Input::GetAxisRaw(std::string_view name) { return current().getAxisRaw(name); }
bool Input::GetButton(std::string_view name) { return current().getButton(name); }
bool Input::GetButtonDown(std::string_view name) { return current().getButtonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return current().getButtonUp(name); }
Vector3 Input::MousePosition() { return current().mousePosition(); }
Vector2 Input::MouseScrollDelta() { return current().mouseScrollDelta(); }
bool Input::AnyKey() { return current().anyKey(); }
bool Input::AnyKeyDown() { return current().anyKeyDown(); }
int Input::TouchCount() { return current().touchCount(); }
Touch Input::GetTouch(int index) { return current().getTouch(index); }
// Returns a copy, so unlike touches() the result is unaffected by later frames.
std::vector<Touch> Input::Touches() { return current().touches(); }
bool Input::TouchSupported() { return current().touchSupported(); }

}  // namespace engine
